#include "reference/SidechainDetector.h"

#include <gtest/gtest.h>

#include <cmath>

using vedura::reference::SidechainDetector;

namespace
{
    constexpr double rate = 96000.0;

    SidechainDetector preparedDetector()
    {
        SidechainDetector detector;
        detector.prepare (rate);
        return detector;
    }

    double settle (SidechainDetector& detector, double dL, double dR, int steps)
    {
        double level = 0.0;
        for (int n = 0; n < steps; ++n)
            level = detector.process (dL, dR);
        return level;
    }
}

TEST (SidechainDetector, PrepareComputesTheEnvelopeAndTurnsTheHighPassOff)
{
    auto detector = preparedDetector();
    const double g = 376991.1184307752 / rate;
    EXPECT_EQ (detector.envelopeLeft.coefficient, g / (1.0 + g));
    EXPECT_EQ (detector.envelopeRight.coefficient, g / (1.0 + g));
    EXPECT_EQ (detector.highPassLeft.coefficient, 0.0);
    EXPECT_EQ (detector.highPassRight.coefficient, 0.0);
    EXPECT_EQ (detector.cutoff, 0.0);
}

TEST (SidechainDetector, SilenceGivesExactlyZero)
{
    auto detector = preparedDetector();
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (detector.process (0.0, 0.0), 0.0);
}

TEST (SidechainDetector, LinksTheChannelsByTheLargerEnvelope)
{
    struct Case { double left, right; };
    const Case cases[] { { 1.0, 0.0 }, { 0.0, 1.0 }, { 0.5, -2.0 }, { -3.0, 3.0 }, { 0.25, 0.25 } };

    for (const auto& c : cases)
    {
        auto linked = preparedDetector();
        auto leftOnly = preparedDetector();
        auto rightOnly = preparedDetector();
        for (int n = 0; n < 50; ++n)
        {
            const double level = linked.process (c.left, c.right);
            const double eL = leftOnly.process (c.left, 0.0);
            const double eR = rightOnly.process (c.right, 0.0);
            ASSERT_EQ (level, std::max (eL, eR)) << c.left << ", " << c.right << " step " << n;
        }
    }
}

TEST (SidechainDetector, ZeroCutoffPassesDirectCurrentAndAHighPassRemovesIt)
{
    auto unfiltered = preparedDetector();
    EXPECT_NEAR (settle (unfiltered, 1.0, 1.0, 2000), 1.0 - 2.0e-5, 1.0e-9);

    auto filtered = preparedDetector();
    filtered.setHighPassCutoff (100.0);
    const double g = 100.0 * 3.141592653589793 / rate;
    EXPECT_EQ (filtered.highPassLeft.coefficient, g / (g + 1.0));
    EXPECT_EQ (filtered.highPassRight.coefficient, g / (g + 1.0));
    EXPECT_LT (settle (filtered, 1.0, 1.0, 96000), 1.0e-6);
}

TEST (SidechainDetector, NegativeCutoffFiltersNothingButIsRemembered)
{
    auto detector = preparedDetector();
    detector.setHighPassCutoff (-5.0);
    EXPECT_EQ (detector.highPassLeft.coefficient, 0.0);
    EXPECT_EQ (detector.cutoff, -5.0);
}

TEST (SidechainDetector, ResetClearsStatesButKeepsTheHighPass)
{
    auto detector = preparedDetector();
    detector.setHighPassCutoff (60.0);
    const double coefficient = detector.highPassLeft.coefficient;
    settle (detector, 2.0, -1.0, 500);

    detector.reset();
    EXPECT_EQ (detector.envelopeLeft.state, 0.0);
    EXPECT_EQ (detector.envelopeRight.state, 0.0);
    EXPECT_EQ (detector.highPassLeft.state, 0.0);
    EXPECT_EQ (detector.highPassRight.state, 0.0);
    EXPECT_EQ (detector.highPassLeft.coefficient, coefficient);
    EXPECT_EQ (detector.cutoff, 60.0);
}
