// The quality switch as an engine template, driven with a stub engine whose
// output names the engine, so the crossfade timeline can be read off directly.
#include "QualitySwitch.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace
{
    /** Outputs a constant per engine (quality + 1 on the left, its negative on
        the right) and records what the switch asked of it. */
    struct StubEngine
    {
        int quality = -1;
        int resets = 0;
        int samples = 0;
        int copiedFrom = -1;
        vedura::EngineSettings settings;

        void applySettings (const vedura::EngineSettings& s) noexcept { settings = s; }
        void prepare (double, int qualityIndex) noexcept { quality = qualityIndex; }
        void reset() noexcept { ++resets; }
        void copyStateFrom (const StubEngine& source) noexcept { copiedFrom = source.quality; }
        void processSample (double, double, double, double, double& outL, double& outR) noexcept
        {
            ++samples;
            outL = quality + 1.0;
            outR = -(quality + 1.0);
        }
        double getGainReductionDb() const noexcept { return 10.0 * quality; }
    };

    using Switch = vedura::QualitySwitch<StubEngine>;
    constexpr int delay = 5;
    constexpr int length = 4;

    struct Fixture
    {
        std::unique_ptr<Switch> engines = std::make_unique<Switch>();
        vedura::EngineSettings settings;

        explicit Fixture (int quality) { engines->prepare (settings, 48000.0, quality, delay, length); }

        /** One block of n samples at this quality; returns the left outputs. */
        std::vector<double> block (int quality, int n)
        {
            engines->beginBlock (settings, quality);
            std::vector<double> left;
            for (int i = 0; i < n; ++i)
            {
                double l, r;
                engines->processSample (0.0, 0.0, 0.0, 0.0, l, r);
                EXPECT_EQ (r, -l);
                left.push_back (l);
            }
            return left;
        }
    };
}

TEST (QualitySwitchTimeline, OutgoingForTheDelayThenALinearRampThenTheIncomingAlone)
{
    Fixture f (1);
    const auto out = f.block (2, delay + length + 3);

    // Engine 1 gives 2, engine 2 gives 3: sample n of the switch is 2 + (n - delay) / length, clamped to 0..1.
    for (int n = 0; n < static_cast<int> (out.size()); ++n)
    {
        const double t = n <= delay ? 0.0 : (n >= delay + length ? 1.0 : static_cast<double> (n - delay) / length);
        EXPECT_DOUBLE_EQ (out[n], 2.0 + t) << "sample " << n;
    }
    EXPECT_FALSE (f.engines->isSwitching());
    EXPECT_EQ (f.engines->getActive(), 2);
    EXPECT_EQ (f.engines->getGainReductionDb(), 20.0);

    // The incoming engine was reset and seeded from the outgoing one, and both ran
    // for the whole switch (delay + length + 1 samples); afterwards only the new one.
    EXPECT_EQ (f.engines->engine (2).copiedFrom, 1);
    EXPECT_EQ (f.engines->engine (2).resets, 1);
    EXPECT_EQ (f.engines->engine (1).samples, delay + length + 1);
    EXPECT_EQ (f.engines->engine (2).samples, static_cast<int> (out.size()));
    EXPECT_EQ (f.engines->engine (0).samples, 0);
}

TEST (QualitySwitchTimeline, ASwitchEndsInsideABlockAndContinuesAcrossBlocks)
{
    Fixture f (0);
    std::vector<double> out;
    for (int n : { 2, 1, 3, 7 })
    {
        const auto part = f.block (1, n);
        out.insert (out.end(), part.begin(), part.end());
    }
    Fixture whole (0);
    EXPECT_EQ (out, whole.block (1, 13));
}

TEST (QualitySwitchTimeline, ARequestDuringASwitchWaitsForItsEndThenStartsAtTheNextBlock)
{
    Fixture f (0);
    f.block (1, 3); // switch 0 -> 1 under way
    EXPECT_TRUE (f.engines->isSwitching());

    // Asking for 2 now changes nothing: the running switch still fades to 1.
    const auto during = f.block (2, delay + length + 1 - 3);
    EXPECT_EQ (during.back(), 2.0);
    EXPECT_EQ (f.engines->getActive(), 1);
    EXPECT_FALSE (f.engines->isSwitching());
    EXPECT_EQ (f.engines->engine (2).samples, 0);

    // The waiting request starts at the next block boundary, from engine 1.
    const auto after = f.block (2, delay + length + 1);
    EXPECT_EQ (f.engines->engine (2).copiedFrom, 1);
    EXPECT_EQ (after.front(), 2.0);
    EXPECT_EQ (after.back(), 3.0);
    EXPECT_EQ (f.engines->getActive(), 2);
}

TEST (QualitySwitchTimeline, ResetAbandonsASwitchAndKeepsTheActiveEngine)
{
    Fixture f (2);
    f.block (0, 4);
    ASSERT_TRUE (f.engines->isSwitching());
    f.engines->reset();
    EXPECT_FALSE (f.engines->isSwitching());
    EXPECT_EQ (f.engines->getActive(), 2);
    EXPECT_EQ (f.block (2, 3), (std::vector<double> { 3.0, 3.0, 3.0 }));
}

TEST (QualitySwitchTimeline, QualitiesOutsideTheRangeNameTheNearestEngine)
{
    Fixture f (7);
    EXPECT_EQ (f.engines->getActive(), 2);
    f.block (-3, delay + length + 1);
    EXPECT_EQ (f.engines->getActive(), 0);
    EXPECT_EQ (f.engines->engine (0).copiedFrom, 2);
}

TEST (QualitySwitchTimeline, CrossfadeTimesFollowTheRateWithTheirFloors)
{
    EXPECT_EQ (Switch::crossfadeDelayFor (4000.0), 512);
    EXPECT_EQ (Switch::crossfadeLengthFor (4000.0), 256);
    EXPECT_EQ (Switch::crossfadeDelayFor (96000.0), 4800);
    EXPECT_EQ (Switch::crossfadeLengthFor (96000.0), 3840);
    EXPECT_EQ (Switch::crossfadeDelayFor (std::numeric_limits<double>::quiet_NaN()), 512);
}
