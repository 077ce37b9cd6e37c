/*
 * Shared helpers for the window benchmarks: reading a count argument from argv with a fallback,
 * and starting the window world with the task meta types registered first.
 */
#include "WindowBench.h"

#include "mainwindow/WindowWorld.h"
#include "support/TaskMetaTypes.h"

#include <QByteArray>

#include <cstdio>

int CountArgument(int argc, char *argv[], int index, int fallback)
{
    return argc > index ? QByteArray(argv[index]).toInt() : fallback;
}

bool StartWindow(WindowWorld &world)
{
    RegisterTaskMetaTypes();
    if (world.Start(WindowWorld::Options()))
        return true;
    std::fprintf(stderr, "the window did not start\n");
    return false;
}
