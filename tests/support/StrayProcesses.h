#pragma once

#include <QString>

// Ends every process whose program file lies in `folder`: the copies a test
// had the program start on its own (detached), which no QProcess of the test
// owns. Only a folder the test made itself should be named. Returns how many
// were ended.
int EndProcessesRunningFrom(const QString &folder);
