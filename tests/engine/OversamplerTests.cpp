/*
 * Checks the reference oversampler's half-band design, its modes and its filtering, and that the
 * fast oversampler's input and sidechain paths give identical results. The frequency response is
 * computed directly from the taps, which are symmetric about a centre of 0.5. roundTrip chains
 * upsample and downsample one base sample at a time, so the step and delay tests see the whole
 * latency of a quality. Quality indices past either end give the same settings as the nearest end.
 */
#include "Oversampler.h"
#include "reference/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using vedura::reference::HalfBandStage;
using vedura::reference::Oversampler;

namespace
{
    constexpr double pi = 3.141592653589793;

    /** Magnitude of one half-band stage at a frequency given as a fraction of
        its higher rate. */
    double stageMagnitude (const double* taps, double fraction)
    {
        const double omega = 2.0 * pi * fraction;
        // The centre tap of a half-band filter is 0.5. Each remaining tap appears twice, at odd
        // offsets 1 to 127 from the centre at the higher rate, so the response is real.
        double response = 0.5;
        for (int j = 0; j < HalfBandStage::tapCount; ++j)
            response += 2.0 * taps[j] * std::cos (omega * (127 - 2 * j));
        return std::abs (response);
    }

    double toDb (double gain) { return 20.0 * std::log10 (gain); }

    /** Runs one base-rate signal through upsample then downsample on
        interpolator 0 and decimator 0. */
    std::vector<double> roundTrip (Oversampler& oversampler, const std::vector<double>& input)
    {
        std::vector<double> output;
        // Sized for the largest factor, so the same buffer serves every quality.
        double buffer[Oversampler::maxFactor];
        for (double x : input)
        {
            oversampler.upsample (0, x, buffer);
            output.push_back (oversampler.downsample (0, buffer));
        }
        return output;
    }

    struct ModeCase
    {
        int qualityIndex;
        int stageCount;
        int factor;
        int latency;
    };

    // Rows 2 and 5 show that -1 and 7 clamp to qualities 0 and 2. The factor is 2 to the stage
    // count, and 248 = 128 + 64 + 32 + 16 + 8.
    const ModeCase modeCases[] {
        { -1, 1, 2, 128 },
        { 0, 1, 2, 128 },
        { 1, 2, 4, 192 },
        { 2, 5, 32, 248 },
        { 7, 5, 32, 248 },
    };
}

TEST (OversamplerDesign, MatchesCheckValues)
{
    // The taps checked below come from quality 1's design.
    EXPECT_NEAR (Oversampler::besselI0 (11.0), 7288.48933982125, 1.0e-9);

    auto oversampler = std::make_unique<Oversampler>();
    oversampler->configure (1);
    const double* h = oversampler->getTaps();
    EXPECT_NEAR (h[63], 0.318208230407545, 1.0e-15);
    EXPECT_NEAR (h[62], -0.105798137584427, 1.0e-15);
    EXPECT_NEAR (h[0], -5.2586789e-07, 1.0e-14);

    double sum = 0.0;
    for (int j = 0; j < HalfBandStage::tapCount; ++j)
        sum += 2.0 * h[j];
    // The taps sum to 0.5, and with the 0.5 centre this gives a gain of exactly 1 at zero
    // frequency.
    EXPECT_NEAR (sum, 0.5, 1.0e-15);
}

TEST (OversamplerDesign, MeetsPassbandAndStopband)
{
    auto oversampler = std::make_unique<Oversampler>();
    oversampler->configure (0);
    const double* h = oversampler->getTaps();

    // The passband runs to 0.22 of the higher rate and must stay flat to within 0.00002 dB.
    for (double f = 0.0; f <= 0.22; f += 0.0005)
        EXPECT_LT (std::abs (toDb (stageMagnitude (h, f))), 0.00002) << "at " << f;

    // At a quarter of the rate a half-band filter passes half the amplitude, which is -6.02 dB.
    EXPECT_NEAR (toDb (stageMagnitude (h, 0.25)), -6.02, 0.005);

    // The stopband starts at 0.28, mirroring the 0.22 passband edge about 0.25.
    for (double f = 0.28; f <= 0.5; f += 0.0005)
        EXPECT_LT (toDb (stageMagnitude (h, f)), -113.6) << "at " << f;
}

// Every interpolating row of either oversampler runs the same filter: the same
// input gives the same oversampled output in every row and every quality.
TEST (OversamplerDesign, EveryInterpolatingRowGivesTheSameOutput)
{
    for (int quality : { 0, 1, 2 })
    {
        auto reference = std::make_unique<Oversampler>();
        auto fast = std::make_unique<vedura::Oversampler>();
        reference->configure (quality);
        fast->configure (quality);
        for (int n = 0; n < 600; ++n)
        {
            // A sine with an impulse added at sample 10, so the rows see both steady and transient
            // input.
            const double x = std::sin (0.07 * n) + (n == 10 ? 1.0 : 0.0);
            double rows[Oversampler::interpolatorCount][Oversampler::maxFactor];
            for (int row = 0; row < Oversampler::interpolatorCount; ++row)
                reference->upsample (row, x, rows[row]);
            vedura::StereoPair input[vedura::Oversampler::maxFactor], sidechain[vedura::Oversampler::maxFactor];
            fast->upsample (vedura::Oversampler::input, vedura::StereoPair::both (x), input);
            fast->upsample (vedura::Oversampler::sidechain, vedura::StereoPair::both (x), sidechain);

            // Compares the first 2^stageCount outputs, which are the ones the quality produces.
            for (int k = 0; k < (1 << reference->getStageCount()); ++k)
            {
                for (int row = 1; row < Oversampler::interpolatorCount; ++row)
                    ASSERT_EQ (rows[row][k], rows[0][k]) << "quality " << quality << " row " << row << " sample " << n;
                ASSERT_EQ (input[k].left(), input[k].right());
                // Only the fast oversampler's two paths are compared with each other here, with
                // left and right fed equal values.
                ASSERT_EQ (sidechain[k].left(), input[k].left()) << "quality " << quality << " sample " << n;
                ASSERT_EQ (sidechain[k].right(), input[k].right());
            }
        }
    }
}

TEST (OversamplerModes, StageCountFactorAndLatencyFollowTheQualityIndex)
{
    auto oversampler = std::make_unique<Oversampler>();
    for (const auto& c : modeCases)
    {
        oversampler->configure (c.qualityIndex);
        EXPECT_EQ (oversampler->getStageCount(), c.stageCount) << "quality " << c.qualityIndex;
        EXPECT_EQ (oversampler->getFactor(), c.factor) << "quality " << c.qualityIndex;
        EXPECT_EQ (oversampler->getLatency(), c.latency) << "quality " << c.qualityIndex;
    }
}

TEST (OversamplerModes, ConstantInputSettlesToUnityAfterTheLatency)
{
    auto oversampler = std::make_unique<Oversampler>();
    for (const auto& c : modeCases)
    {
        oversampler->configure (c.qualityIndex);
        // 300 base samples beyond the latency leave room for the 128-sample settling checked
        // below.
        const auto output = roundTrip (*oversampler, std::vector<double> (c.latency + 300, 1.0));

        // At the latency sample the step response reads about 0.9954; it reaches 1
        // once the whole round-trip impulse response (128 base samples either side
        // of its centre) has passed.
        EXPECT_NEAR (output[c.latency], 0.9954, 0.0005) << "quality " << c.qualityIndex;
        for (int n = c.latency + 128; n < c.latency + 300; ++n)
            ASSERT_NEAR (output[n], 1.0, 1.0e-12) << "quality " << c.qualityIndex << " sample " << n;
    }
}

TEST (OversamplerModes, BandLimitedSignalComesOutDelayedByExactlyTheLatency)
{
    auto oversampler = std::make_unique<Oversampler>();
    for (const auto& c : modeCases)
    {
        oversampler->configure (c.qualityIndex);
        std::vector<double> input (c.latency + 600);
        for (size_t n = 0; n < input.size(); ++n)
            input[n] = 0.7 * std::sin (2.0 * pi * 0.05 * n) + 0.2 * std::sin (2.0 * pi * 0.31 * n + 1.0);
        const auto output = roundTrip (*oversampler, input);

        // Starts well past the start-up transient before requiring an exact delay of the latency.
        for (size_t n = 2 * c.latency + 100; n < input.size(); ++n)
            ASSERT_NEAR (output[n], input[n - c.latency], 1.0e-5) << "quality " << c.qualityIndex << " sample " << n;
    }
}

TEST (OversamplerUpsample, OneStageImpulseResponseIsTheDelayedImpulseAndTheTaps)
{
    auto oversampler = std::make_unique<Oversampler>();
    oversampler->configure (0);
    const double* h = oversampler->getTaps();

    double out[Oversampler::maxFactor];
    for (int n = 0; n < 200; ++n)
    {
        // Row 1 with one stage: the even output is the input delayed by 64 samples, and the odd
        // output runs through the doubled taps forwards and then mirrored.
        oversampler->upsample (1, n == 0 ? 1.0 : 0.0, out);
        EXPECT_EQ (out[0], n == 64 ? 1.0 : 0.0) << "even output at " << n;

        double expectedOdd = 0.0;
        // From sample 128 on, the odd output must be exactly zero.
        if (n < 64)
            expectedOdd = 2.0 * h[n];
        else if (n < 128)
            expectedOdd = 2.0 * h[127 - n];
        EXPECT_DOUBLE_EQ (out[1], expectedOdd) << "odd output at " << n;
    }
}

TEST (OversamplerUpsample, ChannelsAreIndependentAndResetRestartsFromSilence)
{
    auto oversampler = std::make_unique<Oversampler>();
    oversampler->configure (2);

    double first[Oversampler::maxFactor];
    double other[Oversampler::maxFactor];
    std::vector<double> reference;
    for (int n = 0; n < 300; ++n)
    {
        oversampler->upsample (0, std::sin (0.1 * n), first);
        // Feeds another channel between channel 0's steps. Channel 0's recorded output then
        // includes any crosstalk, which the replay after reset would expose.
        oversampler->upsample (3, 5.0, other); // must not disturb channel 0
        // Records all maxFactor slots, including any left unwritten at this quality, so those
        // slots must repeat too.
        reference.insert (reference.end(), first, first + Oversampler::maxFactor);
    }

    oversampler->reset();

    for (int n = 0; n < 300; ++n)
    {
        oversampler->upsample (0, std::sin (0.1 * n), first);
        for (int k = 0; k < Oversampler::maxFactor; ++k)
            ASSERT_EQ (first[k], reference[static_cast<size_t> (n * Oversampler::maxFactor + k)]);
    }
}
