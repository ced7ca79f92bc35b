#pragma once

#include <cmath>
#include <cstdint>

namespace vedura::reference
{

/** Stores magnitudes below 1e-30 as exactly 0, so decaying states never reach
    the subnormal range. */
inline double flush (double x) noexcept
{
    return std::abs (x) < 1.0e-30 ? 0.0 : x;
}

/** Converts decibels to a linear gain: exp (dB * ln(10) / 20). */
inline constexpr double dbToGainFactor = 0.11512925464970228;

/** One-pole exponential glide towards a target.

    value[n] = (target - value[n-1]) * coefficient + value[n-1]

    The coefficient for a time constant tau at rate r is 1 - exp (-1 / (r tau)),
    computed with expm1 for accuracy at long time constants. A coefficient of 1
    makes the value jump to the target on the next step.
*/
struct ParameterSmoother
{
    double value = 0.0;
    double target = 0.0;
    double coefficient = 1.0;

    static double coefficientFor (double timeConstantSeconds, double rate) noexcept
    {
        return -std::expm1 (-1.0 / (rate * timeConstantSeconds));
    }

    void snap (double v) noexcept { value = target = v; }

    double step() noexcept
    {
        value = (target - value) * coefficient + value;
        return value;
    }
};

/** Topology-preserving (trapezoidal) one-pole filter.

    G = g / (1 + g)
    v = (u - s) G;  lp = s + v;  s' = lp + v  (flushed)
    low-pass output lp, high-pass output u - lp.

    With G = 0 the state never moves and the high-pass output is u - s.
*/
struct TptOnePole
{
    double coefficient = 0.0;
    double state = 0.0;

    static double coefficientFor (double g) noexcept { return g / (1.0 + g); }

    /** Returns the low-pass output. */
    double lowPass (double u) noexcept
    {
        const double v = (u - state) * coefficient;
        const double lp = state + v;
        state = flush (lp + v);
        return lp;
    }

    /** Returns the high-pass output u - lp. */
    double highPass (double u) noexcept { return u - lowPass (u); }
};

/** Four-step xorshift white noise with unit variance.

    Each draw runs four xorshift32 steps (w ^= w << 13; w ^= w >> 17; w ^= w << 5),
    maps each word to -1..1 and sums them scaled by sqrt(3)/2, giving zero mean,
    unit variance and a range of about -3.46..3.46.
*/
struct NoiseSource
{
    int32_t seed = 1;
    uint32_t state = 1;

    /** Sets the seed and restarts the sequence; a zero seed is replaced by 1. */
    void reseed (int32_t newSeed) noexcept
    {
        seed = newSeed;
        reseed();
    }

    /** Restarts the sequence from the stored seed. */
    void reseed() noexcept { state = seed == 0 ? 1u : static_cast<uint32_t> (seed); }

    double draw() noexcept
    {
        const uint32_t u1 = xorshift (state);
        const uint32_t u2 = xorshift (u1);
        const uint32_t u3 = xorshift (u2);
        const uint32_t u4 = xorshift (u3);
        state = u4;
        return (toUnit (u2) + toUnit (u1) + toUnit (u3) + toUnit (u4)) * 0.8660254037844386;
    }

private:
    static uint32_t xorshift (uint32_t w) noexcept
    {
        w ^= w << 13;
        w ^= w >> 17;
        w ^= w << 5;
        return w;
    }

    static double toUnit (uint32_t u) noexcept { return static_cast<double> (u) * 4.656612873077393e-10 - 1.0; }
};

/** Fixed 512-sample delay line.

    process (u, D) stores u, returns the sample written D calls earlier
    (D = 0 returns u itself) and advances. D must lie in 0..511.
*/
struct DelayLine
{
    static constexpr int size = 512;

    double buffer[size] {};
    int writeIndex = 0;

    double process (double u, int delay) noexcept
    {
        buffer[writeIndex] = u;
        int readIndex = writeIndex - delay;
        if (readIndex < 0)
            readIndex += size;
        const double out = buffer[readIndex];
        writeIndex = writeIndex == size - 1 ? 0 : writeIndex + 1;
        return out;
    }

    void reset() noexcept
    {
        for (auto& x : buffer)
            x = 0.0;
        writeIndex = 0;
    }
};

} // namespace vedura::reference
