/*
 * Noise built from an integer hash. `hashUnit` turns the hash into a uniform value, `hashGauss`
 * sums four of them, `valueNoise` blends uniform values at the four lattice corners around a
 * point, and `fractalNoise` stacks valueNoise layers. Nothing is cached or shared.
 */
#include "Noise.h"

#include <cmath>

namespace artwork
{

std::uint32_t hash (std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    // Integer avalanche mixing (lowbias32 finaliser) over a combination of the inputs.
    auto h = static_cast<std::uint32_t> (x) * 0x8da6b343u
           ^ static_cast<std::uint32_t> (y) * 0xd8163841u
           ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float hashUnit (std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    // Keeping the top 24 bits fits a float mantissa exactly, so the largest result is 1 - 2^-24
    // and never 1.
    return static_cast<float> (hash (x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float hashGauss (std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    // Irwin-Hall with n = 4: mean 2, variance 1/3.
    float sum = 0.0f;
    // Seeds seed * 4 + k give four separate hashes for the same point.
    for (std::uint32_t k = 0; k < 4; ++k)
        sum += hashUnit (x, y, seed * 4u + k);
    // Subtracting the mean 2 and multiplying by sqrt 3 gives unit variance; results lie within
    // about ±3.46.
    return (sum - 2.0f) * 1.7320508f;
}

float valueNoise (float x, float y, std::uint32_t seed)
{
    // Floor sends x = -0.3 to cell -1 with tx = 0.7.
    const auto fx = std::floor (x), fy = std::floor (y);
    const auto ix = static_cast<std::int32_t> (fx), iy = static_cast<std::int32_t> (fy);
    auto tx = x - fx, ty = y - fy;
    // The fade 3t² - 2t³ has zero slope at lattice points; t = 0.25 becomes 0.15625.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);

    const auto corner = [&] (std::int32_t dx, std::int32_t dy) { return hashUnit (ix + dx, iy + dy, seed) * 2.0f - 1.0f; };
    const auto top = corner (0, 0) + (corner (1, 0) - corner (0, 0)) * tx;
    const auto bottom = corner (0, 1) + (corner (1, 1) - corner (0, 1)) * tx;
    return top + (bottom - top) * ty;
}

float fractalNoise (float x, float y, float scale, int octaves, std::uint32_t seed)
{
    float sum = 0.0f, weight = 1.0f, totalWeight = 0.0f, size = scale;
    for (int octave = 0; octave < octaves; ++octave)
    {
        // With three octaves the weights are 1, 0.5 and 0.25, and dividing by their total of 1.75
        // keeps the result within [-1, 1].
        sum += weight * valueNoise (x / size, y / size, seed + static_cast<std::uint32_t> (octave) * 101u);
        totalWeight += weight;
        weight *= 0.5f;
        size *= 0.5f;
    }
    return sum / totalWeight;
}

} // namespace artwork
