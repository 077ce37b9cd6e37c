#pragma once

#include <QtGlobal>

// The service's built-in secrets and its anonymous account. The program
// reads each through a setting that has this value as its default
// (core/SettingKeys); the stand-in service uses them as they stand, so the
// two agree without the stand-in reading the program's settings.
namespace ServiceSecrets {
// Hex text of the seed the host packets' keys are derived from.
inline constexpr char HostKeySeed[] = "5a7e1c0b9d2f48e6a3b1c7d05e9f2a6b4c8d1e3f7a0b5c9d2e6f1a4b8c3d7e0f";
// One secret per hashcode key letter 'a', 'b' and 'c'.
inline constexpr char HashcodeSecrets[3][33]
    = { "q7Vd2LkP9xWm4TzR8cYb1NfG6hJs3AeU", "M5rX8tK2wQ9pZ4vL7nB1yH6cF3jD0gSa", "e4T9kW2mR7xP5qZ8vN3bL6yJ1hC0fGdS" };
inline constexpr char AnonymousLogin[] = "Anonymous";
inline constexpr char AnonymousPassword[] = "Quiltwork";
// The seed of the scrambler that hides the password in the web login form.
inline constexpr quint8 WebLoginSeed = 203;
} // namespace ServiceSecrets
