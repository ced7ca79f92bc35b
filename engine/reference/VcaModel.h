#pragma once

#include "DspUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vedura::reference
{

/** Current-mode VCA gain cell of one channel.

    The input voltage becomes a current through 20 kohm, is split into two
    branches around a control-dependent bias, each branch passes an exponential
    element (0.0061 V per dB of attenuation) with a small gain mismatch, the total
    branch current is soft-limited above 1.4 mA, and the branch difference returns
    through 20 kohm plus a control-dependent offset. Optional noise, a slew-rate
    limit of 24 g / (g + 1) V per microsecond and a trapezoidal output low-pass
    (g = 1 / (8.8e-7 rate)) follow.

    Edge cases: the gain is limited to -100..+30 dB; each branch solve runs at most
    three Newton steps with its exponent limited to -1..1, and a non-finite step
    never ends it early. With noiseAmount <= 0 the noise source is not drawn.
*/
class VcaModel
{
public:
    static constexpr double thermalVoltage = 0.05298392679219673;
    static constexpr double resistance = 20000.0;
    static constexpr double branchGainA = 1.00017375;
    static constexpr double branchGainB = 0.99982625;
    static constexpr double exponentSlope = 0.395;
    static constexpr double voltsPerDb = 0.0061;
    static constexpr double currentLimit = 0.0014;
    static constexpr double currentLimitKnee = 0.00043000000000000004;
    static constexpr double restBiasSquared = 4.0000000000000007e-10;
    static constexpr double outputFilterG = 1136363.6363636362; // 1 / 8.8e-7, divided by the rate
    static constexpr double slewVoltsPerSecond = 12000000.0;

    /** Result of the gain cell before noise, slew limit and output low-pass. */
    struct GainCellResult
    {
        double out;  // volts
        double gain; // linear gain g
        double bias; // branch bias current (A)
    };

    void prepare (double newRate, int32_t seed) noexcept
    {
        rate = newRate;
        noise.reseed (seed);
        outputFilter.coefficient = TptOnePole::coefficientFor (outputFilterG / rate);
        slewState = 0.0;
        outputFilter.state = 0.0;
    }

    void reset() noexcept
    {
        slewState = 0.0;
        outputFilter.state = 0.0;
        noise.reseed();
    }

    /** One oversampled step: v in volts, controlVoltage 0..0.61 V, noiseAmount 0..1. */
    double process (double v, double controlVoltage, double noiseAmount) noexcept
    {
        const auto cell = gainCell (v, controlVoltage);
        double out = cell.out;

        if (noiseAmount > 0.0)
        {
            const double g = cell.gain;
            const double sg = std::sqrt (g);
            const double n = noise.draw();
            // Output noise density in V^2/Hz: shot noise of the biased branches, gain-scaled
            // input noise, control-port noise and the output stage floor.
            const double density = 1.233 * ((cell.bias * sg / 2e-5) * ((g * sg + sg) * 5.06e-8 * 5.06e-8)
                                            + g * g * 2.8e-8 * 2.8e-8 + g * 8.7e-9 * 8.7e-9 + 4.0000000000000004e-16);
            out = out + n * noiseAmount * std::sqrt (density) * std::sqrt (rate * 0.5);
        }

        // Slew limit, proportional to g / (g + 1); slewState is not flushed (it carries the offset).
        const double limit = (slewVoltsPerSecond / rate) * 2.0 * cell.gain / (cell.gain + 1.0);
        const double delta = std::clamp (out - slewState, -limit, limit);
        slewState = slewState + delta;

        return outputFilter.lowPass (slewState);
    }

    /** The gain cell alone (no noise, slew limit or low-pass); process calls this. */
    static GainCellResult gainCell (double v, double controlVoltage) noexcept
    {
        const double gainDb = std::clamp (-controlVoltage / voltsPerDb, -100.0, 30.0);
        const double g = std::exp (gainDb * dbToGainFactor);
        const double tolerance = (g <= 1.0 && std::abs (v) <= 40.0) ? 0.01 : 1e-7;

        const double i = v / resistance;
        const double bias = std::sqrt (i * 0.25 * i + restBiasSquared / g);
        const double h = i * 0.5;
        const double iA = h + bias;
        const double iB = bias - h;

        double oA = branch (iA, branchGainA, g, tolerance);
        double oB = branch (iB, branchGainB, g, tolerance);

        // Soft limit of the total branch current above 1.4 mA.
        const double total = ((iB + iA) + oA) + oB;
        if (total > currentLimit)
        {
            const double over = total - currentLimit;
            const double m = (over / (over / currentLimitKnee + 1.0) + currentLimit) / total;
            oA = oA * m;
            oB = oB * m;
        }

        const double out = (oA - oB) * resistance + (g * 0.0002 + 0.00018);
        return { out, g, bias };
    }

    double getSlewState() const noexcept { return slewState; }
    double getOutputFilterState() const noexcept { return outputFilter.state; }
    double getOutputFilterCoefficient() const noexcept { return outputFilter.coefficient; }
    const NoiseSource& getNoise() const noexcept { return noise; }

private:
    /** Exponential branch: solves y = a g m exp ((a - y) 0.395 / Vt) by at most three
        Newton steps from y = a g m, exponent limited to -1..1; stops when a finite
        step is within the relative tolerance of the updated y. */
    static double branch (double a, double m, double g, double tolerance) noexcept
    {
        const double y0 = a * g * m;
        double y = y0;

        for (int iteration = 0; iteration < 3; ++iteration)
        {
            const double e = std::clamp ((a - y) * exponentSlope / thermalVoltage, -1.0, 1.0);
            const double E = std::exp (e);
            const double delta = (y - E * y0) / (E * y0 * exponentSlope / thermalVoltage + 1.0);
            y = y - delta;

            if (std::isfinite (delta) && std::abs (delta) <= std::max (std::abs (y), 1e-30) * tolerance)
                break;
        }

        return y;
    }

    double rate = 192000.0;
    double slewState = 0.0;
    NoiseSource noise;
    TptOnePole outputFilter; // coefficient, then state
};

} // namespace vedura::reference
