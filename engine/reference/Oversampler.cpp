/*
 * Implements the half-band stages and the cascade that changes rate by repeated doubling and
 * halving. configure designs one Kaiser-windowed coefficient set, copies it into every stage and
 * clears their histories. upsample then feeds each sample through stages 0 upward, doubling the
 * sample count per stage. downsample walks a decimator row from the last running stage back to
 * stage 0, halving the count each time.
 */
#include "Oversampler.h"

#include <cmath>

namespace vedura::reference
{

void HalfBandStage::clear() noexcept
{
    for (auto& x : ring)
        x = 0.0;
    position = 0;
}

void HalfBandStage::push (double v) noexcept
{
    // Position moves backwards so the newest sample is always at delay 0; from 0 it wraps to 256.
    position = position == 0 ? historyLength - 1 : position - 1;
    ring[position] = v;
    // The mirrored copy lets output read ring[position + d] for any d up to 256 without wrapping.
    ring[position + historyLength] = v;
}

double HalfBandStage::output() const noexcept
{
    const double* x = ring + position;
    double y = 0.5 * x[centreDelay];
    for (int j = 0; j < tapCount; ++j)
        y += taps[j] * (x[255 - 2 * j] + x[1 + 2 * j]);
    return y;
}

double Oversampler::besselI0 (double y) noexcept
{
    constexpr int termCount = 36;
    const double ySquared = y * y;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < termCount; ++k)
    {
        // Each term is the previous one times y^2 / (4 k^2), which builds (y/2)^(2k) / (k!)^2
        // without forming factorials.
        term = term * ySquared / (4.0 * k * k);
        sum += term;
    }
    return sum;
}

void Oversampler::designTaps (double taps[HalfBandStage::tapCount]) noexcept
{
    constexpr double kaiserBeta = 11.0;
    constexpr double inverseHalfSpan = 0.0078125; // 1 / 128
    const double i0Beta = besselI0 (kaiserBeta);

    for (int j = 0; j < HalfBandStage::tapCount; ++j)
    {
        // Only odd offsets are produced: j = 0 gives i = -127 and j = 63 gives i = -1, where the
        // sinc is sin(-pi/2) / (-pi) = 1/pi.
        const double i = -127.0 + 2.0 * j;
        const double x = i * inverseHalfSpan;
        const double window = besselI0 (kaiserBeta * std::sqrt (1.0 - x * x)) / i0Beta;
        taps[j] = std::sin (i * 1.5707963267948966) / (i * 3.141592653589793) * window;
    }

    // Normalise so the odd taps add up to 0.5: with the centre tap the DC gain is 1.
    double sum = 0.0;
    for (int j = 0; j < HalfBandStage::tapCount; ++j)
        sum += 2.0 * taps[j];
    const double scale = 0.5 / sum;
    for (int j = 0; j < HalfBandStage::tapCount; ++j)
        taps[j] = taps[j] * scale;
}

void Oversampler::configure (int qualityIndex) noexcept
{
    stageCount = qualityIndex <= 0 ? 1 : (qualityIndex == 1 ? 2 : maxStages);

    double taps[HalfBandStage::tapCount];
    designTaps (taps);
    for (auto& row : stages)
    {
        for (auto& stage : row)
        {
            for (int j = 0; j < HalfBandStage::tapCount; ++j)
                stage.taps[j] = taps[j];
            stage.clear();
        }
    }
}

void Oversampler::reset() noexcept
{
    for (auto& row : stages)
        for (auto& stage : row)
            stage.clear();
}

void Oversampler::upsample (int channel, double v, double out[maxFactor]) noexcept
{
    double doubled[maxFactor];
    out[0] = v;
    int count = 1;

    for (int s = 0; s < stageCount; ++s)
    {
        auto& stage = stages[channel][s];
        for (int j = 0; j < count; ++j)
        {
            // Zero-stuffing: the sample itself lands under the centre tap, the
            // zero between samples gives the interpolated midpoint; the gain of 2
            // restores the level lost to the inserted zeros.
            stage.push (out[j]);
            doubled[2 * j] = 0.5 * stage.centre() * 2.0;
            stage.push (0.0);
            doubled[2 * j + 1] = 2.0 * stage.output();
        }
        count *= 2;
        for (int j = 0; j < count; ++j)
            out[j] = doubled[j];
    }
}

double Oversampler::downsample (int channel, double buffer[maxFactor]) noexcept
{
    // The highest-rate stage runs first: with five stages, 32 values become 16, 8, 4, 2 and
    // finally 1.
    int count = 1 << stageCount;
    for (int s = stageCount - 1; s >= 0; --s)
    {
        // Decimator rows follow the four interpolator rows, so output channel 0 uses row 4.
        auto& stage = stages[interpolatorCount + channel][s];
        count /= 2;
        for (int j = 0; j < count; ++j)
        {
            stage.push (buffer[2 * j]);
            const double y = stage.output();
            stage.push (buffer[2 * j + 1]);
            // Writing buffer[j] in place is harmless because j never exceeds 2j, a slot already
            // consumed.
            buffer[j] = y;
        }
    }
    return buffer[0];
}

} // namespace vedura::reference
