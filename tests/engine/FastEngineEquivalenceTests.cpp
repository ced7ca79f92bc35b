// The fast engine against the reference: long scenarios in all three modes,
// every one within fastEngineTolerance of the reference's output.
#include "CompressorEngine.h"
#include "EngineTestAccess.h"
#include "EngineTolerance.h"
#include "GoldenScenarios.h"
#include "ProgrammeSignal.h"
#include "QualitySwitch.h"
#include "reference/CompressorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

using vedura::EngineSettings;
using vedura::QualitySwitch;
using vedura::golden::fastEngineTolerance;
using vedura::golden::ProgrammeSignal;

namespace
{
    // Values the bursts write into the inputs to test that the engines survive them.
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    // A quality index that takes effect at the first block starting at or after atSeconds.
    struct QualityChange
    {
        double atSeconds;
        int quality;
    };

    /** One long run: programme material through the three engines the way the
        processor drives them, with settings, switches and resets applied at the
        start of blocks of `block` samples. */
    struct Case
    {
        const char* name;
        double rate;
        int quality;
        double seconds;
        // Settings, switches and resets land only on these boundaries; the last block may be
        // shorter.
        int block = 512;
        EngineSettings settings {};
        double inputGain = 1.0;
        bool bursts = false;              // NaN, infinity and huge values now and then
        bool automateEverything = false;  // every parameter moves every block
        std::vector<QualityChange> switches {};
        // Period of the toggle in seconds; the side-chain is on during odd periods, and 0 leaves
        // the setting as given.
        double sidechainToggleSeconds = 0.0; // external side-chain on and off, kick pattern on the bus
        // Same scheme for bypass: on during odd periods of this length.
        double bypassToggleSeconds = 0.0;
        // Negative means no reset.
        double resetAtSeconds = -1.0;
    };

    // The shared golden settings, with only makeup varied; the saturation cases raise it to 24 dB.
    EngineSettings compressing (double makeupDb = 4.0) { return vedura::golden::makeSettings (-24.0, 4.0, 3.0, 0.3, makeupDb); }

    EngineSettings withFlags (EngineSettings s, bool autoRelease, bool noise)
    {
        s.autoRelease = autoRelease;
        s.analogNoise = noise;
        return s;
    }

    /** Every parameter in motion: a different setting in every block. */
    EngineSettings automated (int blockIndex)
    {
        static constexpr double ratios[] { 2.0, 4.0, 10.0 };
        static constexpr double attacks[] { 0.1, 0.3, 1.0, 3.0, 10.0, 30.0 };
        static constexpr double releases[] { 0.1, 0.3, 0.6, 1.2 };
        static constexpr double highPasses[] { 0.0, 30.0, 60.0, 90.0, 120.0, 180.0 };
        // The divisors 5, 7, 11, 13, 17, 19, 23 and 41 make each parameter change on its own
        // schedule, so the combinations keep shifting across blocks.
        const int b = blockIndex;
        EngineSettings s;
        // Sweeps the threshold between -40 and +12 dB.
        s.thresholdDb = -40.0 + 52.0 * (0.5 + 0.5 * std::sin (b * 0.05));
        s.ratio = ratios[(b / 7) % 3];
        s.attackMs = attacks[(b / 5) % 6];
        s.releaseSeconds = releases[(b / 11) % 4];
        s.makeupDb = 12.0 + 12.0 * std::sin (b * 0.031);
        s.mix = 0.5 + 0.5 * std::cos (b * 0.023);
        s.sidechainHpfHz = highPasses[(b / 13) % 6];
        s.autoRelease = (b / 17) % 2 == 1;
        s.analogNoise = (b / 19) % 2 == 1;
        s.externalSidechain = (b / 23) % 2 == 1;
        // Bypass is on for one 41-block span in every four.
        s.bypass = (b / 41) % 4 == 3;
        return s;
    }

    // Templated on the engine so the reference and the fast engine get identical input streams and
    // block events from the same Case.
    template <typename Engine>
    std::vector<double> render (const Case& c)
    {
        auto engines = std::make_unique<QualitySwitch<Engine>>();
        // The first block's settings are passed to prepare as well, so an automated run starts
        // from automated (0).
        engines->prepare (c.automateEverything ? automated (0) : c.settings, c.rate, c.quality);

        // Deterministic generators: programme feeds the main input, kicks the external side-chain,
        // whether or not that is enabled.
        ProgrammeSignal programme (c.rate, 0.5);
        ProgrammeSignal kicks (c.rate, 0.37, 1.3);
        const auto length = static_cast<int> (c.seconds * c.rate);
        const auto samplesOf = [&c] (double seconds) { return static_cast<int> (seconds * c.rate); };

        std::vector<double> output;
        // Interleaved frames: index 2k holds the left output and 2k + 1 the right.
        output.reserve (static_cast<size_t> (length) * 2);
        int quality = c.quality;
        size_t nextSwitch = 0;

        for (int start = 0, blockIndex = 0; start < length; start += c.block, ++blockIndex)
        {
            EngineSettings settings = c.automateEverything ? automated (blockIndex) : c.settings;
            if (c.sidechainToggleSeconds > 0.0)
                settings.externalSidechain = (start / samplesOf (c.sidechainToggleSeconds)) % 2 == 1;
            if (c.bypassToggleSeconds > 0.0)
                settings.bypass = (start / samplesOf (c.bypassToggleSeconds)) % 2 == 1;
            // At most one switch per block: if two switch times fall within one block, the second
            // waits for the next block.
            if (nextSwitch < c.switches.size() && start >= samplesOf (c.switches[nextSwitch].atSeconds))
                quality = c.switches[nextSwitch++].quality;
            // Resets at the block containing the requested time: 0.6 s at 48 kHz is 28800, rounded
            // down to a multiple of 512 is 28672.
            if (c.resetAtSeconds >= 0.0 && start == samplesOf (c.resetAtSeconds) / c.block * c.block)
                engines->reset();

            // Settings and quality go in before the block's first sample, as the processor would
            // apply them.
            engines->beginBlock (settings, quality);
            for (int n = start; n < std::min (start + c.block, length); ++n)
            {
                double inL, inR, scL = 0.0, scR = 0.0;
                programme.next (inL, inR);
                kicks.next (scL, scR);
                inL *= c.inputGain;
                inR *= c.inputGain;
                // Samples 3000 to 3039 of every 6000, 40 samples per burst.
                if (c.bursts && n % 6000 >= 3000 && n % 6000 < 3040)
                {
                    static constexpr double hostile[] { notANumber, infinity, -infinity, 1.0e6, -1.0e300 };
                    // Different strides put the left input and the right side-chain through the
                    // hostile values out of step with each other.
                    inL = hostile[(n / 7) % 5];
                    scR = hostile[(n / 3) % 5];
                }
                double outL, outR;
                engines->processSample (inL, inR, scL, scR, outL, outR);
                output.push_back (outL);
                output.push_back (outR);
            }
        }
        return output;
    }

    // Lets gtest print a failing parameter by its name instead of its bytes.
    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    class FastEngineEquivalence : public ::testing::TestWithParam<Case>
    {
    };
}

TEST_P (FastEngineEquivalence, StaysWithinTheToleranceOfTheReference)
{
    const auto& c = GetParam();
    const auto expected = render<vedura::reference::CompressorEngine> (c);
    const auto actual = render<vedura::CompressorEngine> (c);
    // Both renders come from the same Case, so a size mismatch means the frame count differs.
    ASSERT_EQ (actual.size(), expected.size());

    double worst = 0.0, loudest = 0.0;
    size_t worstIndex = 0;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        // The fast engine's output must stay finite even through the bursts; the reference's is
        // only compared.
        ASSERT_TRUE (std::isfinite (actual[i])) << "frame " << i / 2;
        const double difference = std::abs (actual[i] - expected[i]);
        loudest = std::max (loudest, std::abs (expected[i]));
        if (difference > worst)
        {
            worst = difference;
            worstIndex = i;
        }
    }
    // The margin, for the record: --gtest_output=xml lists it per scenario.
    std::ostringstream margin;
    margin << worst;
    RecordProperty ("worst_difference", margin.str());
    // worstIndex / 2 is the frame and its parity the channel, matching the interleaving in render.
    EXPECT_LE (worst, fastEngineTolerance) << "frame " << worstIndex / 2 << (worstIndex % 2 == 0 ? " left" : " right");
    // Keeps a scenario that renders near silence from passing the tolerance trivially.
    EXPECT_GT (loudest, 0.1) << "the scenario produced no output worth comparing";
}

// Test names come from Case::name, so each must be a valid gtest name: letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P (
    LongScenarios, FastEngineEquivalence,
    ::testing::Values (
        Case { .name = "studio_44k1_programme", .rate = 44100.0, .quality = 0, .seconds = 4.0, .settings = compressing() },
        Case { .name = "master_48k_programme", .rate = 48000.0, .quality = 1, .seconds = 4.0,
               .settings = withFlags (compressing(), true, false) },
        Case { .name = "render_48k_programme", .rate = 48000.0, .quality = 2, .seconds = 0.25, .settings = compressing() },
        Case { .name = "studio_96k_programme", .rate = 96000.0, .quality = 0, .seconds = 2.0, .block = 1024, .settings = compressing() },
        Case { .name = "master_96k_programme", .rate = 96000.0, .quality = 1, .seconds = 1.5, .block = 1024, .settings = compressing() },
        Case { .name = "render_96k_programme", .rate = 96000.0, .quality = 2, .seconds = 0.12, .block = 1024, .settings = compressing() },
        Case { .name = "master_saturation_12dB_over_24dB_makeup", .rate = 48000.0, .quality = 1, .seconds = 1.0,
               .settings = compressing (24.0), .inputGain = 4.0 },
        Case { .name = "render_saturation_12dB_over_24dB_makeup", .rate = 44100.0, .quality = 2, .seconds = 0.15,
               .settings = compressing (24.0), .inputGain = 4.0 },
        Case { .name = "master_nan_and_infinity_bursts", .rate = 48000.0, .quality = 1, .seconds = 1.0, .block = 480,
               .settings = compressing(), .bursts = true },
        Case { .name = "studio_every_parameter_automated", .rate = 48000.0, .quality = 0, .seconds = 1.5, .block = 32,
               .automateEverything = true },
        Case { .name = "master_every_parameter_automated", .rate = 44100.0, .quality = 1, .seconds = 1.0, .block = 32,
               .automateEverything = true },
        Case { .name = "render_every_parameter_automated", .rate = 48000.0, .quality = 2, .seconds = 0.1, .block = 32,
               .automateEverything = true },
        Case { .name = "quality_switches_both_ways", .rate = 48000.0, .quality = 1, .seconds = 1.2, .settings = compressing(),
               .switches = { { 0.2, 2 }, { 0.4, 0 }, { 0.7, 1 }, { 0.95, 0 } } },
        Case { .name = "external_sidechain_on_and_off", .rate = 48000.0, .quality = 1, .seconds = 2.0, .settings = compressing(),
               .sidechainToggleSeconds = 0.25 },
        Case { .name = "analogue_noise_on", .rate = 48000.0, .quality = 1, .seconds = 1.0,
               .settings = withFlags (compressing(), false, true) },
        Case { .name = "reset_mid_stream", .rate = 48000.0, .quality = 0, .seconds = 1.5, .settings = compressing(),
               .resetAtSeconds = 0.6 },
        Case { .name = "host_bypass_on_and_off", .rate = 96000.0, .quality = 1, .seconds = 1.0, .settings = compressing(),
               .bypassToggleSeconds = 0.3 }),
    [] (const auto& info) { return std::string (info.param.name); });

/** With settings held, the block size does not change a single output sample. */
TEST (FastEngineBlocks, BlockSizesOf1_7_512And4096GiveIdenticalOutput)
{
    for (int quality : { 0, 1, 2 })
    {
        const double rate = 48000.0;
        // Quality 2 runs 6000 samples instead of 24000.
        const int length = quality == 2 ? 6000 : 24000;
        ProgrammeSignal programme (rate, 0.5);
        ProgrammeSignal kicks (rate, 0.37, 1.3);
        std::vector<double> inL (length), inR (length), scL (length), scR (length);
        for (int n = 0; n < length; ++n)
        {
            programme.next (inL[(size_t) n], inR[(size_t) n]);
            kicks.next (scL[(size_t) n], scR[(size_t) n]);
        }

        // Noise is on, so the noise sequence must not depend on the block size either.
        EngineSettings settings = withFlags (compressing (6.0), false, true);
        settings.externalSidechain = true;
        settings.mix = 0.8;

        std::vector<std::vector<double>> outputs;
        // 7 and 4096 do not divide 24000 or 6000, so those runs end with a short block.
        for (int block : { 1, 7, 512, 4096 })
        {
            auto engine = std::make_unique<vedura::CompressorEngine>();
            engine->applySettings (settings);
            // Settings are applied before prepare and again before every block, as the processor
            // does, so the only difference between runs is the block size.
            engine->prepare (rate, quality);
            std::vector<double> outL (length), outR (length);
            for (int start = 0; start < length; start += block)
            {
                engine->applySettings (settings);
                const int count = std::min (block, length - start);
                engine->processBlock (inL.data() + start, inR.data() + start, scL.data() + start, scR.data() + start,
                                      outL.data() + start, outR.data() + start, count);
            }
            // Right is appended after left, so one vector covers both channels; indices from
            // length on are the right channel.
            outL.insert (outL.end(), outR.begin(), outR.end());
            outputs.push_back (outL);
        }

        // Every block size is compared bit for bit against block size 1.
        for (size_t i = 1; i < outputs.size(); ++i)
            for (size_t n = 0; n < outputs[0].size(); ++n)
                ASSERT_EQ (outputs[i][n], outputs[0][n]) << "quality " << quality << ", block size #" << i << ", sample " << n;
    }
}

/** A non-finite output sample resets the engine: the fast engine recovers
    exactly as the reference does, whichever channel trips (the reference's
    decimator is poisoned, the fast engine's wet delay at the entry read at the
    same output sample). Studio and Master, whose wet delay is not empty. */
TEST (FastEngineRecovery, NonFiniteOutputResetsLikeTheReference)
{
    // Local to this test and separate from the scenario Case above: a quality and the channel to
    // poison.
    struct Case
    {
        int quality;
        int channel;
    };
    constexpr double rate = 48000.0;
    constexpr int length = 2400;
    constexpr int tripAt = 900;
    for (const Case c : { Case { 0, 0 }, Case { 0, 1 }, Case { 1, 0 }, Case { 1, 1 } })
    {
        auto fast = std::make_unique<vedura::CompressorEngine>();
        auto reference = std::make_unique<vedura::reference::CompressorEngine>();
        fast->applySettings (compressing());
        fast->prepare (rate, c.quality);
        reference->applySettings (compressing());
        reference->prepare (rate, c.quality);
        // The part of the engine's latency that lies after the oversampler, where the fast engine
        // delays its wet signal.
        const int wetDelay = vedura::CompressorEngine::latencySamples - fast->getOversampler().getLatency();

        ProgrammeSignal programme (rate, 0.5);
        double worst = 0.0;
        for (int n = 0; n < length; ++n)
        {
            // The reference is poisoned wetDelay samples earlier, so its non-finite value reaches
            // the output at tripAt, the same sample at which the fast engine's poisoned read
            // lands.
            if (n == tripAt - wetDelay)
                vedura::reference::CompressorEngineTestAccess::poisonDecimator (*reference, c.channel);
            // The fast engine defers its last output step by a sample, so it reads
            // its wet delay one sample short of wetDelay.
            if (n == tripAt)
                vedura::CompressorEngineTestAccess::poisonNextWetRead (*fast, c.channel, wetDelay - 1);

            double inL, inR, fastOut[2], referenceOut[2];
            programme.next (inL, inR);
            fast->processSample (inL, inR, 0.0, 0.0, fastOut[0], fastOut[1]);
            reference->processSample (inL, inR, 0.0, 0.0, referenceOut[0], referenceOut[1]);
            // A zero at tripAt shows the reference turned the non-finite sample into silence and
            // reset.
            if (n == tripAt)
                ASSERT_EQ (referenceOut[c.channel], 0.0) << "the reference did not trip";
            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_TRUE (std::isfinite (fastOut[ch])) << "sample " << n;
                // The worst difference covers the trip and the recovery after it, on both
                // channels.
                worst = std::max (worst, std::abs (fastOut[ch] - referenceOut[ch]));
            }
        }
        EXPECT_LE (worst, fastEngineTolerance) << "quality " << c.quality << " channel " << c.channel;
    }
}
