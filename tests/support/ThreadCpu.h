#pragma once

#include <QtGlobal>

#include <time.h>

// The CPU time this thread has used, in milliseconds: what a test bounds
// where the wall time would grow with the machine's load.
inline qint64 ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
