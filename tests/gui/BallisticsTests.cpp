// The needle spring and the level/peak meter steps, driven tick by tick with
// no clock: each test feeds a reading and a dt and looks at the state.
#include <gtest/gtest.h>

#include "Ballistics.h"

#include <cmath>
#include <limits>

namespace
{
namespace bal = vedura::ballistics;

// One 60 Hz frame, in seconds for the step functions and in milliseconds for the clock that
// advanceMeter reads, so that dt and now advance together.
constexpr float tick = 1.0f / 60.0f;
constexpr double tickMs = 1000.0 / 60.0;

TEST (NeedleBallistics, ReadingsAreSanitisedBeforeTheSpringSeesThem)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    // needleTarget turns every non-finite or negative reading into 0 and clamps anything above 20
    // to 20, so that 35 and 1e9 both give 20; 12.5 passes unchanged.
    const struct { float reported, target; } cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { inf, 0.0f },
        { -inf, 0.0f },
        { -3.0f, 0.0f },
        { 0.0f, 0.0f },
        { 12.5f, 12.5f },
        { 20.0f, 20.0f },
        { 35.0f, 20.0f },
        { 1.0e9f, 20.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bal::needleTarget (c.reported), c.target) << c.reported;
}

TEST (NeedleBallistics, SteadyTenDecibelsSettlesWithinTwoTenthsAfterTenTicksAndBarelyOvershoots)
{
    bal::Needle needle;
    float highest = 0.0f;

    // 240 ticks is 4 s. Tick 10 (about 0.17 s) must already be within 0.2 dB, and the highest
    // point must stay between 10 and 10.1.
    for (int t = 1; t <= 240; ++t)
    {
        needle = bal::stepNeedle (needle, 10.0f, tick);
        highest = std::max (highest, needle.positionDb);

        if (t == 10) // about 0.17 s
        {
            EXPECT_NEAR (needle.positionDb, 10.0f, 0.2f);
        }
    }

    EXPECT_LE (highest, 10.1f);
    EXPECT_GT (highest, 10.0f); // damping ratio 0.82: a small overshoot
    EXPECT_NEAR (needle.positionDb, 10.0f, 1.0e-3f);
}

// 35 dB becomes a target of 20, so the needle must reach exactly 20 within 30 ticks (0.5 s) and
// never pass it. The exact == test depends on the end stop setting the position to 20.
TEST (NeedleBallistics, ThirtyFiveDecibelsPinsTheNeedleAtTwenty)
{
    bal::Needle needle;
    int ticksToPin = 0;

    for (int t = 1; t <= 180; ++t)
    {
        needle = bal::stepNeedle (needle, 35.0f, tick);
        ASSERT_LE (needle.positionDb, 20.0f);

        // This records the first tick that sits at 20. Every later tick must stay there.
        if (ticksToPin == 0 && needle.positionDb == 20.0f)
        {
            ticksToPin = t;
        }
        else if (ticksToPin != 0)
        {
            ASSERT_EQ (needle.positionDb, 20.0f) << "left the end stop at tick " << t;
        }
    }

    EXPECT_GT (ticksToPin, 0);
    EXPECT_LT (ticksToPin, 30);
}

// NaN and infinity both give a target of 0. From 10 dB at rest, the position may never rise from
// one tick to the next and must be below 0.05 after 60 ticks (1 s).
TEST (NeedleBallistics, NonFiniteReadingsReturnTheNeedleTowardsZero)
{
    for (float reading : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        bal::Needle needle { 10.0f, 0.0f };
        float previous = needle.positionDb;

        for (int t = 0; t < 60; ++t)
        {
            needle = bal::stepNeedle (needle, reading, tick);
            ASSERT_TRUE (std::isfinite (needle.positionDb) && std::isfinite (needle.velocityDbPerSecond));
            ASSERT_LE (needle.positionDb, previous);
            previous = needle.positionDb;
        }

        EXPECT_LT (needle.positionDb, 0.05f) << reading;
    }
}

TEST (NeedleBallistics, EndStopsCutThePositionButNotTheVelocity)
{
    // Released from 20 towards 0: the needle undershoots, the clamp holds it
    // at 0 while the spring's velocity keeps its (negative) value.
    bal::Needle needle { 20.0f, 0.0f };
    bool clampedWhileMoving = false;

    for (int t = 0; t < 60; ++t)
    {
        needle = bal::stepNeedle (needle, 0.0f, tick);
        ASSERT_GE (needle.positionDb, 0.0f);
        // The flag is set only by a tick where the position is exactly 0 while the velocity is
        // still negative.
        clampedWhileMoving |= (needle.positionDb == 0.0f && needle.velocityDbPerSecond < 0.0f);
    }

    EXPECT_TRUE (clampedWhileMoving);
}

TEST (LevelMeterBallistics, JumpShowsAtOnceThenLevelFallsAtEighteenAndPeakHoldsThenFallsAtTwelve)
{
    double now = 10000.0;
    bal::LevelMeter meter;

    // Thirty ticks at -60 settle the default meter at -60, so the jump starts from a known level.
    for (int t = 0; t < 30; ++t, now += tickMs)
        meter = bal::advanceMeter (meter, -60.0f, tick, now);
    ASSERT_EQ (meter.levelDb, -60.0f);

    // A rise shows at once in both the level and the peak.
    meter = bal::advanceMeter (meter, -6.0f, tick, now);
    EXPECT_EQ (meter.levelDb, -6.0f);
    EXPECT_EQ (meter.peakDb, -6.0f);
    const double jumpMs = now;

    // Back to -60: one second later the level has fallen 18 dB and the peak
    // is still held; 2.2 s after the jump the peak has fallen 12 dB.
    double previousLevel = meter.levelDb;
    // 132 ticks is 2.2 s. The level must fall exactly 18 dB/s × 1/60 s = 0.3 dB per tick. The peak
    // must not move while now is within 1200 ms of the jump.
    for (int t = 1; t <= 132; ++t)
    {
        now += tickMs;
        meter = bal::advanceMeter (meter, -60.0f, tick, now);

        ASSERT_NEAR (previousLevel - meter.levelDb, 18.0f * tick, 1.0e-4f);
        previousLevel = meter.levelDb;

        if (now <= jumpMs + 1200.0)
        {
            ASSERT_EQ (meter.peakDb, -6.0f) << "peak moved during its hold, tick " << t;
        }
    }

    // -6 - 18 × 132/60 = -45.6 dB, still above the -60 input, so the fall has not yet reached it.
    EXPECT_NEAR (meter.levelDb, -6.0f - 18.0f * 132 * tick, 1.0e-3f);
    const double fallingForSeconds = (now - (jumpMs + 1200.0)) / 1000.0;
    // 132 ticks of 1000/60 ms end 2200 ms after the jump, so the peak has fallen for about 1 s to
    // about -18 dB. One tick's fall (0.2 dB) is allowed because the hold can end partway through a
    // tick.
    EXPECT_NEAR (meter.peakDb, -6.0f - 12.0f * fallingForSeconds, 12.0f * tick + 1.0e-3f);

    // Both come to rest at the input, never below it.
    for (int t = 0; t < 600; ++t, now += tickMs)
        meter = bal::advanceMeter (meter, -60.0f, tick, now);
    EXPECT_EQ (meter.levelDb, -60.0f);
    EXPECT_EQ (meter.peakDb, -60.0f);
}

TEST (LevelMeterBallistics, PeakHoldRestartsAtTheLastTickThatReachedIt)
{
    double now = 0.0;
    bal::LevelMeter meter;
    meter = bal::advanceMeter (meter, -6.0f, tick, now);
    now += 1000.0;
    // A second reach of the same peak, 1000 ms later, restarts the 1.2 s hold from that tick: 1199
    // ms after it the peak is held, and 1201 ms after it the peak has dropped one tick's 12/60 =
    // 0.2 dB, to -6.2.
    meter = bal::advanceMeter (meter, -6.0f, tick, now); // reached again: hold restarts here
    const double lastReachMs = now;

    now = lastReachMs + 1199.0;
    meter = bal::advanceMeter (meter, -40.0f, tick, now);
    EXPECT_EQ (meter.peakDb, -6.0f);

    now = lastReachMs + 1201.0;
    meter = bal::advanceMeter (meter, -40.0f, tick, now);
    EXPECT_FLOAT_EQ (meter.peakDb, -6.0f - 12.0f * tick);
}

TEST (LevelMeterBallistics, InputsAreLimitedToMinusHundredAndPlusTwentyFour)
{
    // Inputs are clamped to -100..+24. Every non-finite value, +infinity included, shows as -100.
    // From a default meter, one tick shows the clamped value in both level and peak.
    const struct { float input, shown; } cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), -100.0f },
        { -std::numeric_limits<float>::infinity(), -100.0f },
        { std::numeric_limits<float>::infinity(), -100.0f },
        { -120.0f, -100.0f },
        { 30.0f, 24.0f },
        { -3.5f, -3.5f },
    };
    for (const auto& c : cases)
    {
        const auto meter = bal::advanceMeter ({}, c.input, tick, 0.0);
        EXPECT_EQ (meter.levelDb, c.shown) << c.input;
        EXPECT_EQ (meter.peakDb, c.shown) << c.input;
    }
}

TEST (TickClock, StepsAreLimitedToOneToFiftyMilliseconds)
{
    // tickSeconds returns the elapsed time clamped to 1..50 ms: 0 and 0.2 ms give 1 ms, 16 ms
    // passes unchanged, and 2000 ms gives 50 ms.
    const struct { double elapsedMs; float dt; } cases[] = {
        { 0.0, 0.001f }, { 0.2, 0.001f }, { 16.0, 0.016f }, { 50.0, 0.05f }, { 2000.0, 0.05f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (bal::tickSeconds (5000.0 + c.elapsedMs, 5000.0), c.dt) << c.elapsedMs;
}

TEST (TickClock, AfterATwoSecondStallTheMetersAdvanceOnlyFiftyMilliseconds)
{
    // 3000 - 1000 = 2000 ms clamps to dt = 0.05 s. In that single step the needle moves exactly as
    // in a 50 ms step, which is less than halfway to 10 dB.
    const float dt = bal::tickSeconds (3000.0, 1000.0);

    const auto needle = bal::stepNeedle ({}, 10.0f, dt);
    const auto needleAfter50ms = bal::stepNeedle ({}, 10.0f, 0.05f);
    EXPECT_EQ (needle.positionDb, needleAfter50ms.positionDb);
    EXPECT_LT (needle.positionDb, 5.0f);

    // With the meter's time field at 0 and now at 3000 ms, the 1.2 s hold is over, so the peak
    // falls 12 × 0.05 = 0.6 dB and the level falls 18 × 0.05 = 0.9 dB.
    bal::LevelMeter meter { -6.0f, -6.0f, 0.0 };
    meter = bal::advanceMeter (meter, -60.0f, dt, 3000.0);
    EXPECT_FLOAT_EQ (meter.levelDb, -6.0f - 18.0f * 0.05f);
    EXPECT_FLOAT_EQ (meter.peakDb, -6.0f - 12.0f * 0.05f);
}
} // namespace
