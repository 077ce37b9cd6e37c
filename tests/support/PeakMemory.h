#pragma once

#include <QtGlobal>

// The most memory this process has held since it started or since the last
// ResetPeakMemory(), in bytes, as the kernel counts it (VmHWM); -1 when it
// cannot be read.
qint64 PeakMemory();
// The memory this process holds now, in bytes, as the kernel counts it
// (VmRSS); -1 when it cannot be read.
qint64 ResidentMemory();
// Starts the peak again from what the process holds now; false when the
// kernel does not allow it.
bool ResetPeakMemory();

// Whether the peak tells what was held at once. The address sanitizer keeps
// freed memory aside for a while: its peak tells how much passed through.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PeakIsHeld = false;
#else
constexpr bool PeakIsHeld = true;
#endif
