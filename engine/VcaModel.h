#pragma once

#include "DspUtilities.h"
#include "QuadLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vedura
{

/** Current-mode VCA gain cells of a stereo pair (left and right in the lanes
    of one register; both follow one control voltage).

    The input voltage becomes a current through 20 kohm, is split into two
    branches around a control-dependent bias, each branch passes an exponential
    element (0.0061 V per dB of attenuation) with a small gain mismatch, the total
    branch current is soft-limited above 1.4 mA, and the branch difference returns
    through 20 kohm plus a control-dependent offset. Optional noise, a slew-rate
    limit of 24 g / (g + 1) V per microsecond and a trapezoidal output low-pass
    (g = 1 / (8.8e-7 rate)) follow.

    Edge cases: the gain is limited to -100..+30 dB; each branch solve runs at most
    three Newton steps with its exponent limited to -1..1, and a non-finite step
    never ends it early. The branch solves stop on a relative step, so each lane's
    iteration path is part of the model: every lane iterates exactly as a single
    channel would, with the scalar exponential. With noiseAmount <= 0 the noise
    sources are not drawn.
*/
class VcaModel
{
public:
    static constexpr double resistance = 20000.0;
    static constexpr double branchGainA = 1.00017375;
    static constexpr double branchGainB = 0.99982625;
    static constexpr double exponentSlope = 0.395;
    static constexpr double currentLimit = 0.0014;
    static constexpr double currentLimitKnee = 0.00043000000000000004;
    static constexpr double restBiasSquared = 4.0000000000000007e-10;
    static constexpr double outputFilterG = 1136363.6363636362; // 1 / 8.8e-7, divided by the rate
    static constexpr double slewVoltsPerSecond = 12000000.0;
    static constexpr double minimumGainDb = -100.0;
    static constexpr double maximumGainDb = 30.0;
    static constexpr double looseTolerance = 0.01;   // relative branch step at unity gain or below, |v| <= 40 V
    static constexpr double tightTolerance = 1e-7;   // relative branch step otherwise
    static constexpr double looseToleranceVolts = 40.0;
    static constexpr int branchIterations = 3;
    static constexpr double offsetPerGain = 0.0002;  // V: control feed-through, per unit of gain
    static constexpr double offsetFixed = 0.00018;   // V

    /** What the control voltage decides for both channels, computed once per step. */
    struct Control
    {
        double gain;          // linear gain g
        double restBiasShare; // restBiasSquared / g
        double offset;        // g 0.0002 + 0.00018, volts
        double slewLimit;     // volts per step: (12 V/us / rate) 2 g / (g + 1)
    };

    /** Result of the gain cells before noise, slew limit and output low-pass. */
    struct GainCellResult
    {
        StereoPair out {};  // volts
        double gain;     // linear gain g
        StereoPair bias {}; // branch bias currents (A)
    };

    /** The control record for a control voltage of 0..0.61 V at this pair's rate. */
    Control controlFor (double controlVoltage) const noexcept
    {
        const double gainDb = std::clamp (-controlVoltage / controlVoltsPerDb, minimumGainDb, maximumGainDb);
        const double g = exponential (gainDb * dbToGainFactor);
        return { g, restBiasSquared / g, g * offsetPerGain + offsetFixed, slewPerStep * 2.0 * g / (g + 1.0) };
    }

    /** seeds: left, right. */
    void prepare (double newRate, int32_t leftSeed, int32_t rightSeed) noexcept
    {
        rate = newRate;
        noise[0].reseed (leftSeed);
        noise[1].reseed (rightSeed);
        outputFilter.coefficient = TptOnePole::coefficientFor (outputFilterG / rate);
        slewPerStep = slewVoltsPerSecond / rate;
        noiseBandwidthScale = std::sqrt (rate * 0.5);
        slewState = {};
        outputFilter.reset();
    }

    void reset() noexcept
    {
        slewState = {};
        outputFilter.reset();
        noise[0].reseed();
        noise[1].reseed();
    }

    /** One oversampled step: v in volts, control from controlFor, noiseAmount 0..1. */
    StereoPair process (StereoPair v, const Control& control, double noiseAmount) noexcept
    {
        const auto cell = gainCell (v, control);
        StereoPair out = cell.out;

        if (noiseAmount > 0.0)
        {
            const double g = cell.gain;
            const double sg = std::sqrt (g);
            const double bias[2] { cell.bias.left(), cell.bias.right() };
            double added[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const double n = noise[ch].draw();
                // Output noise density in V^2/Hz: shot noise of the biased branches, gain-scaled
                // input noise, control-port noise and the output stage floor.
                const double density = 1.233 * ((bias[ch] * sg / 2e-5) * ((g * sg + sg) * 5.06e-8 * 5.06e-8)
                                                + g * g * 2.8e-8 * 2.8e-8 + g * 8.7e-9 * 8.7e-9 + 4.0000000000000004e-16);
                added[ch] = n * noiseAmount * std::sqrt (density) * noiseBandwidthScale;
            }
            out = out + StereoPair { added[0], added[1] };
        }

        // Slew limit, proportional to g / (g + 1); slewState is not flushed (it carries the offset).
        const StereoPair limit = StereoPair::both (control.slewLimit);
        slewState = slewState + clamp (out - slewState, -limit, limit);

        // Trapezoidal output low-pass.
        return outputFilter.lowPass (slewState);
    }

    /** The gain cells alone (no noise, slew limit or low-pass); process calls this. */
    static GainCellResult gainCell (StereoPair v, const Control& control) noexcept
    {
        using namespace lanes;
        const auto both = [] (double x) { return StereoPair::both (x); };
        const double g = control.gain;
        const LaneMask loose = (g <= 1.0 ? LaneMask::all() : LaneMask {}) & (abs (v) <= both (looseToleranceVolts));
        const StereoPair tolerance = select (loose, both (looseTolerance), both (tightTolerance));

        const StereoPair i = v * both (1.0 / resistance);
        const StereoPair bias = sqrt (i * both (0.25) * i + both (control.restBiasShare));
        const StereoPair h = i * both (0.5);
        const StereoPair iA = h + bias;
        const StereoPair iB = bias - h;

        // Both branches of both lanes in one four-lane solve.
        const QuadLanes branches = branch ({ iA, iB }, g, { tolerance, tolerance });
        StereoPair oA = branches.first;
        StereoPair oB = branches.second;

        // Soft limit of the total branch current above 1.4 mA.
        const StereoPair total = ((iB + iA) + oA) + oB;
        const LaneMask limited = total > both (currentLimit);
        if (limited.any())
        {
            const StereoPair over = total - both (currentLimit);
            const StereoPair m = (over / (over / both (currentLimitKnee) + both (1.0)) + both (currentLimit)) / total;
            oA = select (limited, oA * m, oA);
            oB = select (limited, oB * m, oB);
        }

        const StereoPair out = (oA - oB) * both (resistance) + both (control.offset);
        return { out, g, bias };
    }

    GainCellResult gainCell (StereoPair v, double controlVoltage) const noexcept { return gainCell (v, controlFor (controlVoltage)); }

private:
    /** Exponential branches: branch A of both lanes in the first half, branch B
        in the second. Solves y = a g m exp ((a - y) 0.395 / Vt) by at most three
        Newton steps from y = a g m, exponent limited to -1..1; a lane stops when a
        finite step is within its relative tolerance of the updated y and is not
        touched again. */
    static QuadLanes branch (QuadLanes a, double g, QuadLanes tolerance) noexcept
    {
        using namespace lanes;
        const auto both = [] (double x) { return QuadLanes::both (x); };
        const QuadLanes slopeOverVt = both (exponentSlope / thermalVoltage);
        const QuadLanes y0 = a * both (g) * QuadLanes::halves (branchGainA, branchGainB);
        QuadLanes y = y0;
        QuadMask active = QuadMask::all();

        for (int iteration = 0; iteration < branchIterations && active.any(); ++iteration)
        {
            const QuadLanes e = clamp ((a - y) * slopeOverVt, both (-1.0), both (1.0));
            // Lanes that stopped iterating read 1; the pair exponential gives
            // each lane exactly the scalar (one-channel) value the stopping
            // test below must see.
            const auto expWhereActive = [] (StereoPair x, LaneMask wanted) {
                return select (wanted, exponential (x), StereoPair::both (1.0));
            };
            const QuadLanes E { expWhereActive (e.first, active.first), expWhereActive (e.second, active.second) };
            const QuadLanes delta = (y - E * y0) / (E * y0 * slopeOverVt + both (1.0));
            y = select (active, y - delta, y);

            const QuadMask stops = isFinite (delta) & (abs (delta) <= max (abs (y), both (1e-30)) * tolerance);
            active = active & ~stops;
        }

        return y;
    }

    double rate = 192000.0;
    double slewPerStep = slewVoltsPerSecond / 192000.0;
    double noiseBandwidthScale = 0.0;
    StereoPair slewState {};
    TptOnePole outputFilter;
    NoiseSource noise[2];
};

} // namespace vedura
