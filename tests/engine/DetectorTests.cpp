// The linked-stereo detector's behaviour, stated once and checked on the
// reference detector and on the fast engine's.
#include "SidechainDetector.h"
#include "reference/SidechainDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr double rate = 96000.0;
    // Must match the floor in the detector's smooth rectifier, since the expected levels are built
    // from it: a settled input of 1.0 gives sqrt (1 + 4e-10) - 2e-5, which is 1.0 - 2e-5 to within
    // 2e-10.
    constexpr double rectifierFloor = 2.0e-5;

    // Overloads let the typed tests read the cutoff from the reference's public field or through
    // the fast detector's getter.
    double cutoffOf (const vedura::reference::SidechainDetector& d) { return d.cutoff; }
    double cutoffOf (const vedura::SidechainDetector& d) { return d.getCutoff(); }

    // Typed fixture: each TYPED_TEST below runs once for every type in Detectors, so both
    // detectors must pass the same checks.
    template <typename Detector>
    class SidechainDetector : public ::testing::Test
    {
    protected:
        // Returns a detector prepared at rate by value, so each test holds its own independent
        // state.
        static Detector prepared()
        {
            Detector detector;
            detector.prepare (rate);
            return detector;
        }

        // Feeds the same pair `steps` times and returns only the last level; with zero steps it
        // returns 0.0.
        static double settle (Detector& detector, double dL, double dR, int steps)
        {
            double level = 0.0;
            for (int n = 0; n < steps; ++n)
                level = detector.process (dL, dR);
            return level;
        }

        // Left is a sine of amplitude 2 offset by 0.5 (about 628 samples per period) and right a
        // constant -1, so the output never settles; whole runs are compared with EXPECT_EQ, which
        // needs bit-identical levels.
        static std::vector<double> run (Detector& detector, int steps)
        {
            std::vector<double> levels;
            for (int n = 0; n < steps; ++n)
                levels.push_back (detector.process (2.0 * std::sin (0.01 * n) + 0.5, -1.0));
            return levels;
        }
    };

    using Detectors = ::testing::Types<vedura::reference::SidechainDetector, vedura::SidechainDetector>;
    TYPED_TEST_SUITE (SidechainDetector, Detectors);
}

// The envelope's 60 kHz pole (warped at 96 kHz, where its trapezoidal step
// rings with a factor of -0.59 per step) has settled after 100 steps. With the
// high-pass off a constant feed keeps its level, the smooth rectifier's
// sqrt (d^2 + floor^2) - floor.
TYPED_TEST (SidechainDetector, AfterPrepareTheHighPassIsOffAndTheEnvelopeSettlesWithinAMillisecond)
{
    auto detector = this->prepared();
    EXPECT_EQ (cutoffOf (detector), 0.0);
    // The left feed 0.5 outweighs the right's 0.25, so the linked level is the left channel's
    // rectified value.
    const double expected = std::sqrt (0.5 * 0.5 + rectifierFloor * rectifierFloor) - rectifierFloor;
    EXPECT_NEAR (this->settle (detector, 0.5, -0.25, 100), expected, 1.0e-12);
    // Continues on the same detector, 20100 steps in all, to show the settled level does not
    // drift.
    EXPECT_NEAR (this->settle (detector, 0.5, -0.25, 20000), expected, 1.0e-12);
}

TYPED_TEST (SidechainDetector, SilenceGivesExactlyZero)
{
    auto detector = this->prepared();
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (detector.process (0.0, 0.0), 0.0);
}

TYPED_TEST (SidechainDetector, LinksTheChannelsByTheLargerEnvelope)
{
    struct Case { double left, right; };
    // Each channel alone, opposite signs with the right larger, equal magnitudes of opposite sign,
    // and identical feeds.
    const Case cases[] { { 1.0, 0.0 }, { 0.0, 1.0 }, { 0.5, -2.0 }, { -3.0, 3.0 }, { 0.25, 0.25 } };

    for (const auto& c : cases)
    {
        auto linked = this->prepared();
        // leftOnly and rightOnly both take their value on the left input with zero on the right,
        // giving each channel's envelope on its own.
        auto leftOnly = this->prepared();
        auto rightOnly = this->prepared();
        for (int n = 0; n < 50; ++n)
        {
            const double level = linked.process (c.left, c.right);
            const double eL = leftOnly.process (c.left, 0.0);
            const double eR = rightOnly.process (c.right, 0.0);
            // Checked at every step, not only once settled, so the link must take the larger
            // envelope during the attack as well.
            ASSERT_EQ (level, std::max (eL, eR)) << c.left << ", " << c.right << " step " << n;
        }
    }
}

TYPED_TEST (SidechainDetector, ZeroCutoffPassesDirectCurrentAndAHighPassRemovesIt)
{
    auto unfiltered = this->prepared();
    EXPECT_NEAR (this->settle (unfiltered, 1.0, 1.0, 2000), 1.0 - rectifierFloor, 1.0e-9);

    auto filtered = this->prepared();
    filtered.setHighPassCutoff (100.0);
    // 96000 steps is one second at rate.
    EXPECT_LT (this->settle (filtered, 1.0, 1.0, 96000), 1.0e-6);
}

TYPED_TEST (SidechainDetector, NegativeCutoffFiltersNothingButIsRemembered)
{
    auto negative = this->prepared();
    auto off = this->prepared();
    // The negative value is stored as given but filters like a cutoff of 0.
    negative.setHighPassCutoff (-5.0);
    off.setHighPassCutoff (0.0);
    EXPECT_EQ (cutoffOf (negative), -5.0);
    EXPECT_EQ (this->run (negative, 3000), this->run (off, 3000));
}

// After reset the detector behaves exactly as a fresh one with the same cutoff.
TYPED_TEST (SidechainDetector, ResetClearsStatesButKeepsTheHighPass)
{
    auto detector = this->prepared();
    detector.setHighPassCutoff (60.0);
    // Fills the high-pass and envelope states with a non-zero history before reset.
    this->settle (detector, 2.0, -1.0, 500);
    detector.reset();
    EXPECT_EQ (cutoffOf (detector), 60.0);

    auto fresh = this->prepared();
    fresh.setHighPassCutoff (60.0);
    EXPECT_EQ (this->run (detector, 5000), this->run (fresh, 5000));
}
