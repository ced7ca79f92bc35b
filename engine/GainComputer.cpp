/*
 * Turns the attack and release settings into resistances by table lookup, folds them with the step
 * period into backward-Euler coefficients, and each step solves the timing network implicitly for
 * the new control voltage. prepare sets the period before computing coefficients, because every
 * retention and charge gain depends on it. setSettings recomputes the coefficients only when the
 * settings change. process reads those coefficients and updates the capacitor voltages vTiming and
 * vAuto, which persist from step to step.
 */
#include "GainComputer.h"

#include <cmath>

namespace vedura
{

namespace
{
    // Parallel tables: each setting maps to the resistance at the same index, and the settings
    // must ascend for the lookup's first-match search.
    constexpr double attackTableMs[] { 0.1, 0.3, 1.0, 3.0, 10.0, 30.0 };
    constexpr double attackTableOhms[] { 820.0, 2700.0, 8200.0, 27000.0, 82000.0, 270000.0 };
    constexpr double releaseTableSeconds[] { 0.1, 0.3, 0.6, 1.2 };
    constexpr double releaseTableOhms[] { 91000.0, 270000.0, 560000.0, 1200000.0 };

    /** Piecewise-linear lookup: the first entry i >= 1 whose setting is >= x
        interpolates from entry i - 1; with none, the last resistance. */
    template <int size>
    double interpolateTable (const double (&settings)[size], const double (&ohms)[size], double x) noexcept
    {
        for (int i = 1; i < size; ++i)
        {
            if (settings[i] >= x)
            {
                // Example: attack 5 ms first matches i = 4 (10 ms), so t = (5 - 3) / 7 ≈ 0.286 and
                // the result is 27000 + 55000 * 0.286 ≈ 42700 ohms.
                double t = (x - settings[i - 1]) / (settings[i] - settings[i - 1]);
                // The clamp handles x below the first setting: 0.05 ms gives a negative t, clamped
                // to 0, so the result is 820 ohms.
                t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
                return ohms[i - 1] + (ohms[i] - ohms[i - 1]) * t;
            }
        }
        return ohms[size - 1];
    }
}

double GainComputer::attackResistance (double attackMs) noexcept
{
    return interpolateTable (attackTableMs, attackTableOhms, attackMs);
}

double GainComputer::releaseResistance (double releaseSeconds) noexcept
{
    return interpolateTable (releaseTableSeconds, releaseTableOhms, releaseSeconds);
}

void GainComputer::prepare (double oversampledRate) noexcept
{
    period = 1.0 / oversampledRate;
    computeCoefficients();
    reset();
}

void GainComputer::reset() noexcept
{
    vTiming = 0.0;
    vAuto = 0.0;
    autoMode = false;
}

void GainComputer::setSettings (const Settings& newSettings) noexcept
{
    if (newSettings == settings)
        return;
    settings = newSettings;
    computeCoefficients();
}

void GainComputer::computeCoefficients() noexcept
{
    auto& c = coefficients;
    const bool autoRelease = settings.autoRelease;
    c.rAttack = attackResistance (settings.attackMs);
    const double rRelease = autoRelease ? autoReleaseResistance : releaseResistance (settings.releaseSeconds);

    // Retention k1 = 1 / (T / RC + 1). Example: release 0.3 s gives 270 kohm and RC ≈ 0.127 s; at
    // 192 kHz, k1 ≈ 0.99996.
    c.k1 = 1.0 / (period / (rRelease * timingCapacitance) + 1.0);
    c.k2 = 1.0 / (period / autoTimeConstant + 1.0);
    c.q1 = period / timingCapacitance * c.k1;
    c.q2 = autoRelease ? period / autoCapacitance * c.k2 : 0.0;

    // d divides out the leak's share of the step, so the shared node voltage is (p1 + p2) / d.
    c.d = (c.q1 + c.q2) / leakResistance + 1.0;
    c.gq = (c.q1 + c.q2) / c.d;

    const double s = (settings.ratio - 1.0) / dbToGainFactor - lawOffsetDb;
    c.lawGain = s * controlVoltsPerDb;
    c.thresholdScale = thresholdKneeScale / (lawOffsetDb / s + 1.0);
}

double GainComputer::process (double level, double thresholdVolts) noexcept
{
    const bool autoRelease = settings.autoRelease;
    // Moving vAuto onto vTiming keeps their sum, the control voltage, continuous when the mode
    // flips.
    if (autoRelease != autoMode)
    {
        vTiming = vTiming + vAuto;
        vAuto = 0.0;
        autoMode = autoRelease;
    }

    const auto& c = coefficients;
    const double lawGain = c.lawGain;
    const double p1 = vTiming * c.k1;
    const double p2 = autoRelease ? vAuto * c.k2 : 0.0;
    const double vc = (p1 + p2) / c.d; // capacitor voltage without new charge

    const double scaledThreshold = c.thresholdScale * thresholdVolts;
    double z = level / (scaledThreshold > minimumScaledThreshold ? scaledThreshold : minimumScaledThreshold);
    z = z < 0.0 ? 0.0 : (z > maximumNormalisedLevel ? maximumNormalisedLevel : z);

    constexpr double inverseVt = 1.0 / thermalVoltage;
    double y = vc > 0.0 ? vc : 0.0;
    const double F = (z * exponential (-y * inverseVt) - 1.0) * lawGain - y;
    double ic = 0.0;

    // F > 0 means the law's target lies above the start voltage, so the capacitor charges;
    // otherwise ic stays 0 and only the discharge paths act.
    if (F > 0.0)
    {
        // The capacitor charges: solve y = vc + gc max (min (H(y), 12) - y, 0)
        // within [y, hi], Newton with a bisection fallback.
        const double gc = c.gq / c.rAttack;
        double lo = y;
        // The upper bracket is an explicit-step estimate, capped at 1 V and never below the start
        // voltage.
        double hi = gc * F + y;
        hi = hi < maximumSolveBracket ? hi : maximumSolveBracket;
        hi = hi > y ? hi : y;

        for (int iteration = 0; iteration < maximumIterations; ++iteration)
        {
            const double E = exponential (-y * inverseVt);
            const double H = (z * E - 1.0) * lawGain;
            const double drive = (H < maximumChargeTarget ? H : maximumChargeTarget) - y;
            const double f = y - vc - (drive > 0.0 ? drive : 0.0) * gc;
            if (std::abs (f) < solveTolerance)
                break;
            // A positive residual means y overshoots, so the bracket shrinks from above; otherwise
            // from below.
            if (f > 0.0)
                hi = y;
            else
                lo = y;
            const double sPrime = H < maximumChargeTarget ? lawGain * z * E * inverseVt : 0.0;
            const double fPrime = (sPrime + 1.0) * gc + 1.0;
            y = y - f / fPrime;
            // The negated test also catches a NaN step; any step outside the bracket falls back to
            // bisection.
            if (! (y > lo && y < hi))
                y = (lo + hi) / 2.0;
        }

        const double H = (z * exponential (-y * inverseVt) - 1.0) * lawGain;
        // The charging current is re-evaluated at the solved y, with the target capped at 12 V,
        // and is never negative.
        const double current = ((H < maximumChargeTarget ? H : maximumChargeTarget) - y) / c.rAttack;
        ic = current > 0.0 ? current : 0.0;
    }

    const double i = ic - y / leakResistance;
    vTiming = flush (i * c.q1 + p1);
    // Without auto release vAuto is held at 0, so only vTiming carries the control voltage.
    vAuto = autoRelease ? flush (i * c.q2 + vAuto * c.k2) : 0.0;

    const double controlVoltage = vTiming + vAuto;
    return controlVoltage < 0.0 ? 0.0 : (controlVoltage > maximumControlVoltage ? maximumControlVoltage : controlVoltage);
}

} // namespace vedura
