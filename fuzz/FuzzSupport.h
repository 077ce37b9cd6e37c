#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: a process that never reaches the real home
// (the parsers read their key secrets through the settings store, which
// creates its file on first use), an application object for the code that
// posts events, and the forms in which outside bytes become text.

// Call from LLVMFuzzerInitialize, before anything reads a setting.
void StartFuzzProcess(int *argc, char ***argv);

// The input as outside text: a first byte that is even makes the rest UTF-8,
// an odd one makes it raw UTF-16, lone surrogates included, as a clipboard
// or a web page decoded by a lenient codec may hand it over.
QString FuzzText(const uint8_t *data, size_t size);

// The input as bytes the network cuts up: a first byte that sets the size of
// the pieces they arrive in (1 to 64), then the bytes. False when there is
// not even the first byte.
bool FuzzPieces(const uint8_t *data, size_t size, int *piece, QByteArray *stream);

[[noreturn]] void FuzzCheckFailed(const char *condition, const char *file, int line);

// An invariant of the parser; a broken one is reported like a crash.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            FuzzCheckFailed(#condition, __FILE__, __LINE__);                                                           \
    } while (false)
