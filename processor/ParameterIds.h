#pragma once

namespace vedura::ids
{
// Parameter IDs: part of the saved state and of hosts' automation data.
inline constexpr const char* threshold = "threshold";
inline constexpr const char* ratio = "ratio";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* autoRelease = "autoRelease";
inline constexpr const char* makeup = "makeup";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* mix = "mix";
inline constexpr const char* scHpf = "scHpf";
inline constexpr const char* quality = "quality";
inline constexpr const char* noise = "noise";
inline constexpr const char* externalSc = "externalSc";

/** All twelve, in layout order (the order hosts list them in). */
inline constexpr const char* all[] = { threshold, ratio, attack, release, autoRelease, makeup,
                                       bypass, mix, scHpf, quality, noise, externalSc };
} // namespace vedura::ids
