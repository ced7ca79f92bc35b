#pragma once

#include "DspUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vedura
{

/** A stereo pair of operational amplifier stages (left and right in the lanes
    of one register): the input buffers (unity gain) or the makeup amplifiers
    (gain M / ((M + 1) / 100000 + 1)).

    Per step: soft clip against the rails, a clip-recovery offset that follows
    2 % of the clipped-off excess with a 40 us time constant, a one-pole bandwidth
    limit (6 MHz for the buffer, 12 MHz / (M + 1) for the makeup amplifier), a slew
    limit of 5 V per microsecond and, when noiseAmount > 0, white noise added to the
    result only (never stored in outputState), from one noise source per channel.

    The makeup amplifier's rails sag with the output transformer's primary
    current I: 16.5 - 0.3 I - 350 max (I - 0.038, 0), never below 2 V.

    Coefficients: prepare sets the buffer's; setMakeupGain computes the makeup
    amplifier's record when the smoothed makeup moves. outputState is flushed,
    recoveryState is not.
*/
class AmplifierStage
{
public:
    static constexpr double nominalRail = 16.5;
    static constexpr double minimumRail = 2.0;
    static constexpr double softClipKnee = 0.1027704;
    static constexpr double softClipGuard = 35.0; // |u / knee| beyond which softplus takes its asymptotes
    static constexpr double negligibleTail = 60.0; // -u / knee beyond which the tail exp (u / k) k < 1e-27 V is dropped
    static constexpr double recoveryFraction = 0.02;
    static constexpr double recoveryTimeConstant = 4e-5;
    static constexpr double slewVoltsPerSecond = 5000000.0;
    static constexpr double bufferPoleOmega = 37699111.84307752; // 2 pi 6 MHz
    static constexpr double makeupPoleOmega = 75398223.68615504; // 2 pi 12 MHz, divided by M + 1
    static constexpr double railSagPerAmp = 0.3;
    static constexpr double railCollapseThreshold = 0.038; // A
    static constexpr double railCollapsePerAmp = 350.0;
    static constexpr double openLoopGain = 100000.0;
    static constexpr double bufferNoiseDensity = 2.6465619974e-16;            // V^2/Hz
    static constexpr double makeupNoisePerGainSquared = 2.5e-17;              // V^2/Hz per (M + 1)^2
    static constexpr double makeupNoiseFloorDensity = 1.6465619974000002e-16; // V^2/Hz

    /** What the makeup gain M decides, computed when it moves. */
    struct MakeupCoefficients
    {
        double gain = -1.0;                 // M; -1 until the first setMakeupGain
        double gainDivisor = 1.0;           // (M + 1) / 100000 + 1
        double closedLoopGain = 0.0;        // M / gainDivisor
        double bandwidthCoefficient = 0.0;  // 1 - exp (-12 MHz 2 pi / (M + 1) / rate)
        double noiseScale = 0.0;            // sqrt (noise density x rate / 2)
    };

    /** seeds: left, right. */
    void prepare (double newRate, int32_t leftSeed, int32_t rightSeed) noexcept
    {
        rate = newRate;
        outputState = {};
        recoveryState = {};
        noise[0].reseed (leftSeed);
        noise[1].reseed (rightSeed);
        recoveryCoefficient = 1.0 - exponential (-1.0 / (rate * recoveryTimeConstant));
        slewLimit = slewVoltsPerSecond / rate;
        bufferBandwidthCoefficient = 1.0 - exponential (-bufferPoleOmega / rate);
        bufferNoiseScale = std::sqrt (rate * bufferNoiseDensity * 0.5);
        makeup = {};
    }

    /** Clears the output and recovery states and reseeds; keeps the coefficients. */
    void reset() noexcept
    {
        outputState = {};
        recoveryState = {};
        noise[0].reseed();
        noise[1].reseed();
    }

    /** Computes the makeup amplifiers' coefficients for the linear gain M. */
    void setMakeupGain (double M) noexcept
    {
        if (sameValue (M, makeup.gain))
            return;
        makeup.gain = M;
        makeup.gainDivisor = (M + 1.0) / openLoopGain + 1.0;
        makeup.closedLoopGain = M / makeup.gainDivisor;
        makeup.bandwidthCoefficient = 1.0 - exponential (-makeupPoleOmega / (M + 1.0) / rate);
        makeup.noiseScale = std::sqrt (((M + 1.0) * makeupNoisePerGainSquared * (M + 1.0) + makeupNoiseFloorDensity) * rate * 0.5);
    }

    /** Input buffer step: unity gain at the nominal rails. */
    StereoPair processInputBuffer (StereoPair vIn, double noiseAmount) noexcept
    {
        const StereoPair y = clip (vIn, StereoPair::both (nominalRail));
        updateRecovery (vIn, y);
        followTarget (y, bufferBandwidthCoefficient);
        return withNoise (noiseAmount, bufferNoiseScale);
    }

    /** Makeup amplifier step with the gain of the last setMakeupGain: vIn after the
        output coupling high-pass, primaryCurrent the output transformers' primary
        currents of their previous step (A). */
    StereoPair processMakeup (StereoPair vIn, StereoPair primaryCurrent, double noiseAmount) noexcept
    {
        using namespace lanes;
        const auto both = [] (double x) { return StereoPair::both (x); };
        const StereoPair I = primaryCurrent;
        const StereoPair a = vIn * both (makeup.closedLoopGain);
        const StereoPair rail = max (both (nominalRail) - both (railSagPerAmp) * I
                                         - both (railCollapsePerAmp) * max (I - both (railCollapseThreshold), both (0.0)),
                                     both (minimumRail));
        const StereoPair y = clip (a, rail);
        updateRecovery (a, y);
        followTarget (y, makeup.bandwidthCoefficient);
        return withNoise (noiseAmount, makeup.noiseScale);
    }

    /** Soft rail clip: v - softplus (v - rail) + softplus (-v - rail). Well inside
        the rails all four softplus terms of the pair take their exponential
        tails, evaluated as two exponential pairs; further inside (u / k below
        -60) the tails are below 1e-27 V and count as 0. */
    static StereoPair clip (StereoPair v, StereoPair rail) noexcept
    {
        const StereoPair knee = StereoPair::both (softClipKnee);
        const StereoPair inverseKnee = StereoPair::both (1.0 / softClipKnee);
        const StereoPair upper = (v - rail) * inverseKnee;
        const StereoPair lower = (-v - rail) * inverseKnee;
        if (((upper < StereoPair::both (-negligibleTail)) & (lower < StereoPair::both (-negligibleTail))).both())
            return v;
        const StereoPair guard = StereoPair::both (-softClipGuard);
        if (((upper < guard) & (lower < guard)).both())
            return v - exponential (upper) * knee + exponential (lower) * knee;

        return { clip (v.left(), rail.left()), clip (v.right(), rail.right()) };
    }

    static double clip (double v, double rail) noexcept
    {
        return v - softplus (v - rail) + softplus (-v - rail);
    }

    /** log (1 + exp (u / k)) k with k = 0.1027704, guarded at u / k = +-35. */
    static double softplus (double u) noexcept
    {
        const double t = u / softClipKnee;
        if (t > softClipGuard)
            return u;
        if (t < -softClipGuard)
            return exponential (t) * softClipKnee;
        return logOnePlus (exponential (t)) * softClipKnee;
    }

private:
    void updateRecovery (StereoPair in, StereoPair clipped) noexcept
    {
        const auto both = [] (double x) { return StereoPair::both (x); };
        recoveryState = ((in - clipped) * both (recoveryFraction) - recoveryState) * both (recoveryCoefficient) + recoveryState;
    }

    /** Bandwidth-limited, slew-limited step of outputState towards y - recoveryState:
        out[n] = out[n-1] + clamp ((y - r - out[n-1]) c, -5e6 / rate, 5e6 / rate), flushed. */
    void followTarget (StereoPair y, double bandwidthCoefficient) noexcept
    {
        const StereoPair limit = StereoPair::both (slewLimit);
        const StereoPair delta = clamp ((y - recoveryState - outputState) * StereoPair::both (bandwidthCoefficient), -limit, limit);
        outputState = flush (outputState + delta);
    }

    /** The output, plus noise drawn from each channel's source when noiseAmount > 0. */
    StereoPair withNoise (double noiseAmount, double scale) noexcept
    {
        if (! (noiseAmount > 0.0))
            return outputState;
        const StereoPair draws { noise[0].draw(), noise[1].draw() };
        return outputState + draws * StereoPair::both (noiseAmount) * StereoPair::both (scale);
    }

    double rate = 192000.0;
    StereoPair outputState {};
    StereoPair recoveryState {};
    NoiseSource noise[2];
    double recoveryCoefficient = 0.0;
    double slewLimit = slewVoltsPerSecond / 192000.0;
    double bufferBandwidthCoefficient = 0.0;
    double bufferNoiseScale = 0.0;
    MakeupCoefficients makeup;
};

/** A stereo pair of first-order coupling high-passes (trapezoidal one-poles).

    s = state;  v = (u - s) c;  state = s + 2 v (flushed);  output u - (s + v)

    with c = g / (g + 1); input coupling g = 1 / (1.88 rate) (time constant 0.94 s),
    output coupling g = 0.15 pi / rate (corner 0.15 Hz).

    This is TptOnePole's response, but the state update s + 2 v rounds
    differently from TptOnePole's (s + v) + v, and these filters' states are
    part of the model's output: they keep their own step on purpose.
*/
class CouplingHighPass
{
public:
    enum class Position { input, output };

    static constexpr double inputCouplingG = 0.5319148936170214;   // 1 / 1.88, divided by the rate
    static constexpr double outputCouplingG = 0.47123889803846897; // 0.15 pi, divided by the rate

    void prepare (Position position, double rate) noexcept
    {
        coefficient = TptOnePole::coefficientFor ((position == Position::input ? inputCouplingG : outputCouplingG) / rate);
        state = {};
    }

    void reset() noexcept { state = {}; }

    StereoPair process (StereoPair u) noexcept
    {
        const StereoPair s = state;
        const StereoPair v = (u - s) * StereoPair::both (coefficient);
        state = flush (s + StereoPair::both (2.0) * v);
        return u - (s + v);
    }

private:
    double coefficient = 0.0;
    StereoPair state {};
};

} // namespace vedura
