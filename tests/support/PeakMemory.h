#pragma once

#include <QtGlobal>

// The most memory this process has held since it started or since the last
// ResetPeakMemory(), in bytes, as the kernel counts it (VmHWM); -1 when it
// cannot be read.
qint64 PeakMemory();
// Starts the peak again from what the process holds now; false when the
// kernel does not allow it.
bool ResetPeakMemory();
