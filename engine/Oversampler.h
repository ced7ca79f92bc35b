#pragma once

#include "StereoPair.h"

namespace vedura
{

/** The odd-offset coefficients of the half-band FIR (257 taps, Kaiser window,
    beta 11), shared by every stage of every oversampler.

    h[j] belongs to the offsets +-(127 - 2j) from the centre; the centre tap is
    0.5 and every other even offset is 0, so the filter has 129 non-zero taps
    over 255 samples. Designed once, normalised so the DC gain is 1. */
struct HalfBandTaps
{
    static constexpr int count = 64;
    double h[count] {};

    /** The modified Bessel function I0, truncated after 36 terms of its series. */
    static double besselI0 (double y) noexcept;

    /** The designed and normalised taps. */
    static const HalfBandTaps& get() noexcept;
};

/** One half-band stage on a stereo pair: left and right side by side in one
    SIMD register, each lane computed exactly as a single-channel filter.

    The history is a 257-entry ring stored twice in a row, so the sample with
    delay d (0 = newest, up to 256) is ring[position + d] without wrapping.

        y = 0.5 x(128) + sum over j = 0..63 of h[j] (x(255 - 2j) + x(1 + 2j)),

    with x(d) the sample of delay d: the zero taps are skipped, the symmetric
    pairs folded and the sum split into four interleaved partial sums. */
struct HalfBandStage
{
    static constexpr int historyLength = 257;
    static constexpr int centreDelay = 128;

    StereoPair ring[2 * historyLength] {};
    int position = 0;

    /** Clears the history. */
    void clear() noexcept;

    /** Adds one stereo sample as the newest entry of the history. */
    void push (StereoPair v) noexcept
    {
        position = position == 0 ? historyLength - 1 : position - 1;
        ring[position] = v;
        ring[position + historyLength] = v;
    }

    /** The sample 128 pushes old, the one under the centre tap. */
    StereoPair centre() const noexcept { return ring[position + centreDelay]; }

    /** Filter output for the current history. */
    StereoPair output() const noexcept;
};

/** Polyphase half-band cascade that raises two stereo base-rate signals (the
    input and the side-chain) to 2, 4 or 32 times the rate and brings one stereo
    signal back down.

    Each stage delays by 128 samples of its higher rate for the round trip, so
    the latency is 256 (1 - 2^-stageCount) base samples: 128, 192 or 248. */
class Oversampler
{
public:
    static constexpr int maxStages = 5;
    static constexpr int maxFactor = 1 << maxStages;

    enum Row { input, sidechain, output, rowCount };

    /** One stage for qualityIndex <= 0, two for 1, five for anything above;
        clears every stage. */
    void configure (int qualityIndex) noexcept;

    /** Clears every history. */
    void reset() noexcept;

    /** Writes 2^stageCount oversampled values of v to out, oldest first, through
        the interpolating row (input or sidechain). */
    void upsample (Row row, StereoPair v, StereoPair out[maxFactor]) noexcept;

    /** Consumes buffer[0 .. 2^stageCount - 1] (oldest first; overwritten as
        scratch) through the output row and returns one base-rate sample. */
    StereoPair downsample (StereoPair buffer[maxFactor]) noexcept;

    int getStageCount() const noexcept { return stageCount; }
    int getFactor() const noexcept { return 1 << stageCount; }

    /** Round-trip latency in base-rate samples: 128, 192 or 248. */
    int getLatency() const noexcept { return latencyFor (stageCount); }

    static constexpr int latencyFor (int stages) noexcept
    {
        return (HalfBandStage::centreDelay * 2 * ((1 << stages) - 1)) >> stages;
    }

    /** Base-rate samples after which an interpolating row's history depends only
        on its inputs: replaying this many samples into a cleared row rebuilds it
        exactly. */
    static constexpr int memorySamples = 264;

    /** Clears the row and pushes count base samples (oldest first) through it. */
    void rebuild (Row row, const StereoPair* samples, int count) noexcept;

private:
    int stageCount = 2;
    HalfBandStage stages[rowCount][maxStages];
};

} // namespace vedura
