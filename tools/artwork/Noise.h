// Deterministic noise for grain and colour variation: every value is a pure
// function of integer lattice coordinates and a seed, so a render never depends
// on time, threads or the machine's random generator.
#pragma once

#include <cstdint>

namespace artwork
{

/** A well-mixed 32-bit hash of a lattice point and a seed. */
std::uint32_t hash (std::int32_t x, std::int32_t y, std::uint32_t seed);

/** Uniform value in [0, 1) for a lattice point. */
float hashUnit (std::int32_t x, std::int32_t y, std::uint32_t seed);

/** Roughly Gaussian value with zero mean and unit variance for a lattice point
    (sum of four uniforms, rescaled). */
float hashGauss (std::int32_t x, std::int32_t y, std::uint32_t seed);

/** Smoothly interpolated lattice noise in [-1, 1] at (x, y), lattice spacing 1. */
float valueNoise (float x, float y, std::uint32_t seed);

/** Sum of `octaves` value-noise layers, each half the size and half the weight
    of the one before, normalised to about [-1, 1]; `scale` is the size of the
    coarsest layer's cells. */
float fractalNoise (float x, float y, float scale, int octaves, std::uint32_t seed);

} // namespace artwork
