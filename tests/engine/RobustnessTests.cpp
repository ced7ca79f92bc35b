/*
 * Runs a quality switch over compressor engines through stretches of random block lengths. Each
 * block gets its own random, partly hostile, settings and one signal kind each for the main input
 * and the side-chain. Every output must stay finite and below 200 in size, and the active engine's
 * gain reduction must stay within 0 to 100 dB. Clean programme then follows in each quality, and
 * the output must still track the input. A second test builds single engines with hostile rates
 * and quality indexes and expects a bounded rate and finite, audible output.
 */
#include "CompressorEngine.h"
#include "QualitySwitch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using vedura::CompressorEngine;
using vedura::EngineSettings;
using SwitchingEngines = vedura::QualitySwitch<CompressorEngine>;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double pi = 3.141592653589793;
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double smallestSubnormal = std::numeric_limits<double>::denorm_min();

    // count only marks the number of feeds; chooseFeed draws from below it, and the switch in next
    // sends both hostileMix and count to the mixed table.
    enum class Feed { noise, loudNoise, nan, positiveInfinity, negativeInfinity, million, subnormal,
                      square20Hz, square20kHz, silence, hostileMix, count };

    /** Random and hostile signals, chosen per block; squares keep their phase. */
    class HostileSource
    {
    public:
        explicit HostileSource (uint64_t seed) : rng (seed) {}

        // Picks uniformly among the eleven real feeds; the choice holds until the next call, so
        // each block carries one kind of signal.
        void chooseFeed() { feed = static_cast<Feed> (pick (static_cast<int> (Feed::count))); }

        double next (long n)
        {
            // Time comes from the absolute sample index, not the position in the block, so the
            // squares keep their phase across block boundaries.
            const double t = static_cast<double> (n) / rate;
            switch (feed)
            {
                case Feed::noise:            return uniform (-1.0, 1.0);
                case Feed::loudNoise:        return uniform (-1000.0, 1000.0);
                case Feed::nan:              return notANumber;
                case Feed::positiveInfinity: return infinity;
                case Feed::negativeInfinity: return -infinity;
                case Feed::million:          return pick (2) == 0 ? 1.0e6 : -1.0e6;
                // Even at the largest multiplier, 2^-1074 times just under 2^30 is about 2^-1044,
                // which is still below the smallest normal double (2^-1022).
                case Feed::subnormal:        return (pick (2) == 0 ? 1.0 : -1.0) * smallestSubnormal * pick (1 << 30);
                case Feed::square20Hz:       return std::sin (2.0 * pi * 20.0 * t) >= 0.0 ? 1.0 : -1.0;
                // At 48 kHz a 20 kHz square has only 2.4 samples per cycle, so the pattern of
                // signs is irregular.
                case Feed::square20kHz:      return std::sin (2.0 * pi * 20000.0 * t) >= 0.0 ? 1.0 : -1.0;
                case Feed::silence:          return 0.0;
                case Feed::hostileMix:
                case Feed::count:            break;
            }
            // Each sample is drawn on its own from these nine values, so the values change at
            // every sample.
            const double hostile[] { notANumber, infinity, -infinity, 1.0e6, -1.0e300, smallestSubnormal, -0.0, 127.9, 1.0 };
            return hostile[pick (9)];
        }

        /** A setting value: usually in (or a little beyond) lo..hi, sometimes hostile. */
        double setting (double lo, double hi)
        {
            // About one setting in eight is replaced by a non-finite, huge or negative-zero value.
            if (pick (8) == 0)
            {
                const double hostile[] { notANumber, infinity, -infinity, 1.0e300, -1.0e300, -0.0 };
                return hostile[pick (6)];
            }
            // The margin reaches 10% beyond each end; for ratio 2..10 the draw lies in 1.2..10.8.
            const double margin = 0.1 * (hi - lo);
            return uniform (lo - margin, hi + margin);
        }

        bool flag (int oneIn) { return pick (oneIn) == 0; }
        // A fresh distribution is built on every call, but all draws share one generator, so the
        // seed fixes the whole sequence.
        int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (rng); }
        double uniform (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (rng); }

    private:
        std::mt19937_64 rng;
        Feed feed = Feed::noise;
    };

    EngineSettings randomSettings (HostileSource& source)
    {
        EngineSettings s;
        s.thresholdDb = source.setting (-40.0, 12.0);
        s.ratio = source.setting (2.0, 10.0);
        s.attackMs = source.setting (0.1, 30.0);
        s.releaseSeconds = source.setting (0.1, 1.2);
        s.makeupDb = source.setting (0.0, 24.0);
        s.mix = source.setting (0.0, 1.0);
        s.sidechainHpfHz = source.setting (0.0, 180.0);
        // The flags are drawn at different odds: auto-release one in two, bypass one in six, noise
        // and external side-chain one in three.
        s.autoRelease = source.flag (2);
        s.bypass = source.flag (6);
        s.analogNoise = source.flag (3);
        s.externalSidechain = source.flag (3);
        return s;
    }

    EngineSettings cleanSettings()
    {
        EngineSettings s;
        s.thresholdDb = -20.0;
        s.releaseSeconds = 0.1;
        return s;
    }

    // Indexed by the absolute sample count, so the sine runs on without a break from one quality
    // stretch to the next.
    double cleanInput (long n) { return 0.5 * std::sin (2.0 * pi * 440.0 * static_cast<double> (n) / rate); }
}

TEST (EngineRobustness, HostileInputsRandomSettingsAndQualitySwitchesKeepEveryOutputFiniteAndTheEngineAlive)
{
    auto engines = std::make_unique<SwitchingEngines>();
    // Starts at quality 0 with a crossfade delay of 512 and a length of 256 samples.
    engines->prepare (EngineSettings {}, rate, 0, 512, 256);
    // Separate seeds keep the side-chain independent of the main input.
    HostileSource input (20261213), sidechain (7);

    // Quality requested per stretch; the 32x mode gets only short stretches.
    struct Stretch { int quality; int samples; };
    // The stretches total 30000 samples.
    const Stretch stretches[] { { 0, 6000 }, { 1, 6000 }, { 2, 2000 }, { 0, 5000 }, { 2, 2000 }, { 1, 5000 }, { 0, 4000 } };

    long n = 0;
    for (const auto& stretch : stretches)
    {
        const long end = n + stretch.samples;
        while (n < end)
        {
            // Blocks are 1 to 700 samples long and are cut at the end of the stretch.
            const long blockEnd = std::min (end, n + 1 + input.pick (700));
            engines->beginBlock (randomSettings (input), stretch.quality);
            input.chooseFeed();
            sidechain.chooseFeed();
            for (; n < blockEnd; ++n)
            {
                // Two draws per sample give the noise feeds different left and right channels; the
                // squares and constants give the same value on both.
                const double inL = input.next (n), inR = input.next (n);
                const double scL = sidechain.next (n), scR = sidechain.next (n);
                double outL, outR;
                engines->processSample (inL, inR, scL, scR, outL, outR);
                ASSERT_TRUE (std::isfinite (outL) && std::isfinite (outR)) << "sample " << n;
                ASSERT_LT (std::abs (outL), 200.0) << "sample " << n;
                ASSERT_LT (std::abs (outR), 200.0) << "sample " << n;
                // Only the active engine is read, including while a crossfade is running.
                const double gainReduction = engines->engine (engines->getActive()).getGainReductionDb();
                ASSERT_TRUE (gainReduction >= 0.0 && gainReduction <= 100.0) << "sample " << n;
            }
        }
    }

    // Then clean programme in every mode: the output follows the input again.
    for (int quality : { 1, 2, 0 })
    {
        // The 2500 samples at quality 2 still leave room for the 769-sample switch to finish
        // before the measured window.
        const int samples = quality == 2 ? 2500 : 6000;
        std::vector<double> in, out;
        for (int i = 0; i < samples; ++i, ++n)
        {
            // One-sample blocks, so a new quality request arrives at every sample.
            engines->beginBlock (cleanSettings(), quality);
            double outL, outR;
            engines->processSample (cleanInput (n), cleanInput (n), 0.0, 0.0, outL, outR);
            ASSERT_TRUE (std::isfinite (outL) && std::isfinite (outR));
            // The reference is the input from 248 samples earlier, the offset at which this test
            // compares the output with the input.
            in.push_back (cleanInput (n - 248));
            out.push_back (outL);
        }
        ASSERT_EQ (engines->getActive(), quality);
        ASSERT_FALSE (engines->isSwitching());

        // Normalised correlation over the last 1000 samples: above 0.95 the output follows the
        // input's shape, and an RMS above 0.01 rules out near silence.
        double inOut = 0.0, inIn = 0.0, outOut = 0.0;
        for (int i = samples - 1000; i < samples; ++i)
        {
            inOut += in[static_cast<size_t> (i)] * out[static_cast<size_t> (i)];
            inIn += in[static_cast<size_t> (i)] * in[static_cast<size_t> (i)];
            outOut += out[static_cast<size_t> (i)] * out[static_cast<size_t> (i)];
        }
        EXPECT_GT (std::sqrt (outOut / 1000.0), 0.01) << "quality " << quality;
        EXPECT_GT (inOut / std::sqrt (inIn * outOut), 0.95) << "quality " << quality;
    }
}

TEST (EngineRobustness, HostileRatesAndQualityIndexesStillGiveFiniteOutput)
{
    struct Case { double rate; int quality; };
    // Covers NaN, zero, negative, infinite and enormous rates, and the extreme int quality
    // indexes.
    const Case cases[] { { notANumber, 1 }, { 0.0, 0 }, { -48000.0, 1 }, { infinity, INT_MIN }, { -infinity, 1 },
                         { 1.0e12, 0 }, { 44100.0, INT_MAX } };

    for (const auto& c : cases)
    {
        auto engine = std::make_unique<CompressorEngine>();
        engine->applySettings (cleanSettings());
        engine->prepare (c.rate, c.quality);
        EXPECT_GE (engine->getSampleRate(), 8000.0);
        EXPECT_LE (engine->getSampleRate(), 768000.0);

        double last = 0.0;
        for (long n = 0; n < 600; ++n)
        {
            double outL, outR;
            // The left input peaks at 2, four times the clean level; the right input is the clean
            // sine inverted.
            engine->processSample (4.0 * cleanInput (n), -cleanInput (n), 0.0, 0.0, outL, outR);
            ASSERT_TRUE (std::isfinite (outL) && std::isfinite (outR)) << "rate " << c.rate << " sample " << n;
            last = std::max (last, std::abs (outL));
        }
        // The largest left output must exceed 0.01, so an engine that stays silent fails.
        EXPECT_GT (last, 0.01) << "rate " << c.rate;
    }
}
