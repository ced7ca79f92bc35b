#include "reference/TransformerModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace vedura::reference
{
namespace
{

using Kind = TransformerModel::Kind;

const char* kindName (Kind kind) { return kind == Kind::input ? "input" : "output"; }

/** The core invariants that must hold after every step. */
void expectCoreConsistent (const TransformerModel& t)
{
    const auto& core = t.getCoreState();
    ASSERT_LT (std::abs (t.fluxDensity() - TransformerModel::mu0 * (core.H + core.M)), 1e-9);
    ASSERT_LT (std::abs (core.M), t.getSaturation());
}

TEST (TransformerModel, ZeroDriveFromAClearedStateStaysExactlyZero)
{
    for (const Kind kind : { Kind::input, Kind::output })
    {
        TransformerModel t;
        t.prepare (kind, 192000.0);
        for (int n = 0; n < 2000; ++n)
            ASSERT_EQ (t.process (0.0), 0.0) << kindName (kind) << " step " << n;

        const auto& core = t.getCoreState();
        EXPECT_EQ (core.lambda, 0.0);
        EXPECT_EQ (core.H, 0.0);
        EXPECT_EQ (core.M, 0.0);
        EXPECT_EQ (core.Mirr, 0.0);
    }
}

// Reference Langevin function coth (u) - 1/u and its derivative 1/u^2 - 1/sinh^2 (u) in
// long double, at points where the reference itself is accurate; just above |u| = 0.05
// the exponential form loses a few digits to cancellation.
TEST (TransformerModel, LangevinAgreesWithItsClosedFormAcrossTheBranches)
{
    for (const double u : { -150.0, -20.5, -19.5, -3.0, -0.0501, -0.0499, -0.03, 0.0, 0.01, 0.0499, 0.0501,
                            0.7, 5.0, 19.99, 20.01, 400.0 })
    {
        SCOPED_TRACE (testing::Message() << "u " << u);
        const long double x = u;
        const long double L = u == 0.0 ? 0.0L : 1.0L / std::tanh (x) - 1.0L / x;
        const long double dL = u == 0.0 ? 1.0L / 3.0L : 1.0L / (x * x) - 1.0L / (std::sinh (x) * std::sinh (x));

        const auto r = TransformerModel::langevin (u);
        EXPECT_NEAR (r.L, static_cast<double> (L), 2e-14);
        EXPECT_NEAR (r.dL, static_cast<double> (dL), 1e-12);
    }
}

/** Gain of the fundamental of a sine of the given frequency and peak after settling. */
double sineGain (Kind kind, double rate, double frequency, double peak, double settleSeconds, int measuredCycles)
{
    TransformerModel t;
    t.prepare (kind, rate);

    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const int settle = static_cast<int> (settleSeconds * rate);
    const int measured = static_cast<int> (std::lround (measuredCycles * rate / frequency));

    std::complex<double> sum;
    for (int n = 0; n < settle + measured; ++n)
    {
        const double y = t.process (peak * std::sin (w * n));
        if (n >= settle)
            sum += y * std::polar (1.0, -w * n);
    }
    return std::abs (sum) * 2.0 / measured / peak;
}

// The output scale compensates the resistive divider, so mid-band the stage has unity gain.
TEST (TransformerModel, PassesOneKilohertzAtUnityGain)
{
    for (const Kind kind : { Kind::input, Kind::output })
        for (const double rate : { 96000.0, 192000.0, 1536000.0 })
            for (const double peak : { 1.0, 10.0 })
                EXPECT_NEAR (sineGain (kind, rate, 1000.0, peak, 0.3, 20), 1.0, 1e-3)
                    << kindName (kind) << " transformer, rate " << rate << ", peak " << peak;
}

// A constant drive saturates the core while the magnetising branch shorts the
// output; removing it leaves a remanent magnetisation and a negative swing.
TEST (TransformerModel, DirectCurrentSaturatesAndLeavesRemanence)
{
    const double rate = 96000.0;
    TransformerModel t;
    t.prepare (Kind::input, rate);
    const double Ms = t.getSaturation();

    // Runs the drive for the given number of steps; after a few steps of ringing of the
    // leakage and load capacitance, |output| must fall at every 100th step down to 0.1 mV.
    // Returns the last output.
    const auto runDecaying = [&t] (double drive, int steps) {
        double y = 0.0;
        double previous = std::numeric_limits<double>::infinity();
        for (int n = 1; n <= steps; ++n)
        {
            y = t.process (drive);
            if (n % 100 == 0 && std::abs (y) > 1e-4)
            {
                EXPECT_LT (std::abs (y), previous) << "drive " << drive << ", step " << n;
                previous = std::abs (y);
            }
        }
        return y;
    };

    EXPECT_GT (t.process (5.0), 1.0);
    EXPECT_LT (std::abs (runDecaying (5.0, static_cast<int> (rate))), 1e-6);
    EXPECT_GT (t.getCoreState().M, 0.95 * Ms);
    EXPECT_NEAR (t.primaryCurrent(), 5.0 / (600.0 + 1450.0), 1e-9); // the primary sees only Rs + Rp

    // Releasing the drive swings the output negative; it decays again.
    EXPECT_LT (t.process (0.0), -1.0);
    EXPECT_LT (std::abs (runDecaying (0.0, static_cast<int> (3.0 * rate))), 1e-6);
    EXPECT_GT (t.getCoreState().M, 0.05 * Ms); // remanence
}

// Core consistency after every step, across gentle, saturating, hostile and noisy drives.
TEST (TransformerModel, CoreStaysConsistentUnderEveryDrive)
{
    struct Drive
    {
        const char* name;
        double (*signal) (int n, double rate);
    };
    const Drive drives[] = {
        { "5 V DC then silence", [] (int n, double rate) { return n < rate * 0.1 ? 5.0 : 0.0; } },
        { "20 Hz at 17.37 V", [] (int n, double rate) { return 17.37068 * std::sin (2.0 * std::numbers::pi * 20.0 * n / rate); } },
        { "20 Hz square at full drive", [] (int n, double rate) { return std::fmod (n * 20.0 / rate, 1.0) < 0.5 ? 2223.4 : -2223.4; } },
        { "pseudo-random", [] (int n, double) { return 40.0 * std::sin (n * 1.7 + std::sin (n * 0.013) * 30.0); } },
    };

    for (const Kind kind : { Kind::input, Kind::output })
        for (const double rate : { 96000.0, 1536000.0 })
            for (const auto& drive : drives)
            {
                SCOPED_TRACE (testing::Message() << kindName (kind) << ", rate " << rate << ", " << drive.name);
                TransformerModel t;
                t.prepare (kind, rate);
                for (int n = 0; n < static_cast<int> (rate * 0.15); ++n)
                {
                    ASSERT_TRUE (std::isfinite (t.process (drive.signal (n, rate))));
                    expectCoreConsistent (t);
                }
            }
}

// Outputs of this implementation for one cycle of 20 Hz at 17.37 V peak from a cleared
// core at 96 kHz (deep into saturation): they lock the solves and their order of
// operations against later optimisation.
TEST (TransformerModel, RegressionValuesAtTwentyHertzFullDrive)
{
    struct Case
    {
        Kind kind;
        int step;
        double expected;
    };
    const Case cases[] = {
        { Kind::input, 300, 6.5820560354099813 },     { Kind::input, 1200, 16.405582180743934 },
        { Kind::input, 2400, -2.2704198243798981 },   { Kind::input, 3600, -17.532681652589638 },
        { Kind::input, 4799, 0.65231206827582644 },   { Kind::output, 300, 6.6364195170402187 },
        { Kind::output, 1200, 17.221505140062799 },   { Kind::output, 2400, -0.74783833707900327 },
        { Kind::output, 3600, -17.430835386009072 },  { Kind::output, 4799, 0.058737351066902713 },
    };

    for (const Kind kind : { Kind::input, Kind::output })
    {
        TransformerModel t;
        t.prepare (kind, 96000.0);
        for (int n = 0; n < 4800; ++n)
        {
            const double y = t.process (17.37068 * std::sin (2.0 * std::numbers::pi * 20.0 * n / 96000.0));
            for (const auto& c : cases)
                if (c.kind == kind && c.step == n)
                    EXPECT_NEAR (y, c.expected, 1e-9) << kindName (kind) << " step " << n;
        }
    }
}

TEST (TransformerModel, CopyStateFromContinuesIdentically)
{
    const double rate = 192000.0;
    const auto drive = [] (int n) { return 12.0 * std::sin (n * 0.002) + 3.0 * std::sin (n * 0.031); };

    TransformerModel source, copy;
    source.prepare (Kind::output, rate);
    copy.prepare (Kind::output, rate);
    for (int n = 0; n < 5000; ++n)
    {
        source.process (drive (n));
        copy.process (-drive (n)); // different history, overwritten by the copy
    }

    copy.copyStateFrom (source);
    EXPECT_EQ (copy.primaryCurrent(), source.primaryCurrent());
    for (int n = 5000; n < 8000; ++n)
        ASSERT_EQ (copy.process (drive (n)), source.process (drive (n))) << "step " << n;
}

TEST (TransformerModel, ResetReturnsToTheClearedState)
{
    TransformerModel t, fresh;
    t.prepare (Kind::input, 96000.0);
    fresh.prepare (Kind::input, 96000.0);
    for (int n = 0; n < 3000; ++n)
        t.process (9.0 * std::sin (n * 0.004));

    t.reset();
    for (int n = 0; n < 1000; ++n)
    {
        const double x = 4.0 * std::sin (n * 0.02);
        ASSERT_EQ (t.process (x), fresh.process (x)) << "step " << n;
    }
}

// Both solves start from the previous step, so programme material needs about two
// circuit passes per step and one or two core passes per core solve.
TEST (TransformerModel, ProgrammeMaterialConvergesInFewIterations)
{
    for (const Kind kind : { Kind::input, Kind::output })
    {
        TransformerModel t;
        t.prepare (kind, 192000.0);
        long circuit = 0, solves = 0, core = 0;
        const int steps = 192000;
        for (int n = 0; n < steps; ++n)
        {
            const double x = 3.0 * std::sin (n * 0.0016) + 2.0 * std::sin (n * 0.0143) + 1.0 * std::sin (n * 0.0911);
            t.process (x);
            const auto& counts = t.getLastSolveCounts();
            circuit += counts.circuitIterations;
            solves += counts.coreSolves;
            core += counts.coreIterations;
        }
        EXPECT_LE (static_cast<double> (circuit) / steps, 2.5) << kindName (kind);
        EXPECT_LE (static_cast<double> (core) / solves, 2.5) << kindName (kind);
    }
}

} // namespace
} // namespace vedura::reference
