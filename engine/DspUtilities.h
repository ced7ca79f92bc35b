#pragma once

#include "StereoPair.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vedura
{

/** Stores magnitudes below 1e-30 as exactly 0, so decaying states never reach
    the subnormal range. */
inline double flush (double x) noexcept
{
    return std::abs (x) < 1.0e-30 ? 0.0 : x;
}

/** Exact equality of two values, for the places that ask whether anything
    moved at all (a settled glide, an unchanged coefficient input). */
inline bool sameValue (double a, double b) noexcept
{
    return ! std::isunordered (a, b) && ! (a < b) && ! (b < a);
}

/** flush for both lanes. */
inline StereoPair flush (StereoPair x) noexcept
{
    return lanes::select (lanes::abs (x) < StereoPair::both (1.0e-30), StereoPair(), x);
}

/** std::clamp (x, lo, hi) for both lanes. */
inline StereoPair clamp (StereoPair x, StereoPair lo, StereoPair hi) noexcept
{
    using namespace lanes;
    return select (x < lo, lo, select (hi < x, hi, x));
}

/** Converts decibels to a linear gain: exp (dB * ln(10) / 20). */
inline constexpr double dbToGainFactor = 0.11512925464970228;

/** Thermal voltage of the exponential elements (VCA branches and the gain
    computer's control law): exp (-y / Vt) = 10^(-y / 0.122). */
inline constexpr double thermalVoltage = 0.05298392679219673;

/** Control voltage per dB of gain reduction, shared by the gain computer and the VCA. */
inline constexpr double controlVoltsPerDb = 0.0061;

namespace detail
{
    /** exp (x) of both lanes for |x| <= 700, within about one ulp of std::exp.

        x = k ln2 + r with k = round (x / ln2) and |r| <= ln2 / 2 (ln2 split in
        two parts so k ln2 is exact); exp (r) by its Taylor series to the 13th
        power (truncation below 2e-16 relative, evaluated in Estrin's scheme),
        then scaled by 2^k through the exponent bits.

        Made of IEEE additions, multiplications and exponent bits alone, so the
        result is the same on every platform and compiler (the engine is built
        without contraction into fused multiply-adds), and each lane's result
        depends on that lane alone. The C libraries' exponentials differ from
        each other in the last bit. */
    inline StereoPair exponentialInRange (StereoPair x) noexcept
    {
        const auto c = [] (double value) { return StereoPair::both (value); };
        constexpr double roundingShift = 6755399441055744.0; // 1.5 2^52: adding it rounds to an integer
        const StereoPair shifted = x * c (1.4426950408889634) + c (roundingShift);
        const StereoPair k = shifted - c (roundingShift);
        const StereoPair r = (x - k * c (6.93147180369123816490e-01)) - k * c (1.90821492927058770002e-10);

        // 1 + (r + r^2 P (r)) with P = 1/2! + r/3! + ... + r^11/13! in Estrin's
        // scheme (pairs, then powers r^2, r^4), so the additions do not wait on
        // one long chain; the 1 is added last, where it rounds least.
        const auto pair = [&r] (StereoPair low, StereoPair high) { return low + high * r; };
        const StereoPair r2 = r * r;
        const StereoPair r4 = r2 * r2;
        const StereoPair q0 = pair (c (1.0 / 2.0), c (1.0 / 6.0));
        const StereoPair q1 = pair (c (1.0 / 24.0), c (1.0 / 120.0));
        const StereoPair q2 = pair (c (1.0 / 720.0), c (1.0 / 5040.0));
        const StereoPair q3 = pair (c (1.0 / 40320.0), c (1.0 / 362880.0));
        const StereoPair q4 = pair (c (1.0 / 3628800.0), c (1.0 / 39916800.0));
        const StereoPair q5 = pair (c (1.0 / 479001600.0), c (1.0 / 6227020800.0));
        const StereoPair s0 = q0 + q1 * r2;
        const StereoPair s1 = q2 + q3 * r2;
        const StereoPair s2 = q4 + q5 * r2;
        const StereoPair P = s0 + r4 * (s1 + r4 * s2);
        const StereoPair p = c (1.0) + (r + r2 * P);

        // 2^k from the integer in the low bits of `shifted`.
        return p * lanes::powerOfTwo (shifted, roundingShift);
    }

    inline constexpr double exponentialRange = 700.0;
}

/** The engine's scalar exponential: the stages' coefficients, the gain
    computer's control law and the VCA's branch solves call it. Within
    -700..700 it has the same bits on every platform (detail::exponentialInRange);
    outside (or NaN) it is std::exp, so overflow, underflow and subnormal
    results are exactly the library's. */
inline double exponential (double x) noexcept
{
    if (! (std::abs (x) <= detail::exponentialRange))
        return std::exp (x);
    return detail::exponentialInRange (StereoPair::both (x)).left();
}

/** The exponential of both lanes in one pass: lane by lane exactly the scalar
    exponential above. */
inline StereoPair exponential (StereoPair x) noexcept
{
    if (! (lanes::abs (x) <= StereoPair::both (detail::exponentialRange)).both())
        return { exponential (x.left()), exponential (x.right()) };
    return detail::exponentialInRange (x);
}

/** exp (x) - 1, accurate for small x (within a few ulp of std::expm1), with the
    same bits on every platform. |x| <= 1: the Taylor series x (1 + x/2
    (1 + x/3 (1 + ...))) to the 19th power (truncation below 1e-17 relative);
    further out exponential (x) - 1, where the subtraction loses at most one
    bit. NaN gives NaN. */
inline double exponentialMinusOne (double x) noexcept
{
    if (! (std::abs (x) <= 1.0))
        return exponential (x) - 1.0;
    double sum = 1.0;
    for (int n = 19; n >= 2; --n)
        sum = 1.0 + x / n * sum;
    return x * sum;
}

/** log (1 + y) for y > -1, within a few ulp of std::log1p, with the same bits on
    every platform.

    u = 1 + y (rounded) = m 2^k with m in [sqrt(1/2), sqrt(2)); log m = 2 atanh (s)
    with s = (m - 1) / (m + 1), |s| < 0.172, by its series to s^23 (truncation
    below 1e-18 relative); then log u = k ln2 + log m (ln2 in two parts), plus
    (y - (u - 1)) / u for the rounding of u. y = -1 gives -inf, y < -1 or NaN
    gives NaN, +inf gives +inf. */
inline double logOnePlus (double y) noexcept
{
    if (! (y > -1.0))
        return sameValue (y, -1.0) ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    if (std::isinf (y))
        return y;
    if (std::abs (y) < 1.0e-300)
        return y; // log1p (y) = y - y^2/2 + ..., and y^2 vanishes (keeps -0 and subnormals exact)

    const double u = 1.0 + y;
    const double correction = (y - (u - 1.0)) / u; // exact numerator: u - 1 and its difference from y are exact

    // u is normal and positive here: its exponent and mantissa from the bits.
    uint64_t bits = 0;
    std::memcpy (&bits, &u, sizeof (bits));
    int k = static_cast<int> (bits >> 52) - 1022;
    bits = (bits & 0x000fffffffffffffull) | 0x3fe0000000000000ull;
    double m = 0.0; // in [0.5, 1)
    std::memcpy (&m, &bits, sizeof (m));
    if (m < 0.70710678118654752)
    {
        m *= 2.0;
        --k;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    // 1/3 + z/5 + ... + z^10/23 in Estrin's scheme (pairs, then powers of z).
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double p0 = 1.0 / 3.0 + z * (1.0 / 5.0);
    const double p1 = 1.0 / 7.0 + z * (1.0 / 9.0);
    const double p2 = 1.0 / 11.0 + z * (1.0 / 13.0);
    const double p3 = 1.0 / 15.0 + z * (1.0 / 17.0);
    const double p4 = 1.0 / 19.0 + z * (1.0 / 21.0);
    const double series = (p0 + z2 * p1) + z4 * ((p2 + z2 * p3) + z4 * (p4 + z2 * (1.0 / 23.0)));
    const double logM = 2.0 * s + 2.0 * s * (z * series);
    const double kd = k;
    return kd * 6.93147180369123816490e-01 + ((logM + correction) + kd * 1.90821492927058770002e-10);
}

/** One-pole exponential glide towards a target.

    value[n] = (target - value[n-1]) * coefficient + value[n-1]

    The coefficient for a time constant tau at rate r is 1 - exp (-1 / (r tau)),
    computed with exponentialMinusOne for accuracy at long time constants. A coefficient of 1
    makes the value jump to the target on the next step.
*/
struct ParameterSmoother
{
    double value = 0.0;
    double target = 0.0;
    double coefficient = 1.0;

    static double coefficientFor (double timeConstantSeconds, double rate) noexcept
    {
        return -exponentialMinusOne (-1.0 / (rate * timeConstantSeconds));
    }

    void snap (double v) noexcept { value = target = v; }

    /** True once the value has reached the target exactly: further steps
        would not change it. */
    bool isSettled() const noexcept { return sameValue (value, target); }

    /** One step of the glide; a settled smoother is left untouched, which is
        what the step would give ((target - value) c + value = value). */
    double step() noexcept
    {
        if (! isSettled())
            value = (target - value) * coefficient + value;
        return value;
    }

    /** One step of the glide; returns true when the value changed. */
    bool advance() noexcept
    {
        if (isSettled())
            return false;
        const double previous = value;
        value = (target - value) * coefficient + value;
        return ! sameValue (value, previous);
    }
};

/** Topology-preserving (trapezoidal) one-pole filter on both lanes of a pair,
    the one the detector and the VCA's output low-pass use.

    G = g / (1 + g)
    v = (u - s) G;  lp = s + v;  s' = lp + v  (flushed)
    low-pass output lp, high-pass output u - lp.

    With G = 0 the state never moves and the high-pass output is u - s.
    CouplingHighPass has the same response but updates its state as s + 2 v,
    which rounds differently; it keeps its own step for that reason.
*/
struct TptOnePole
{
    double coefficient = 0.0;
    StereoPair state {};

    static double coefficientFor (double g) noexcept { return g / (1.0 + g); }

    /** Returns the low-pass output. */
    StereoPair lowPass (StereoPair u) noexcept
    {
        const StereoPair v = (u - state) * StereoPair::both (coefficient);
        const StereoPair lp = state + v;
        state = flush (lp + v);
        return lp;
    }

    void reset() noexcept { state = {}; }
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

} // namespace vedura
