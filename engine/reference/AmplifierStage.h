#pragma once

#include "DspUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vedura::reference
{

/** Operational amplifier stage: the input buffer (unity gain) or the makeup
    amplifier (gain M / ((M + 1) / 100000 + 1)).

    Per step: soft clip against the rails, a clip-recovery offset that follows
    2 % of the clipped-off excess with a 40 us time constant, a one-pole bandwidth
    limit (6 MHz for the buffer, 12 MHz / (M + 1) for the makeup amplifier), a slew
    limit of 5 V per microsecond and, when noiseAmount > 0, white noise added to the
    result only (never stored in outputState).

    The makeup amplifier's rails sag with the output transformer's primary
    current I: 16.5 - 0.3 I - 350 max (I - 0.038, 0), never below 2 V.

    Edge cases: cachedGain is -1 after prepare, so the first step computes the
    bandwidth coefficient; reset keeps it. outputState is flushed, recoveryState
    is not.
*/
class AmplifierStage
{
public:
    static constexpr double nominalRail = 16.5;
    static constexpr double minimumRail = 2.0;
    static constexpr double softClipKnee = 0.1027704;
    static constexpr double recoveryFraction = 0.02;
    static constexpr double recoveryTimeConstant = 4e-5;
    static constexpr double slewVoltsPerSecond = 5000000.0;
    static constexpr double bufferPoleOmega = 37699111.84307752; // 2 pi 6 MHz
    static constexpr double makeupPoleOmega = 75398223.68615504; // 2 pi 12 MHz, divided by M + 1

    void prepare (double newRate, int32_t seed) noexcept
    {
        rate = newRate;
        outputState = 0.0;
        recoveryState = 0.0;
        noise.reseed (seed);
        recoveryCoefficient = 1.0 - std::exp (-1.0 / (rate * recoveryTimeConstant));
        cachedGain = -1.0;
    }

    /** Clears the output and recovery states and reseeds; keeps cachedGain and the coefficients. */
    void reset() noexcept
    {
        outputState = 0.0;
        recoveryState = 0.0;
        noise.reseed();
    }

    /** Input buffer step: unity gain at the nominal rails. */
    double processInputBuffer (double vIn, double noiseAmount) noexcept
    {
        const double rail = nominalRail;
        const double y = clip (vIn, rail);
        recoveryState = ((vIn - y) * recoveryFraction - recoveryState) * recoveryCoefficient + recoveryState;

        if (cachedGain != 1.0)
        {
            cachedGain = 1.0;
            bandwidthCoefficient = 1.0 - std::exp (-bufferPoleOmega / rate);
        }

        followTarget (y);

        if (noiseAmount > 0.0)
            return outputState + noise.draw() * noiseAmount * std::sqrt (rate * 2.6465619974e-16 * 0.5);

        return outputState;
    }

    /** Makeup amplifier step: vIn after the output coupling high-pass, makeupGain linear,
        primaryCurrent the output transformer's primary current of its previous step (A). */
    double processMakeup (double vIn, double makeupGain, double primaryCurrent, double noiseAmount) noexcept
    {
        const double M = makeupGain;
        const double I = primaryCurrent;
        const double a = vIn * M / ((M + 1.0) / 100000.0 + 1.0);
        const double rail = std::max (nominalRail - 0.3 * I - 350.0 * std::max (I - 0.038, 0.0), minimumRail);
        const double y = clip (a, rail);
        recoveryState = ((a - y) * recoveryFraction - recoveryState) * recoveryCoefficient + recoveryState;

        if (M != cachedGain)
        {
            cachedGain = M;
            bandwidthCoefficient = 1.0 - std::exp (-makeupPoleOmega / (M + 1.0) / rate);
        }

        followTarget (y);

        if (noiseAmount > 0.0)
            return outputState
                   + noise.draw() * noiseAmount * std::sqrt (((M + 1.0) * 2.5e-17 * (M + 1.0) + 1.6465619974000002e-16) * rate * 0.5);

        return outputState;
    }

    /** Soft rail clip: v - softplus (v - rail) + softplus (-v - rail). */
    static double clip (double v, double rail) noexcept
    {
        return v - softplus (v - rail) + softplus (-v - rail);
    }

    /** log (1 + exp (u / k)) k with k = 0.1027704, guarded at u / k = +-35. */
    static double softplus (double u) noexcept
    {
        const double t = u / softClipKnee;
        if (t > 35.0)
            return u;
        if (t < -35.0)
            return std::exp (t) * softClipKnee;
        return std::log1p (std::exp (t)) * softClipKnee;
    }

    double getOutputState() const noexcept { return outputState; }
    double getRecoveryState() const noexcept { return recoveryState; }
    double getRecoveryCoefficient() const noexcept { return recoveryCoefficient; }
    double getCachedGain() const noexcept { return cachedGain; }
    double getBandwidthCoefficient() const noexcept { return bandwidthCoefficient; }
    const NoiseSource& getNoise() const noexcept { return noise; }

private:
    /** Bandwidth-limited, slew-limited step of outputState towards y - recoveryState:
        out[n] = out[n-1] + clamp ((y - r - out[n-1]) c, -5e6 / rate, 5e6 / rate), flushed. */
    void followTarget (double y) noexcept
    {
        const double limit = slewVoltsPerSecond / rate;
        const double delta = std::clamp ((y - recoveryState - outputState) * bandwidthCoefficient, -limit, limit);
        outputState = flush (outputState + delta);
    }

    double rate = 192000.0;
    double outputState = 0.0;
    double recoveryState = 0.0;
    NoiseSource noise;
    double recoveryCoefficient = 0.0;
    double cachedGain = -1.0;
    double bandwidthCoefficient = 0.0;
};

/** First-order coupling high-pass (trapezoidal one-pole).

    s = state;  v = (u - s) c;  state = s + 2 v (flushed);  output u - (s + v)

    with c = g / (g + 1); input coupling g = 1 / (1.88 rate) (time constant 0.94 s),
    output coupling g = 0.15 pi / rate (corner 0.15 Hz).
*/
class CouplingHighPass
{
public:
    enum class Position { input, output };

    static constexpr double inputCouplingG = 0.5319148936170214;   // 1 / 1.88, divided by the rate
    static constexpr double outputCouplingG = 0.47123889803846897; // 0.15 pi, divided by the rate

    void prepare (Position position, double rate) noexcept
    {
        const double g = (position == Position::input ? inputCouplingG : outputCouplingG) / rate;
        coefficient = g / (g + 1.0);
        state = 0.0;
    }

    void reset() noexcept { state = 0.0; }

    double process (double u) noexcept
    {
        const double s = state;
        const double v = (u - s) * coefficient;
        state = flush (s + 2.0 * v);
        return u - (s + v);
    }

    double getCoefficient() const noexcept { return coefficient; }
    double getState() const noexcept { return state; }

private:
    double coefficient = 0.0;
    double state = 0.0;
};

} // namespace vedura::reference
