/*
 * Tests for the reference CompressorEngine, run one sample at a time through its public calls. The
 * covered areas are sanitising settings, clamping prepare's rate and quality, the fixed 248-sample
 * latency in every quality mode, compression, parameter glides, state transfer and reset, recovery
 * from non-finite values, and the external sidechain. Each engine is built by makeEngine and
 * driven by render. Most checks compare two engines built the same way bit for bit, so any hidden
 * state that differs between them shows up as a mismatch. CompressorEngineTestAccess lets two
 * tests corrupt internal state in the middle of a run.
 */
#include "EngineTestAccess.h"
#include "reference/CompressorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using vedura::reference::CompressorEngine;
using vedura::EngineSettings;

namespace
{
    // Hostile values. They are used both as settings and as input samples, to check that neither
    // reaches the output unsanitised.
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double pi = 3.141592653589793;

    // Settings are applied before prepare. Every test builds its engines in this same order, so a
    // reference engine made the same way is directly comparable.
    std::unique_ptr<CompressorEngine> makeEngine (const EngineSettings& settings, double rate, int quality)
    {
        auto engine = std::make_unique<CompressorEngine>();
        engine->applySettings (settings);
        engine->prepare (rate, quality);
        return engine;
    }

    // Threshold -30 dB with ratio 10 and a 0.3 ms attack compresses the 0.8-amplitude test signal
    // (about -1.9 dBFS peak) hard. The fields not set here keep their EngineSettings defaults.
    EngineSettings compressing()
    {
        EngineSettings s;
        s.thresholdDb = -30.0;
        s.ratio = 10.0;
        s.attackMs = 0.3;
        s.releaseSeconds = 0.1;
        s.makeupDb = 6.0;
        return s;
    }

    // Two sample vectors of equal length; render and expectIdentical size everything from the left
    // one.
    struct Stereo
    {
        std::vector<double> left, right;
    };

    /** A loud two-tone stereo test signal at 48 kHz. */
    Stereo testSignal (int length, double amplitude = 0.8)
    {
        // Left is a 220 Hz tone at full amplitude; right is 1750 Hz at 0.7 of it with a 0.3 rad
        // phase offset. The channels therefore differ, and a swapped or shared channel would show.
        Stereo s { std::vector<double> (length), std::vector<double> (length) };
        for (int n = 0; n < length; ++n)
        {
            s.left[n] = amplitude * std::sin (2.0 * pi * 220.0 * n / 48000.0);
            s.right[n] = amplitude * 0.7 * std::sin (2.0 * pi * 1750.0 * n / 48000.0 + 0.3);
        }
        return s;
    }

    // Without a sidechain, both sidechain inputs are 0 on every sample. A given sidechain must be
    // at least as long as the input.
    Stereo render (CompressorEngine& engine, const Stereo& input, const Stereo* sidechain = nullptr)
    {
        const size_t length = input.left.size();
        Stereo out { std::vector<double> (length), std::vector<double> (length) };
        for (size_t n = 0; n < length; ++n)
        {
            const double scL = sidechain != nullptr ? sidechain->left[n] : 0.0;
            const double scR = sidechain != nullptr ? sidechain->right[n] : 0.0;
            engine.processSample (input.left[n], input.right[n], scL, scR, out.left[n], out.right[n]);
        }
        return out;
    }

    // ASSERT_EQ demands exact equality and stops at the first differing sample. The message names
    // the case and the sample index.
    void expectIdentical (const Stereo& a, const Stereo& b, const char* what)
    {
        ASSERT_EQ (a.left.size(), b.left.size());
        for (size_t n = 0; n < a.left.size(); ++n)
        {
            ASSERT_EQ (a.left[n], b.left[n]) << what << ", left sample " << n;
            ASSERT_EQ (a.right[n], b.right[n]) << what << ", right sample " << n;
        }
    }

    // Skips the first `from` samples so settling transients are left out. `from` must stay below
    // the size, because at the size the divisor is zero.
    double rms (const std::vector<double>& x, size_t from)
    {
        double sum = 0.0;
        for (size_t n = from; n < x.size(); ++n)
            sum += x[n] * x[n];
        return std::sqrt (sum / static_cast<double> (x.size() - from));
    }

    // Mirrors how the engine treats its input: non-finite becomes 0 and anything else is clamped
    // to ±128. For example, 1000 gives 128, 130 gives 128, and -inf gives 0.
    double sanitised (double x)
    {
        if (! std::isfinite (x))
            return 0.0;
        return std::max (-128.0, std::min (128.0, x));
    }

    // Quality indices 0 to 2. At 48 kHz, index 0 gives one oversampling stage, 1 gives two (factor
    // 4), and 2 gives five.
    const int qualityModes[] { 0, 1, 2 };
}

TEST (CompressorEngineSettings, ApplySettingsClampsAndReplacesNonFiniteValues)
{
    struct Case
    {
        EngineSettings in;
        EngineSettings expected;
    };
    // Fields run in order: threshold, ratio, attack, release, makeup, mix, sidechain high-pass. A
    // non-finite value takes the default, not the nearer bound: an infinite attack gives 10, not
    // 30, and a -inf mix gives 1, not 0. Finite values are clamped, as in row two (ratio 1 gives
    // 2, attack 0 gives 0.1) and row three (ratio 20 gives 10, release 3 gives 1.2). Row four is
    // in range and passes through unchanged.
    const Case cases[] {
        { { notANumber, notANumber, inf, -inf, notANumber, notANumber, notANumber }, { -12.0, 4.0, 10.0, 0.3, 0.0, 1.0, 0.0 } },
        { { 100.0, 1.0, 0.0, 0.0, -5.0, -1.0, -10.0 }, { 12.0, 2.0, 0.1, 0.1, 0.0, 0.0, 0.0 } },
        { { -100.0, 20.0, 50.0, 3.0, 30.0, 2.0, 500.0 }, { -40.0, 10.0, 30.0, 1.2, 24.0, 1.0, 180.0 } },
        { { -3.5, 7.0, 3.0, 0.6, 4.5, 0.25, 60.0 }, { -3.5, 7.0, 3.0, 0.6, 4.5, 0.25, 60.0 } },
        { { 0.0, 4.0, 10.0, 0.3, 0.0, -inf, inf }, { 0.0, 4.0, 10.0, 0.3, 0.0, 1.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        CompressorEngine engine;
        engine.applySettings (c.in);
        const auto& s = engine.getSettings();
        EXPECT_EQ (s.thresholdDb, c.expected.thresholdDb);
        EXPECT_EQ (s.ratio, c.expected.ratio);
        EXPECT_EQ (s.attackMs, c.expected.attackMs);
        EXPECT_EQ (s.releaseSeconds, c.expected.releaseSeconds);
        EXPECT_EQ (s.makeupDb, c.expected.makeupDb);
        EXPECT_EQ (s.mix, c.expected.mix);
        EXPECT_EQ (s.sidechainHpfHz, c.expected.sidechainHpfHz);

        // The smoother targets take the sanitised values at once, never the raw input.
        const auto& smoothers = engine.getSmoothers();
        EXPECT_EQ (smoothers.threshold.target, c.expected.thresholdDb);
        EXPECT_EQ (smoothers.mix.target, c.expected.mix);
        EXPECT_EQ (smoothers.sidechainHighPass.target, c.expected.sidechainHpfHz);
    }
}

// applySettings only retargets smoothers. Gain reduction, gain-computer timing, transformer
// magnetisation and smoother values all stay as they were until the next sample is processed.
TEST (CompressorEngineSettings, ApplySettingsAloneChangesNoState)
{
    auto engine = makeEngine (compressing(), 48000.0, 0);
    render (*engine, testSignal (2000));

    const double gainReduction = engine->getGainReductionDb();
    const double vTiming = engine->getGainComputer().vTiming;
    const double magnetisation = engine->getInputTransformer (0).getCoreState().M;
    const double thresholdValue = engine->getSmoothers().threshold.value;
    const double bypassValue = engine->getSmoothers().bypass.value;
    // Precondition: the engine is already compressing, so "unchanged" cannot pass simply because
    // everything is still zero.
    ASSERT_GT (gainReduction, 1.0);

    EngineSettings changed;
    changed.thresholdDb = 6.0;
    changed.bypass = true;
    changed.autoRelease = true;
    engine->applySettings (changed);

    EXPECT_EQ (engine->getGainReductionDb(), gainReduction);
    EXPECT_EQ (engine->getGainComputer().vTiming, vTiming);
    EXPECT_EQ (engine->getInputTransformer (0).getCoreState().M, magnetisation);
    EXPECT_EQ (engine->getSmoothers().threshold.value, thresholdValue);
    EXPECT_EQ (engine->getSmoothers().threshold.target, 6.0);
    EXPECT_EQ (engine->getSmoothers().bypass.value, bypassValue);
    // A true bypass flag becomes a smoother target of 1.0.
    EXPECT_EQ (engine->getSmoothers().bypass.target, 1.0);
}

// Re-applying identical settings at the start of every block of 1, 7 or 64 samples must give
// output identical to applying them once. Reapplying unchanged values may therefore neither
// restart a glide nor touch any state.
TEST (CompressorEngineSettings, ReapplyingTheSameSettingsPerBlockChangesNothing)
{
    const auto input = testSignal (1500);
    auto once = makeEngine (compressing(), 48000.0, 1);
    const auto reference = render (*once, input);

    for (int blockSize : { 1, 7, 64 })
    {
        auto perBlock = makeEngine (compressing(), 48000.0, 1);
        Stereo out { std::vector<double> (input.left.size()), std::vector<double> (input.left.size()) };
        for (size_t n = 0; n < input.left.size(); ++n)
        {
            // Fires at n = 0 and then at every block start.
            if (n % static_cast<size_t> (blockSize) == 0)
                perBlock->applySettings (compressing());
            perBlock->processSample (input.left[n], input.right[n], 0.0, 0.0, out.left[n], out.right[n]);
        }
        expectIdentical (out, reference, "per-block settings");
    }
}

TEST (CompressorEnginePrepare, ClampsTheSampleRateAndTheQualityIndex)
{
    struct Case
    {
        double rate;
        int quality;
        double equivalentRate;
        int equivalentQuality;
        int stageCount;
    };
    // Rate 4000 is raised to 8000 and 1e6 lowered to 768000; quality -1 becomes 0 and 7 becomes 2.
    // The oversampled rate is the rate times 2^stages, e.g. 48000 × 32 = 1,536,000 Hz for quality
    // 2.
    const Case cases[] {
        { 4000.0, 0, 8000.0, 0, 1 },
        { 1.0e6, 0, 768000.0, 0, 1 },
        { 48000.0, -1, 48000.0, 0, 1 },
        { 48000.0, 7, 48000.0, 2, 5 },
    };

    const auto input = testSignal (400);
    for (const auto& c : cases)
    {
        auto engine = makeEngine (compressing(), c.rate, c.quality);
        auto equivalent = makeEngine (compressing(), c.equivalentRate, c.equivalentQuality);
        EXPECT_EQ (engine->getSampleRate(), c.equivalentRate);
        EXPECT_EQ (engine->getOversampler().getStageCount(), c.stageCount);
        EXPECT_EQ (engine->getOversampledRate(), c.equivalentRate * (1 << c.stageCount));
        expectIdentical (render (*engine, input), render (*equivalent, input), "clamped prepare");
    }
}

// Bypass and mix 0 must each give exactly the sanitised dry input, delayed 248 samples, with zeros
// before that. This holds in every quality mode, even while the wet path squashes a 1.5-amplitude
// signal.
TEST (CompressorEngineLatency, BypassAndMixZeroGiveTheSanitisedInputDelayedBy248InEveryMode)
{
    // Hostile values mixed into a loud signal that the compressor squashes hard.
    auto input = testSignal (900, 1.5);
    input.left[10] = notANumber;
    input.right[11] = inf;
    input.left[20] = 1000.0;
    input.right[21] = -1000.0;
    input.left[30] = -inf;
    input.right[40] = 130.0;

    for (int quality : qualityModes)
    {
        for (bool bypass : { true, false })
        {
            auto settings = compressing();
            settings.bypass = bypass;
            // The bypass case keeps mix at 1, so only the flag selects the dry signal; the other
            // case relies on mix 0 alone.
            settings.mix = bypass ? 1.0 : 0.0;
            auto engine = makeEngine (settings, 48000.0, quality);
            const auto out = render (*engine, input);

            for (size_t n = 0; n < input.left.size(); ++n)
            {
                // For example, the NaN at left[10] must come out as 0 at sample 258, and the 1000
                // at left[20] as 128 at sample 268.
                const double expectedL = n < 248 ? 0.0 : sanitised (input.left[n - 248]);
                const double expectedR = n < 248 ? 0.0 : sanitised (input.right[n - 248]);
                ASSERT_EQ (out.left[n], expectedL) << "quality " << quality << " bypass " << bypass << " sample " << n;
                ASSERT_EQ (out.right[n], expectedR) << "quality " << quality << " bypass " << bypass << " sample " << n;
            }
        }
    }
}

TEST (CompressorEngineLatency, UncompressedWetPathIsAlignedTo248InEveryMode)
{
    // A threshold of 12 dB is far above this signal, so no gain reduction applies and the wet path
    // alone is tested for alignment.
    EngineSettings transparent;
    transparent.thresholdDb = 12.0;
    const int length = 1600;
    Stereo input { std::vector<double> (length), std::vector<double> (length) };
    for (int n = 0; n < length; ++n)
    {
        input.left[n] = 0.1 * std::sin (2.0 * pi * 500.0 * n / 48000.0);
        input.right[n] = -0.05 * std::sin (2.0 * pi * 2000.0 * n / 48000.0);
    }

    for (int quality : qualityModes)
    {
        auto engine = makeEngine (transparent, 48000.0, quality);
        const auto out = render (*engine, input);
        EXPECT_EQ (engine->getGainReductionDb(), 0.0);
        // Checking starts at sample 1000, after the filters have settled. Within 0.002, each
        // mode's oversampler latency plus its extra wet delay must add up to 248.
        for (int n = 1000; n < length; ++n)
        {
            ASSERT_NEAR (out.left[n], input.left[n - 248], 0.002) << "quality " << quality << " sample " << n;
            ASSERT_NEAR (out.right[n], input.right[n - 248], 0.002) << "quality " << quality << " sample " << n;
        }
    }
}

TEST (CompressorEngineCompression, ReducesALoudSignalAndPublishesTheGainReduction)
{
    for (int quality : qualityModes)
    {
        auto settings = compressing();
        settings.makeupDb = 0.0;
        auto engine = makeEngine (settings, 48000.0, quality);
        const auto input = testSignal (quality == 2 ? 1500 : 4000);
        const auto out = render (*engine, input);

        const double gainReduction = engine->getGainReductionDb();
        EXPECT_GT (gainReduction, 5.0) << "quality " << quality;
        EXPECT_LT (gainReduction, 100.0) << "quality " << quality;
        // Makeup is 0 dB here, so the output's RMS falling below 0.6 of the input's (about 4.4 dB
        // quieter) comes from gain reduction alone.
        EXPECT_LT (rms (out.left, 1000), 0.6 * rms (input.left, 1000)) << "quality " << quality;
    }
}

TEST (CompressorEngineSmoothing, BypassAndMixGlideOnTheBaseRateSmoothers)
{
    struct Case
    {
        bool toggleBypass;
        double timeConstant;
    };
    // Bypass glides with a 5 ms time constant and mix with 10 ms, both stepped once per 48 kHz
    // sample. That is 240 and 480 samples, so by the end the glide is about 1 - exp(-3000/240) and
    // 1 - exp(-6.25), both above 0.99.
    const Case cases[] { { true, 0.005 }, { false, 0.010 } };

    const auto input = testSignal (3600);
    for (const auto& c : cases)
    {
        auto reference = makeEngine (compressing(), 48000.0, 0);
        auto toggled = makeEngine (compressing(), 48000.0, 0);
        const auto wet = render (*reference, input);

        auto changed = compressing();
        if (c.toggleBypass)
            changed.bypass = true;
        else
            changed.mix = 0.0;

        // expm1 keeps the one-pole coefficient accurate; at 5 ms it is about 1/240.5.
        const double coefficient = -std::expm1 (-1.0 / (48000.0 * c.timeConstant));
        double glide = 0.0; // bypass value, or 1 - mix
        for (size_t n = 0; n < input.left.size(); ++n)
        {
            if (n == 600)
                toggled->applySettings (changed);
            double outL = 0.0, outR = 0.0;
            toggled->processSample (input.left[n], input.right[n], 0.0, 0.0, outL, outR);
            // The glide steps on the very sample at which the settings change, so the smoother
            // advances before that sample's output uses it.
            if (n >= 600)
                glide = (1.0 - glide) * coefficient + glide;

            // The dry path is the raw input delayed 248 samples. The wet path comes from an
            // untouched engine, which is valid because bypass and mix blend after the wet
            // processing and leave its state alone.
            const double dry = n < 248 ? 0.0 : input.left[n - 248];
            const double expected = c.toggleBypass ? wet.left[n] * (1.0 - glide) + dry * glide
                                                   : dry * glide + wet.left[n] * (1.0 - glide);
            ASSERT_NEAR (outL, expected, 1.0e-12) << "sample " << n;
        }
        EXPECT_GT (glide, 0.99);
    }
}

// Quality 1 at 48 kHz oversamples by 4, so one input sample steps each of these smoothers four
// times. Each value should then be to + (from - to)(1 - c)^4. For the threshold, c is about
// 1/2880.5, giving roughly -11.983 dB.
TEST (CompressorEngineSmoothing, FlagsAndSettingsGlideOnTheOversampledSmoothers)
{
    auto engine = makeEngine (EngineSettings {}, 48000.0, 1);
    const int factor = 4;
    const double oversampledRate = 48000.0 * factor;

    EngineSettings changed;
    changed.externalSidechain = true;
    changed.analogNoise = true;
    changed.thresholdDb = 0.0;
    changed.makeupDb = 12.0;
    engine->applySettings (changed);

    double outL = 0.0, outR = 0.0;
    engine->processSample (0.0, 0.0, 0.0, 0.0, outL, outR);

    struct Case
    {
        const vedura::reference::ParameterSmoother& smoother;
        double from, to, timeConstant;
    };
    const auto& s = engine->getSmoothers();
    const Case cases[] {
        { s.externalSidechain, 0.0, 1.0, 0.005 },
        { s.noise, 0.0, 1.0, 0.010 },
        { s.threshold, -12.0, 0.0, 0.015 },
        { s.makeup, 0.0, 12.0, 0.020 },
    };
    for (const auto& c : cases)
    {
        const double coefficient = -std::expm1 (-1.0 / (oversampledRate * c.timeConstant));
        const double expected = c.to + (c.from - c.to) * std::pow (1.0 - coefficient, factor);
        EXPECT_NEAR (c.smoother.value, expected, 1.0e-12 * (1.0 + std::abs (c.to)));
        // The value must not have jumped straight to its target.
        EXPECT_NE (c.smoother.value, c.to);
    }
}

TEST (CompressorEngineState, CopyStateFromContinuesGainReductionAndMagnetisation)
{
    auto settings = compressing();
    settings.autoRelease = true;
    auto outgoing = makeEngine (settings, 48000.0, 1);
    // The incoming engine runs at a different quality. Only the gain computer and transformer
    // states can carry over; its filters and delay lines cannot.
    auto incoming = makeEngine (settings, 48000.0, 0);
    const auto input = testSignal (3000);
    render (*outgoing, input);
    const double gainReduction = outgoing->getGainReductionDb();
    ASSERT_GT (gainReduction, 5.0);

    incoming->applySettings (settings);
    // Reset runs before the copy, so anything copyStateFrom does not transfer stays at its fresh
    // value.
    incoming->reset();
    incoming->copyStateFrom (*outgoing);

    EXPECT_EQ (incoming->getGainReductionDb(), gainReduction);
    EXPECT_EQ (incoming->getGainComputer().vTiming, outgoing->getGainComputer().vTiming);
    EXPECT_EQ (incoming->getGainComputer().vAuto, outgoing->getGainComputer().vAuto);
    EXPECT_TRUE (incoming->getGainComputer().autoMode);
    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto transformer : { &CompressorEngine::getInputTransformer, &CompressorEngine::getOutputTransformer })
        {
            const auto& a = ((*incoming).*transformer) (ch);
            const auto& b = ((*outgoing).*transformer) (ch);
            EXPECT_EQ (a.getCoreState().M, b.getCoreState().M);
            EXPECT_EQ (a.getCoreState().Mirr, b.getCoreState().Mirr);
            EXPECT_EQ (a.getCoreState().lambda, b.getCoreState().lambda);
            EXPECT_EQ (a.getCircuitState().vm, b.getCircuitState().vm);
            EXPECT_EQ (a.getCircuitState().vout, b.getCircuitState().vout);
        }
    }
    // The incoming engine's filters start from silence...
    EXPECT_EQ (incoming->getOversampler().getStage (0, 0).ring[0], 0.0);

    // ...but its gain reduction carries on from the outgoing engine's on the first sample.
    double outL = 0.0, outR = 0.0;
    incoming->processSample (input.left[0], input.right[0], 0.0, 0.0, outL, outR);
    // After one sample the published gain reduction is still within 0.1 dB of the outgoing
    // engine's, so there is no jump back to zero.
    EXPECT_NEAR (incoming->getGainReductionDb(), gainReduction, 0.1);
}

TEST (CompressorEngineState, ResetReturnsToTheFreshlyPreparedBehaviour)
{
    const auto input = testSignal (800);
    auto engine = makeEngine (compressing(), 48000.0, 1);
    const auto first = render (*engine, input);
    // Reset must restore every state to the freshly prepared one while keeping settings and
    // coefficients. The repeated render then matches the first exactly.
    engine->reset();
    EXPECT_EQ (engine->getGainReductionDb(), 0.0);
    expectIdentical (render (*engine, input), first, "after reset");
}

TEST (CompressorEngineState, NonFiniteOutputResetsTheEngine)
{
    // NaNs pushed into one decimator reach that channel's output after the
    // extra wet delay. The channel outputs 0 and the whole engine resets; when
    // the right channel (processed last) trips, the engine then runs exactly like
    // a fresh one, and when the left trips, the right continues from the reset.
    struct Case
    {
        int quality;
        int channel;
    };
    const Case cases[] { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 }, { 2, 1 } };
    constexpr int corruptAt = 400;

    for (const auto& c : cases)
    {
        const int length = c.quality == 2 ? 900 : 1600;
        const auto input = testSignal (length);
        auto engine = makeEngine (compressing(), 48000.0, c.quality);
        // The number of samples between the poisoned decimator and the output: the fixed 248 less
        // the oversampler's own latency.
        const int wetDelay = 248 - engine->getOversampler().getLatency();
        Stereo out { std::vector<double> (length), std::vector<double> (length) };

        for (int n = 0; n < length; ++n)
        {
            if (n == corruptAt)
                vedura::reference::CompressorEngineTestAccess::poisonDecimator (*engine, c.channel);
            engine->processSample (input.left[n], input.right[n], 0.0, 0.0, out.left[n], out.right[n]);
            ASSERT_TRUE (std::isfinite (out.left[n]) && std::isfinite (out.right[n])) << "sample " << n;
        }

        const int resetAt = corruptAt + wetDelay;
        const auto& tripped = c.channel == 0 ? out.left : out.right;
        // The sample before the trip is still live, so the poison is not visible any earlier than
        // predicted.
        EXPECT_NE (tripped[resetAt - 1], 0.0);
        EXPECT_EQ (tripped[resetAt], 0.0) << "quality " << c.quality << " channel " << c.channel;
        // When the left channel trips, the reset happens inside the same call before the right
        // channel is processed. Right then also outputs 0 for that sample.
        if (c.channel == 0)
            EXPECT_EQ (out.right[resetAt], 0.0); // its delay lines were just cleared

        auto reference = makeEngine (compressing(), 48000.0, c.quality);
        Stereo fresh { std::vector<double> (length), std::vector<double> (length) };
        // The reference starts fresh at the sample after the trip. The poisoned engine must match
        // it exactly from there: on both channels after a right trip, and on the left only after a
        // left trip.
        for (int n = resetAt + 1; n < length; ++n)
            reference->processSample (input.left[n], input.right[n], 0.0, 0.0, fresh.left[n], fresh.right[n]);

        for (int n = resetAt + 1; n < length; ++n)
        {
            ASSERT_EQ (out.left[n], fresh.left[n]) << "quality " << c.quality << " sample " << n;
            if (c.channel == 1)
                ASSERT_EQ (out.right[n], fresh.right[n]) << "quality " << c.quality << " sample " << n;
        }
        // After a left trip the right channel's output path holds one extra sample.
        EXPECT_NEAR (rms (out.right, length - 300), rms (fresh.right, length - 300), 0.02 * rms (fresh.right, length - 300));
        // The engine compresses again after its reset.
        EXPECT_GT (engine->getGainReductionDb(), 1.0);
    }
}

TEST (CompressorEngineState, CorruptedStageStateRecoversThroughAReset)
{
    const auto input = testSignal (2500);
    auto engine = makeEngine (compressing(), 48000.0, 0);
    auto undisturbed = makeEngine (compressing(), 48000.0, 0);
    Stereo out { std::vector<double> (2500), std::vector<double> (2500) };
    double refL = 0.0, refR = 0.0;
    for (int n = 0; n < 2500; ++n)
    {
        // A NaN is written straight into the gain computer's timing state halfway through the run.
        // The engine must keep every output finite and bring that state back to a finite value.
        if (n == 500)
            vedura::reference::CompressorEngineTestAccess::gainComputer (*engine).vTiming = notANumber;
        engine->processSample (input.left[n], input.right[n], 0.0, 0.0, out.left[n], out.right[n]);
        undisturbed->processSample (input.left[n], input.right[n], 0.0, 0.0, refL, refR);
        ASSERT_TRUE (std::isfinite (out.left[n]) && std::isfinite (out.right[n])) << "sample " << n;
    }

    EXPECT_TRUE (std::isfinite (engine->getGainComputer().vTiming));
    // By the end, 2000 samples later, gain reduction and the last left sample are back within 0.5
    // dB and 0.01 of an engine that was never disturbed.
    EXPECT_NEAR (engine->getGainReductionDb(), undisturbed->getGainReductionDb(), 0.5);
    EXPECT_NEAR (out.left.back(), refL, 0.01);
}

TEST (CompressorEngineSidechain, ExternalSidechainDrivesTheDetectorOnlyWhenEnabled)
{
    const int length = 3000;
    // The quiet main signal peaks at -40 dBFS, below the -30 dB threshold; the loud sidechain
    // peaks near -1 dBFS. Only an enabled external sidechain can make the detector reduce gain,
    // and with it disabled gain reduction stays exactly 0.
    const auto quiet = testSignal (length, 0.01);
    const auto loud = testSignal (length, 0.9);

    for (bool external : { false, true })
    {
        auto settings = compressing();
        settings.externalSidechain = external;
        auto engine = makeEngine (settings, 48000.0, 0);
        render (*engine, quiet, &loud);
        if (external)
            EXPECT_GT (engine->getGainReductionDb(), 10.0);
        else
            EXPECT_EQ (engine->getGainReductionDb(), 0.0);
    }
}
