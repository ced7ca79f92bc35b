#include "AmplifierStage.h"
#include "reference/AmplifierStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vedura::reference
{
namespace
{

constexpr int32_t bufferSeed = 136768065;
constexpr int32_t makeupSeed = 160637953;

AmplifierStage preparedStage (double rate, int32_t seed = bufferSeed)
{
    AmplifierStage stage;
    stage.prepare (rate, seed);
    return stage;
}

// Slew limit 5 V per microsecond: 52.08 V per step at 96 kHz, 3.255 V at 1536 kHz.
TEST (AmplifierStage, TenVoltStepIsSlewLimited)
{
    struct Case
    {
        double rate;
        double limitPerStep;
        int stepsToSettle;
    };
    const Case cases[] = { { 96000.0, 52.083333333333336, 1 }, { 1536000.0, 3.2552083333333335, 4 } };

    for (const bool makeup : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << (makeup ? "makeup" : "input buffer") << ", rate " << c.rate);
            auto stage = preparedStage (c.rate);
            // The makeup amplifier at 0 dB has a gain of 1 / 1.00002.
            const double target = makeup ? 10.0 / 1.00002 : 10.0;
            const auto step = [&] { return makeup ? stage.processMakeup (10.0, 1.0, 0.0, 0.0) : stage.processInputBuffer (10.0, 0.0); };

            for (int n = 1; n < c.stepsToSettle; ++n)
            {
                step();
                EXPECT_NEAR (stage.getOutputState(), n * c.limitPerStep, 1e-12) << "step " << n;
            }
            step();
            EXPECT_NEAR (stage.getOutputState(), target, 1e-9);
        }
}

// A steady 1 V passes the buffer unchanged; the input coupling then decays it with a
// 0.94 s time constant, the output coupling with 1 / (0.3 pi) s (0.15 Hz).
TEST (CouplingHighPass, DecaysWithItsTimeConstant)
{
    struct Case
    {
        CouplingHighPass::Position position;
        double timeConstant;
    };
    const Case cases[] = { { CouplingHighPass::Position::input, 0.94 },
                           { CouplingHighPass::Position::output, 1.0 / (0.3 * std::numbers::pi) } };
    const double rate = 96000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time constant " << c.timeConstant);
        auto buffer = preparedStage (rate);
        CouplingHighPass highPass;
        highPass.prepare (c.position, rate);

        const double first = highPass.process (buffer.processInputBuffer (1.0, 0.0));
        EXPECT_NEAR (buffer.getOutputState(), 1.0, 1e-15);

        const int steps = static_cast<int> (std::lround (c.timeConstant * rate));
        double y = first;
        for (int n = 0; n < steps; ++n)
            y = highPass.process (buffer.processInputBuffer (1.0, 0.0));

        EXPECT_NEAR (y / first, std::exp (-static_cast<double> (steps) / (c.timeConstant * rate)), 1e-6);
    }
}

TEST (CouplingHighPass, ResetClearsTheState)
{
    CouplingHighPass highPass;
    highPass.prepare (CouplingHighPass::Position::output, 192000.0);
    for (int n = 0; n < 1000; ++n)
        highPass.process (3.0);
    EXPECT_NE (highPass.getState(), 0.0);

    highPass.reset();
    EXPECT_EQ (highPass.getState(), 0.0);
}

// The makeup pole sits at 12 MHz / (M + 1); a small step below the slew limit
// reaches (1 - exp (-omega / rate)) of its target in the first step.
TEST (AmplifierStage, MakeupPoleFollowsTheGain)
{
    struct Case
    {
        double makeupDb;
        double expectedPoleHz;
        double toleranceHz;
    };
    const Case cases[] = { { 0.0, 6.0e6, 6.0e3 }, { 24.0, 712.2e3, 0.5e3 } };
    const double rate = 1536000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "makeup " << c.makeupDb << " dB");
        const double M = std::exp (c.makeupDb * dbToGainFactor);
        auto stage = preparedStage (rate, makeupSeed);

        const double vIn = 0.01;
        const double target = vIn * M / ((M + 1.0) / 100000.0 + 1.0);
        stage.processMakeup (vIn, M, 0.0, 0.0);
        const double pole = -std::log1p (-stage.getOutputState() / target) * rate / (2.0 * std::numbers::pi);
        EXPECT_NEAR (pole, c.expectedPoleHz, c.toleranceHz);

        for (int n = 0; n < 20; ++n)
            stage.processMakeup (vIn, M, 0.0, 0.0);
        EXPECT_NEAR (stage.getOutputState(), target, 1e-15);
    }
}

// Driven far beyond the rails the clip returns the rail itself; at 96 kHz the first
// step reaches it less the recovery offset, so outputState + recoveryState is the rail.
TEST (AmplifierStage, MakeupRailSagsWithPrimaryCurrent)
{
    struct Case
    {
        double primaryCurrent;
        double expectedRail;
    };
    const Case cases[] = {
        { 0.0, 16.5 },
        { 0.038, 16.4886 },
        { 0.05, 12.285 }, // 16.5 - 0.015 - 4.2
        { 0.1, 2.0 },     // never below 2 V
    };

    for (const double sign : { 1.0, -1.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "primary current " << c.primaryCurrent << ", sign " << sign);
            auto stage = preparedStage (96000.0, makeupSeed);
            stage.processMakeup (sign * 40.0, 1.0, c.primaryCurrent, 0.0);
            EXPECT_NEAR (stage.getOutputState() + stage.getRecoveryState(), sign * c.expectedRail, 1e-12);
        }
}

// 20 V into the buffer clips softly at 16.5 V; the recovery state follows 2 % of the
// clipped-off excess with a 40 us time constant (8 steps at 200 kHz).
TEST (AmplifierStage, InputBufferClipAndRecovery)
{
    auto stage = preparedStage (200000.0);
    stage.processInputBuffer (20.0, 0.0);
    const double y = stage.getOutputState() + stage.getRecoveryState();
    EXPECT_NEAR (y, 16.5, 1e-9);

    for (int n = 1; n < 8; ++n)
        stage.processInputBuffer (20.0, 0.0);
    EXPECT_NEAR (stage.getRecoveryState(), 0.02 * (20.0 - y) * (1.0 - std::exp (-1.0)), 1e-14);

    for (int n = 0; n < 400; ++n)
        stage.processInputBuffer (20.0, 0.0);
    EXPECT_NEAR (stage.getRecoveryState(), 0.02 * (20.0 - y), 1e-14);
    EXPECT_NEAR (stage.getOutputState(), y - 0.02 * (20.0 - y), 1e-12);

    // Back inside the rails the offset decays and the output returns to the input.
    for (int n = 0; n < 400; ++n)
        stage.processInputBuffer (1.0, 0.0);
    EXPECT_NEAR (stage.getOutputState(), 1.0, 1e-12);
}

/** The fast engine's amplifiers and coupling filter behind the reference's
    one-channel calls: both lanes carry the channel, the left one is read. */
struct FastAmplifier
{
    vedura::AmplifierStage stage;

    void prepare (double rate, int32_t seed) { stage.prepare (rate, seed, seed); }
    void reset() { stage.reset(); }
    double processMakeup (double v, double gain, double current, double noise)
    {
        stage.setMakeupGain (gain);
        return stage.processMakeup (StereoPair::both (v), StereoPair::both (current), noise).left();
    }
    double processInputBuffer (double v, double noise) { return stage.processInputBuffer (StereoPair::both (v), noise).left(); }
};

struct FastCoupling
{
    vedura::CouplingHighPass filter;

    void prepare (CouplingHighPass::Position position, double rate)
    {
        filter.prepare (position == CouplingHighPass::Position::input ? vedura::CouplingHighPass::Position::input
                                                                      : vedura::CouplingHighPass::Position::output,
                        rate);
    }
    void reset() { filter.reset(); }
    double process (double u) { return filter.process (StereoPair::both (u)).left(); }
};

template <typename Stages>
class AmplifierReset : public ::testing::Test
{
};

struct ReferenceStages
{
    using Amplifier = AmplifierStage;
    using Coupling = CouplingHighPass;
};

struct FastStages
{
    using Amplifier = FastAmplifier;
    using Coupling = FastCoupling;
};

using StageKinds = ::testing::Types<ReferenceStages, FastStages>;
TYPED_TEST_SUITE (AmplifierReset, StageKinds);

// reset clears the output and recovery states and restarts the noise, and keeps
// the coefficients: afterwards the same calls repeat a fresh stage's output exactly.
TYPED_TEST (AmplifierReset, AfterResetTheStageRepeatsAFreshOne)
{
    const auto run = [] (auto& stage) {
        std::vector<double> out;
        for (int n = 0; n < 400; ++n)
        {
            const double v = 30.0 * std::sin (0.05 * n);
            out.push_back (stage.processMakeup (v, 3.98, 0.01, 1.0));
            out.push_back (stage.processInputBuffer (v, 1.0));
        }
        return out;
    };
    typename TypeParam::Amplifier fresh;
    fresh.prepare (192000.0, makeupSeed);
    const auto expected = run (fresh);

    typename TypeParam::Amplifier used;
    used.prepare (192000.0, makeupSeed);
    run (used);
    used.reset();
    EXPECT_EQ (run (used), expected);
}

TYPED_TEST (AmplifierReset, AfterResetTheCouplingHighPassRepeatsAFreshOne)
{
    for (auto position : { CouplingHighPass::Position::input, CouplingHighPass::Position::output })
    {
        const auto run = [] (auto& filter) {
            std::vector<double> out;
            for (int n = 0; n < 1000; ++n)
                out.push_back (filter.process (3.0 + std::sin (0.01 * n)));
            return out;
        };
        typename TypeParam::Coupling fresh;
        fresh.prepare (position, 192000.0);
        const auto expected = run (fresh);

        typename TypeParam::Coupling used;
        used.prepare (position, 192000.0);
        run (used);
        used.reset();
        EXPECT_EQ (run (used), expected);
    }
}

// Noise is added to the result only, one draw per step, never when noiseAmount is 0.
TEST (AmplifierStage, NoiseLevelAndDraws)
{
    struct Case
    {
        bool makeup;
        double rate;
        double makeupGain;
        double expectedRms; // per unit noise amount
    };
    const auto makeupRms = [] (double M, double rate) { return std::sqrt (((M + 1.0) * 2.5e-17 * (M + 1.0) + 1.6465619974e-16) * rate * 0.5); };
    const Case cases[] = {
        { false, 96000.0, 1.0, std::sqrt (96000.0 * 2.6465619974e-16 * 0.5) },
        { true, 192000.0, 1.0, makeupRms (1.0, 192000.0) },
        { true, 192000.0, 15.848931924611133, makeupRms (15.848931924611133, 192000.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.makeup ? "makeup" : "input buffer") << ", gain " << c.makeupGain);
        auto stage = preparedStage (c.rate, c.makeup ? makeupSeed : bufferSeed);
        const auto step = [&] (double vIn, double w) {
            return c.makeup ? stage.processMakeup (vIn, c.makeupGain, 0.0, w) : stage.processInputBuffer (vIn, w);
        };

        for (int n = 0; n < 100; ++n)
            step (0.1, 0.0);
        EXPECT_EQ (stage.getNoise().state, static_cast<uint32_t> (c.makeup ? makeupSeed : bufferSeed));

        NoiseSource reference;
        reference.reseed (c.makeup ? makeupSeed : bufferSeed);
        const int count = 100000;
        double sumSquares = 0.0;
        for (int n = 0; n < count; ++n)
        {
            const double result = step (0.1, 0.5);
            const double d = (result - stage.getOutputState()) / 0.5;
            sumSquares += d * d;
            reference.draw();
        }
        EXPECT_EQ (stage.getNoise().state, reference.state);
        EXPECT_NEAR (std::sqrt (sumSquares / count), c.expectedRms, c.expectedRms * 0.02);
    }
}

} // namespace
} // namespace vedura::reference
