/*
 * Checks the reference gain computer's control law, resistor tables and timing-capacitor
 * behaviour, then runs one behaviour suite over both the reference and the fast computer. The
 * reference tests call process and then read its public state (lawGain, thresholdScale, vTiming,
 * vAuto, autoMode) directly. A bisection helper models the timing network's charge balance on its
 * own, so the simulated steady state is checked against an independent solution. FastComputer
 * wraps the fast computer's setSettings-then-process pair in the reference's single call, so one
 * typed suite drives both.
 */
#include "GainComputer.h"
#include "reference/GainComputer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using vedura::reference::GainComputer;

namespace
{
    constexpr double rate = 96000.0;
    constexpr double thresholdVolts = 8.68534 * 0.251188643150958; // -12 dB
    constexpr double Vt = 0.05298392679219673;

    // Returns by value. The auto-release test below also copies whole computers to branch from one
    // charged state.
    GainComputer preparedComputer()
    {
        GainComputer computer;
        computer.prepare (rate);
        return computer;
    }

    /** Steady state of the timing network with manual release, found by bisection
        on the balance of charging and discharging currents:
        (min (H(y), 12) - y) / rAttack = y / rRelease + y / 3.3 Mohm. */
    double steadyStateGainReductionDb (double ratio, double z, double rAttack, double rRelease)
    {
        // The law gain for ratio 4 is 3 / 0.11512925464970228 = 26.058, minus 4 gives 22.058, and
        // times 0.0061 gives 0.134552, the check value the control-law test expects. Ratios 2 and
        // 10 give 0.028584 and 0.452455 the same way.
        const double s = (ratio - 1.0) / 0.11512925464970228 - 4.0;
        const double lawGain = s * 0.0061;
        const auto balance = [&] (double y)
        {
            // For a positive law gain this charging voltage, capped at 12 V, falls as y grows, and
            // so does the whole balance. That gives a single sign change for the bisection to
            // find.
            const double h = std::min ((z * std::exp (-y / Vt) - 1.0) * lawGain, 12.0);
            return (h - y) / rAttack - y / rRelease - y / 3300000.0;
        };
        // With z at or below 1 the charging term is not positive even at zero volts, so the
        // network stays empty.
        if (balance (0.0) <= 0.0)
            return 0.0;
        // Assumes the root lies below 1 V. lo always keeps a positive balance, and 200 halvings go
        // far past double precision.
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (balance (mid) > 0.0 ? lo : hi) = mid;
        }
        // Converts volts to dB at 0.0061 V per dB, the same conversion the steady-state test
        // applies to the computer's output.
        return lo / 0.0061;
    }
}

TEST (GainComputerTables, ControlLawMatchesCheckValues)
{
    struct Case { double ratio, lawGain, thresholdScale; };
    const Case cases[] { { 2.0, 0.028584, 0.637314 }, { 4.0, 0.134552, 1.0 }, { 10.0, 0.452455, 1.120895 } };

    for (const auto& c : cases)
    {
        auto computer = preparedComputer();
        // One silent step at the threshold is enough for process to set lawGain and thresholdScale
        // for the ratio.
        computer.process (0.0, thresholdVolts, c.ratio, 10.0, 0.3, false);
        EXPECT_NEAR (computer.lawGain, c.lawGain, 5.0e-7) << "ratio " << c.ratio;
        EXPECT_NEAR (computer.thresholdScale, c.thresholdScale, 5.0e-7) << "ratio " << c.ratio;
    }

    auto ratioFour = preparedComputer();
    ratioFour.process (0.0, thresholdVolts, 4.0, 10.0, 0.3, false);
    // At ratio 4 the scale is exactly 1, not just within the tolerance above.
    EXPECT_EQ (ratioFour.thresholdScale, 1.0);
}

TEST (GainComputerTables, AttackAndReleaseInterpolateTheResistorTables)
{
    struct Case { double setting, ohms; };
    // 0.05 ms and 45 ms lie past the table's ends and give the end resistances, so settings are
    // clamped rather than extrapolated.
    const Case attackCases[] { { 30.0, 270000.0 }, { 0.1, 820.0 }, { 2.0, 17600.0 }, { 10.0, 82000.0 },
                               { 0.05, 820.0 }, { 45.0, 270000.0 }, { 0.2, 1760.0 } };
    for (const auto& c : attackCases)
        EXPECT_DOUBLE_EQ (GainComputer::attackResistance (c.setting), c.ohms) << c.setting << " ms";

    // 0.05 s and 2 s likewise clamp to the first and last release resistances.
    const Case releaseCases[] { { 0.1, 91000.0 }, { 0.3, 270000.0 }, { 0.45, 415000.0 }, { 1.2, 1200000.0 },
                                { 0.05, 91000.0 }, { 2.0, 1200000.0 } };
    for (const auto& c : releaseCases)
        EXPECT_DOUBLE_EQ (GainComputer::releaseResistance (c.setting), c.ohms) << c.setting << " s";
}

TEST (GainComputerSteadyState, SettlesWhereChargeAndDischargeBalance)
{
    struct Case { double ratio, dbAboveThreshold, expectedDb, tolerance; };
    // At the threshold itself, ratio 2's scale of 0.637 puts z near 1.57, so it still charges to
    // about 1.3 dB. Ratio 4 (scale 1) and ratio 10 (scale 1.12) leave z at or below 1 and must
    // stay at exactly 0.
    const Case cases[] { { 4.0, 20.0, 14.5, 0.1 }, { 2.0, 0.0, 1.3, 0.1 }, { 4.0, 0.0, 0.0, 0.0 }, { 10.0, 0.0, 0.0, 0.0 },
                         { 10.0, 10.0, 7.86, 0.01 } };

    for (const auto& c : cases)
    {
        auto computer = preparedComputer();
        const double level = thresholdVolts * std::pow (10.0, c.dbAboveThreshold / 20.0);
        double controlVoltage = 0.0;
        // Four seconds of constant level lets the capacitor settle; only the last output is kept.
        for (int n = 0; n < static_cast<int> (4.0 * rate); ++n)
            controlVoltage = computer.process (level, thresholdVolts, c.ratio, 10.0, 0.3, false);

        const double gainReductionDb = controlVoltage / 0.0061;
        EXPECT_NEAR (gainReductionDb, c.expectedDb, c.tolerance) << "ratio " << c.ratio;
        // z is taken against the scaled threshold, which is what the computer compares the level
        // with.
        const double z = level / (computer.thresholdScale * thresholdVolts);
        // 82 kΩ and 270 kΩ are the table values for the 10 ms attack and 0.3 s release used above,
        // so the simulation must land on the bisected balance to within 1e-6 dB.
        EXPECT_NEAR (gainReductionDb, steadyStateGainReductionDb (c.ratio, z, 82000.0, 270000.0), 1.0e-6)
            << "ratio " << c.ratio;
    }
}

TEST (GainComputerSteadyState, LevelBelowTheScaledThresholdNeverCharges)
{
    auto computer = preparedComputer();
    // At ratio 4 the scale is 1, so 0.99 of the threshold keeps z below 1. The output must be
    // exactly zero at every step, even with the fastest attack.
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (computer.process (thresholdVolts * 0.99, thresholdVolts, 4.0, 0.1, 0.1, false), 0.0);
    EXPECT_EQ (computer.vTiming, 0.0);
}

TEST (GainComputerSteadyState, SilenceDischargesToZeroInBothReleaseModes)
{
    for (bool autoRelease : { false, true })
    {
        auto computer = preparedComputer();
        for (int n = 0; n < static_cast<int> (0.5 * rate); ++n)
            computer.process (thresholdVolts * 30.0, thresholdVolts, 4.0, 1.0, 0.1, autoRelease);
        // Makes sure there is charge to release before the silence starts.
        ASSERT_GT (computer.process (0.0, thresholdVolts, 4.0, 1.0, 0.1, autoRelease), 0.05);

        // Starting above any reachable output lets the first step pass the monotonic check.
        double previous = 1.0;
        double controlVoltage = 1.0;
        // Sixty seconds of silence: no step may rise above the one before, and the voltage must
        // end below 1 µV in either release mode.
        for (int n = 0; n < static_cast<int> (60.0 * rate); ++n)
        {
            controlVoltage = computer.process (0.0, thresholdVolts, 4.0, 1.0, 0.1, autoRelease);
            ASSERT_LE (controlVoltage, previous);
            previous = controlVoltage;
        }
        EXPECT_LT (controlVoltage, 1.0e-6) << "auto release " << autoRelease;
    }
}

TEST (GainComputerSteadyState, ExtremeLevelStaysWithinTheControlRange)
{
    auto computer = preparedComputer();
    for (int n = 0; n < 20000; ++n)
    {
        // A level of 1e6 V, the fastest attack and the release mode flipping every step. The 0.61
        // V bound is 100 dB at 0.0061 V per dB.
        const double controlVoltage = computer.process (1.0e6, thresholdVolts, 10.0, 0.1, 1.2, n % 2 == 0);
        ASSERT_GE (controlVoltage, 0.0);
        ASSERT_LE (controlVoltage, 0.61);
    }
}

TEST (GainComputerAutoRelease, SwitchingMovesTheAutoChargeOntoTheTimingCapacitorInTheSameStep)
{
    auto charged = preparedComputer();
    for (int n = 0; n < static_cast<int> (0.3 * rate); ++n)
        charged.process (thresholdVolts * 20.0, thresholdVolts, 4.0, 3.0, 0.6, true);
    // Both the auto charge and the mode must be set, or the switch would have nothing to move.
    ASSERT_GT (charged.vAuto, 0.001);
    ASSERT_TRUE (charged.autoMode);

    // The same total charge held by the timing capacitor alone, already in manual mode.
    auto merged = charged;
    // Puts the combined charge on the timing capacitor, so this copy starts in manual mode with
    // nothing on the auto side.
    merged.vTiming = charged.vTiming + charged.vAuto;
    merged.vAuto = 0.0;
    merged.autoMode = false;

    for (double level : { 0.0, thresholdVolts * 20.0 })
    {
        auto switching = charged;
        auto reference = merged;
        // Switching auto release off in this very step must behave as if the charge had already
        // been merged. The outputs must be exactly equal, at silence and while charging, and the
        // auto side must end empty.
        const double a = switching.process (level, thresholdVolts, 4.0, 3.0, 0.6, false);
        const double b = reference.process (level, thresholdVolts, 4.0, 3.0, 0.6, false);
        EXPECT_EQ (a, b) << "level " << level;
        EXPECT_EQ (switching.vAuto, 0.0);
        EXPECT_FALSE (switching.autoMode);
    }
}

namespace
{
    /** The fast engine's gain computer behind the reference's call: the
        settings of each step go through setSettings, as the engine passes
        its smoothed settings on. */
    struct FastComputer
    {
        vedura::GainComputer computer;

        void prepare (double oversampledRate) { computer.prepare (oversampledRate); }
        void reset() { computer.reset(); }
        double process (double level, double threshold, double ratio, double attackMs, double releaseSeconds, bool autoRelease)
        {
            // The settings go in the order ratio, attack, release, auto. They are applied before
            // every step, so each call sees its own settings just as the reference's arguments do.
            computer.setSettings ({ ratio, attackMs, releaseSeconds, autoRelease });
            return computer.process (level, threshold);
        }
    };

    template <typename Computer>
    class GainComputerBehaviour : public ::testing::Test
    {
    protected:
        /** 4 ms 12 dB over the threshold, then 16 ms 6 dB under it. */
        static std::vector<double> run (Computer& computer, double ratio, double attackMs, double releaseSeconds, bool autoRelease)
        {
            std::vector<double> out;
            for (int n = 0; n < 2000; ++n)
            {
                // At 96 kHz, 400 samples are about 4.2 ms at four times the threshold, and the
                // remaining 1600 are about 16.7 ms at half of it.
                const double level = (n < 400 ? 4.0 : 0.5) * thresholdVolts;
                out.push_back (computer.process (level, thresholdVolts, ratio, attackMs, releaseSeconds, autoRelease));
            }
            return out;
        }

        static Computer prepared()
        {
            Computer computer;
            computer.prepare (rate);
            return computer;
        }
    };

    using Computers = ::testing::Types<GainComputer, FastComputer>;
    TYPED_TEST_SUITE (GainComputerBehaviour, Computers);
}

// Every setting takes effect in the step it is given, and reset clears the
// capacitors and the auto-release memory only: afterwards the same settings
// repeat a fresh computer's output exactly, whatever ran before.
TYPED_TEST (GainComputerBehaviour, SettingsTakeEffectAtOnceAndResetRepeatsAFreshRun)
{
    auto fresh = this->prepared();
    const auto expected = this->run (fresh, 4.0, 10.0, 0.3, false);
    // The fresh run must compress noticeably, or the equality and inequality checks below would
    // prove nothing.
    EXPECT_GT (*std::max_element (expected.begin(), expected.end()), 0.01);

    auto used = this->prepared();
    // A run with every setting different, auto release included, leaves state that reset must
    // clear.
    this->run (used, 2.0, 2.0, 1.2, true);
    used.reset();
    // Exact equality: reset must leave nothing of the earlier run, and the new settings must apply
    // from the first step.
    EXPECT_EQ (this->run (used, 4.0, 10.0, 0.3, false), expected);

    struct Change { const char* what; double ratio, attackMs, releaseSeconds; bool autoRelease; };
    const Change changes[] { { "ratio", 10.0, 10.0, 0.3, false }, { "attack", 4.0, 2.0, 0.3, false },
                             { "release", 4.0, 10.0, 0.1, false }, { "auto release", 4.0, 10.0, 0.3, true } };
    for (const auto& c : changes)
    {
        auto changed = this->prepared();
        // Changing any one setting must change the output within this short run, which shows that
        // each setting is read.
        EXPECT_NE (this->run (changed, c.ratio, c.attackMs, c.releaseSeconds, c.autoRelease), expected) << c.what;
    }
}
