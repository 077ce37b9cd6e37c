#pragma once

#include <QStringList>

// How soon the real window answers while a download and an upload run at
// full speed through the stand-in, with thousands of tasks queued: the
// delay of a zero-length timer posted every 10 ms from another thread, with
// nothing running and while both transfers run.

struct AnswerFigures
{
    double idleP99Ms = 0;
    double busyP50Ms = 0;
    double busyP99Ms = 0;
    double busyMaxMs = 0;
    int busySamples = 0;
    // What kept the window's thread busiest while the transfers ran: lines
    // "<total ms> <count> <longest ms> <most CPU ms> <receiver> <event>",
    // the most in total first. A busy machine stretches the wall times; the
    // CPU time is what the window's own work took.
    QStringList slowest;
};

// Runs the window in a process of its own (this program again, with
// WindowProcess::WindowArgument first) against the stand-in as a process,
// with `queued` downloads waiting and files of `megabytes` each. False,
// with the reason on stderr, when it gives no figures.
bool MeasureBusyWindow(int megabytes, int queued, AnswerFigures *figures);
// The window process's side.
int RunBusyWindow(int argc, char **argv);
