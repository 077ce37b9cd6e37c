#pragma once

// Suits the C library's memory allocator to a program that frees many
// small blocks at once. Call at the start of the program, before the
// application object is made.
void TuneAllocator();
