#pragma once

class WindowWorld;

// What the benchmarks on the real main window share.

// The number argument `index` names, or `fallback`.
int CountArgument(int argc, char *argv[], int index, int fallback);

// Opens the window in `world` on the stand-in, as the window tests do. When
// it does not start, says so on stderr and returns false.
bool StartWindow(WindowWorld &world);
