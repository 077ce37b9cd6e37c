#pragma once

#include <QString>

class Zevra;

// The 100 ms tick of a window whose downloads list holds `rows` rows, all
// selected, while one download runs: what the tick costs as it is, and
// once a selected task has changed, and whether the files label then still
// counts the selection exactly.
struct SelectionTickFigures
{
    int rows = 0;
    double tickMs = 0; // median wall time
    double tickCpuMs = 0; // median CPU time of the window's thread
    double changedTickMs = 0; // median wall time of a tick after a change
    bool exact = false;
};

// Adds queued downloads to the window's downloads list up to `rows`, in
// `folder`, starts one of them and measures over `ticks` ticks.
SelectionTickFigures MeasureSelectionTick(Zevra &window, const QString &folder, int rows, int ticks);
