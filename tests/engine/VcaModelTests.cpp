#include "reference/VcaModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vedura::reference
{
namespace
{

struct GainCellCase
{
    double controlVoltage;
    double v;
    double expected;
    double tolerance;
};

// The gain cell alone (noise off, before the slew limit and output low-pass).
TEST (VcaModel, GainCellMatchesCheckValues)
{
    const GainCellCase cases[] = {
        { 0.0, 0.0, 0.000519, 5e-7 },     // rest offset plus branch mismatch at the bias current
        { 0.0, 1.0, 1.000602, 5e-7 },
        { 0.0, 10.0, 10.002117, 5e-7 },
        { 0.061, 1.0, 0.316707, 5e-7 },   // 10 dB of reduction
        { 0.0, 20.0, 16.4966, 5e-5 },     // total branch current soft-limited above 1.4 mA
        { 0.61, 0.0, 0.0001801, 5e-8 },   // 100 dB: the rest bias alone exceeds the limit
        { 0.61, 20.0, 0.0002115, 5e-8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "controlVoltage " << c.controlVoltage << ", v " << c.v);
        EXPECT_NEAR (VcaModel::gainCell (c.v, c.controlVoltage).out, c.expected, c.tolerance);
    }
}

// Full-precision values of this implementation: they lock the order of operations
// against later optimisation (the check values above are only given to ~6 digits).
TEST (VcaModel, GainCellRegressionValues)
{
    const GainCellCase cases[] = {
        { 0.0, 0.0, 0.0005189792779365101, 1e-17 },
        { 0.0, -7.5, -7.4983131355776766, 1e-14 },
        { 0.0, 20.0, 16.49655225527804, 1e-14 },
        { 0.061, 1.0, 0.31670673019453471, 1e-15 },
        { 0.061, -7.5, -2.3756600501067271, 1e-14 },
        { 0.61, 1.0, 0.00018164241471528642, 1e-18 },
        { 0.61, -7.5, 0.00016826518386777817, 1e-18 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "controlVoltage " << c.controlVoltage << ", v " << c.v);
        EXPECT_NEAR (VcaModel::gainCell (c.v, c.controlVoltage).out, c.expected, c.tolerance);
    }
}

TEST (VcaModel, GainFollowsControlVoltageAndIsLimited)
{
    EXPECT_DOUBLE_EQ (VcaModel::gainCell (1.0, 0.0).gain, 1.0);
    EXPECT_NEAR (VcaModel::gainCell (1.0, 0.061).gain, std::pow (10.0, -0.5), 1e-15);
    EXPECT_NEAR (VcaModel::gainCell (1.0, 0.61).gain, 1e-5, 1e-19);
    EXPECT_NEAR (VcaModel::gainCell (1.0, 5.0).gain, 1e-5, 1e-19);   // limited to -100 dB
    EXPECT_NEAR (VcaModel::gainCell (1.0, -1.0).gain, std::pow (10.0, 1.5), 1e-12); // limited to +30 dB
}

TEST (VcaModel, SettlesToTheGainCellOutput)
{
    for (const double rate : { 96000.0, 192000.0, 1536000.0 })
    {
        VcaModel vca;
        vca.prepare (rate, 180126487);
        double y = 0.0;
        for (int n = 0; n < 400; ++n)
            y = vca.process (2.5, 0.0305, 0.0);

        EXPECT_NEAR (y, VcaModel::gainCell (2.5, 0.0305).out, 1e-12) << "rate " << rate;
    }
}

TEST (VcaModel, NoiseOffNeverDrawsTheNoiseSource)
{
    VcaModel vca;
    vca.prepare (192000.0, 180157482);
    const uint32_t before = vca.getNoise().state;

    for (int n = 0; n < 1000; ++n)
        vca.process (std::sin (n * 0.01) * 5.0, 0.02, 0.0);

    EXPECT_EQ (vca.getNoise().state, before);
}

// Slew limit 24 g / (g + 1) V per microsecond: at 1536 kHz 7.8125 V per step at
// unity gain, proportionally less under gain reduction.
TEST (VcaModel, SlewLimitScalesWithGain)
{
    struct Case
    {
        double controlVoltage;
        double v;
        double expectedFirstStep;
    };
    const double g10 = std::pow (10.0, -0.5);
    const Case cases[] = {
        { 0.0, 10.0, 7.8125 },
        { 0.061, 20.0, 24.0e6 / 1536000.0 * g10 / (g10 + 1.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "controlVoltage " << c.controlVoltage);
        VcaModel vca;
        vca.prepare (1536000.0, 180126487);

        vca.process (c.v, c.controlVoltage, 0.0);
        EXPECT_NEAR (vca.getSlewState(), c.expectedFirstStep, 1e-12);

        vca.process (c.v, c.controlVoltage, 0.0);
        EXPECT_NEAR (vca.getSlewState(), VcaModel::gainCell (c.v, c.controlVoltage).out, 1e-12);
    }
}

// Output low-pass: trapezoidal one-pole with g = 1 / (8.8e-7 rate). Its step
// response from rest is u (1 - (1 - G) p^n) with G = g / (1 + g), p = (1 - g) / (1 + g).
TEST (VcaModel, OutputLowPassStepResponse)
{
    for (const double rate : { 96000.0, 1536000.0 })
    {
        SCOPED_TRACE (testing::Message() << "rate " << rate);
        VcaModel vca;
        vca.prepare (rate, 180126487);

        const double u = VcaModel::gainCell (0.5, 0.0).out; // below the slew limit
        const double g = 1.0 / (8.8e-7 * rate);
        const double G = g / (1.0 + g);
        const double p = (1.0 - g) / (1.0 + g);

        for (int n = 0; n < 12; ++n)
            EXPECT_NEAR (vca.process (0.5, 0.0, 0.0), u * (1.0 - (1.0 - G) * std::pow (p, n)), 1e-14) << "step " << n;
    }
}

// With noise on, one draw per step; the added noise has the modelled density.
// The trapezoidal low-pass passes white noise with a power gain of G.
TEST (VcaModel, NoiseHasTheModelledDensity)
{
    const double rate = 96000.0;
    VcaModel quiet, noisy;
    quiet.prepare (rate, 180126487);
    noisy.prepare (rate, 180126487);

    NoiseSource reference;
    reference.reseed (180126487);

    const int count = 200000;
    double sumSquares = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const double d = noisy.process (0.0, 0.0, 1.0) - quiet.process (0.0, 0.0, 0.0);
        sumSquares += d * d;
        reference.draw();
    }
    EXPECT_EQ (noisy.getNoise().state, reference.state);

    // At unity gain and zero input the bias is 20 uA.
    const double density = 1.233 * (1.0 * (2.0 * 5.06e-8 * 5.06e-8) + 2.8e-8 * 2.8e-8 + 8.7e-9 * 8.7e-9 + 4e-16);
    const double g = 1.0 / (8.8e-7 * rate);
    const double expectedRms = std::sqrt (density * rate * 0.5 * g / (1.0 + g));
    EXPECT_NEAR (std::sqrt (sumSquares / count), expectedRms, expectedRms * 0.02);
}

TEST (VcaModel, ResetClearsStateAndRestartsTheNoise)
{
    VcaModel a, b;
    a.prepare (192000.0, 180157482);
    b.prepare (192000.0, 180157482);

    for (int n = 0; n < 500; ++n)
        a.process (std::sin (n * 0.05) * 8.0, 0.1, 1.0);
    a.reset();

    EXPECT_EQ (a.getSlewState(), 0.0);
    EXPECT_EQ (a.getOutputFilterState(), 0.0);
    for (int n = 0; n < 200; ++n)
    {
        const double x = std::sin (n * 0.05) * 8.0;
        ASSERT_EQ (a.process (x, 0.1, 0.5), b.process (x, 0.1, 0.5)) << "step " << n;
    }
}

} // namespace
} // namespace vedura::reference
