#include "Oversampler.h"

#include <cmath>

namespace vedura
{

double HalfBandTaps::besselI0 (double y) noexcept
{
    constexpr int termCount = 36;
    const double ySquared = y * y;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < termCount; ++k)
    {
        term = term * ySquared / (4.0 * k * k);
        sum += term;
    }
    return sum;
}

namespace
{
    HalfBandTaps design() noexcept
    {
        constexpr double kaiserBeta = 11.0;
        constexpr double inverseHalfSpan = 0.0078125; // 1 / 128
        const double i0Beta = HalfBandTaps::besselI0 (kaiserBeta);

        HalfBandTaps t;
        constexpr int count = HalfBandTaps::count;
        for (int j = 0; j < count; ++j)
        {
            const double i = -127.0 + 2.0 * j;
            const double x = i * inverseHalfSpan;
            const double window = HalfBandTaps::besselI0 (kaiserBeta * std::sqrt (1.0 - x * x)) / i0Beta;
            t.h[j] = std::sin (i * 1.5707963267948966) / (i * 3.141592653589793) * window;
        }

        // Normalise so the odd taps add up to 0.5: with the centre tap the DC gain is 1.
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
            sum += 2.0 * t.h[j];
        const double scale = 0.5 / sum;
        for (int j = 0; j < count; ++j)
            t.h[j] = t.h[j] * scale;
        return t;
    }

    // Designed once at start-up, stored once for every stage of every engine.
    const HalfBandTaps designedTaps = design();
}

const HalfBandTaps& HalfBandTaps::get() noexcept { return designedTaps; }

void HalfBandStage::clear() noexcept
{
    for (auto& x : ring)
        x = StereoPair();
    position = 0;
}

StereoPair HalfBandStage::output() const noexcept
{
    const double* h = HalfBandTaps::get().h;
    const StereoPair* x = ring + position;
    // Four partial sums (taps j = 0, 4, 8, .., j = 1, 5, 9, .. and so on) so the
    // additions do not wait on one another; they meet at the end.
    const auto term = [h, x] (int j) { return StereoPair::both (h[j]) * (x[255 - 2 * j] + x[1 + 2 * j]); };
    StereoPair sum0 = term (0), sum1 = term (1), sum2 = term (2), sum3 = term (3);
    for (int j = 4; j < HalfBandTaps::count; j += 4)
    {
        sum0 = sum0 + term (j);
        sum1 = sum1 + term (j + 1);
        sum2 = sum2 + term (j + 2);
        sum3 = sum3 + term (j + 3);
    }
    const StereoPair centre = StereoPair::both (0.5) * x[centreDelay];
    return centre + ((sum0 + sum1) + (sum2 + sum3));
}

void Oversampler::configure (int qualityIndex) noexcept
{
    stageCount = qualityIndex <= 0 ? 1 : (qualityIndex == 1 ? 2 : maxStages);
    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& row : stages)
        for (auto& stage : row)
            stage.clear();
}

void Oversampler::upsample (Row row, StereoPair v, StereoPair out[maxFactor]) noexcept
{
    const StereoPair two = StereoPair::both (2.0);
    const StereoPair half = StereoPair::both (0.5);
    StereoPair doubled[maxFactor];
    out[0] = v;
    int count = 1;

    for (int s = 0; s < stageCount; ++s)
    {
        auto& stage = stages[row][s];
        for (int j = 0; j < count; ++j)
        {
            // Zero-stuffing: the sample itself lands under the centre tap, the
            // zero between samples gives the interpolated midpoint; the gain of 2
            // restores the level lost to the inserted zeros.
            stage.push (out[j]);
            doubled[2 * j] = half * stage.centre() * two;
            stage.push (StereoPair());
            doubled[2 * j + 1] = two * stage.output();
        }
        count *= 2;
        for (int j = 0; j < count; ++j)
            out[j] = doubled[j];
    }
}

StereoPair Oversampler::downsample (StereoPair buffer[maxFactor]) noexcept
{
    int count = 1 << stageCount;
    for (int s = stageCount - 1; s >= 0; --s)
    {
        auto& stage = stages[output][s];
        count /= 2;
        for (int j = 0; j < count; ++j)
        {
            stage.push (buffer[2 * j]);
            const StereoPair y = stage.output();
            stage.push (buffer[2 * j + 1]);
            buffer[j] = y;
        }
    }
    return buffer[0];
}

void Oversampler::rebuild (Row row, const StereoPair* samples, int count) noexcept
{
    for (auto& stage : stages[row])
        stage.clear();
    StereoPair scratch[maxFactor];
    for (int n = 0; n < count; ++n)
        upsample (row, samples[n], scratch);
}

} // namespace vedura
