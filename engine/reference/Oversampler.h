#pragma once

namespace vedura::reference
{

/** One linear-phase half-band FIR stage with 257 taps (Kaiser window, beta 11).

    Only the 64 odd-offset coefficients are stored: h[j] belongs to the offsets
    +-(127 - 2j) from the centre; the centre tap is 0.5 and every other even
    offset is 0, so the filter has 129 non-zero taps over 255 samples.

    The history is a 257-entry ring stored twice in a row, so the sample with
    delay d (0 = newest, up to 256) is ring[position + d] without wrapping.

        y = 0.5 x(128) + sum over j = 0..63 of h[j] (x(255 - 2j) + x(1 + 2j)),

    with x(d) the sample of delay d, accumulated in the order j = 0, 1, .., 63.
*/
struct HalfBandStage
{
    static constexpr int tapCount = 64;
    static constexpr int historyLength = 257;
    static constexpr int centreDelay = 128;

    double taps[tapCount] {};
    double ring[2 * historyLength] {};
    int position = 0;

    /** Clears the history; the taps stay. */
    void clear() noexcept;

    /** Adds one sample as the newest entry of the history. */
    void push (double v) noexcept;

    /** The sample 128 pushes old, the one under the centre tap. */
    double centre() const noexcept { return ring[position + centreDelay]; }

    /** Filter output for the current history. */
    double output() const noexcept;
};

/** Polyphase half-band cascade that raises four base-rate signals to 2, 4 or 32
    times the rate and brings two back down.

    Channels 0..3 interpolate (input L, input R, sidechain L, sidechain R);
    output channels 0 and 1 decimate through rows 4 and 5. Every stage of every
    row is designed identically; only stages 0..stageCount-1 run, but all five
    exist so that the memory does not depend on the mode.

    Each stage delays by 128 samples of its higher rate for the round trip, so
    the latency is 256 (1 - 2^-stageCount) base samples: 128, 192 or 248.
*/
class Oversampler
{
public:
    static constexpr int maxStages = 5;
    static constexpr int maxFactor = 1 << maxStages;
    static constexpr int interpolatorCount = 4;
    static constexpr int decimatorCount = 2;
    static constexpr int rowCount = interpolatorCount + decimatorCount;

    /** One stage for qualityIndex <= 0, two for 1, five for anything above;
        designs the taps of all stages and clears them. */
    void configure (int qualityIndex) noexcept;

    /** Clears every history and position; the taps stay. */
    void reset() noexcept;

    /** Writes 2^stageCount oversampled values of v to out, oldest first.
        channel is 0..3. */
    void upsample (int channel, double v, double out[maxFactor]) noexcept;

    /** Consumes buffer[0 .. 2^stageCount - 1] (oldest first; overwritten as
        scratch) and returns one base-rate sample. channel is 0 or 1. */
    double downsample (int channel, double buffer[maxFactor]) noexcept;

    int getStageCount() const noexcept { return stageCount; }
    int getFactor() const noexcept { return 1 << stageCount; }

    /** Round-trip latency in base-rate samples: 128, 192 or 248. */
    int getLatency() const noexcept { return latencyFor (stageCount); }

    static constexpr int latencyFor (int stages) noexcept
    {
        return (HalfBandStage::centreDelay * 2 * ((1 << stages) - 1)) >> stages;
    }

    /** The odd-offset coefficients shared by every stage (h[0] is offset 127). */
    const double* getTaps() const noexcept { return stages[0][0].taps; }

    /** A stage, for inspection. */
    const HalfBandStage& getStage (int row, int stage) const noexcept { return stages[row][stage]; }

    /** The modified Bessel function I0, truncated after 36 terms of its series. */
    static double besselI0 (double y) noexcept;

    /** Fills taps with the normalised half-band coefficients. */
    static void designTaps (double taps[HalfBandStage::tapCount]) noexcept;

private:
    int stageCount = 2;
    HalfBandStage stages[rowCount][maxStages];
};

} // namespace vedura::reference
