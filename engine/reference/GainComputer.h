#pragma once

namespace vedura::reference
{

/** Timing network and control law of the compressor.

    A charging resistor rAttack (set by the attack time) feeds a 0.47 uF timing
    capacitor that discharges through rRelease and a 3.3 Mohm leak; with auto
    release a second 6.8 uF capacitor (5.1 s) shares the charge. The charging
    target follows the ratio-dependent control law

        H(y) = (z exp (-y / Vt) - 1) lawGain,      z = level / (thresholdScale thresholdVolts),

    evaluated at the new control voltage y itself, so each step is solved
    implicitly (at most 16 Newton steps, bracketed, bisection fallback).
    Backward-Euler update of each capacitor voltage v with retention k and
    charge gain q:  v' = i q + v k,  i = ic - y / 3.3 Mohm.

    The result is the control voltage in volts at 6.1 mV per dB of gain
    reduction, limited to 0..0.61 V.
*/
struct GainComputer
{
    static constexpr double timingCapacitance = 4.7e-7;
    static constexpr double autoCapacitance = 6.8e-6;
    static constexpr double autoTimeConstant = 5.1;
    static constexpr double leakResistance = 3300000.0;
    static constexpr double autoReleaseResistance = 91000.0;
    static constexpr double thermalVoltage = 0.05298392679219673; // exp (-y / Vt) = 10^(-y / 0.122)
    static constexpr double dbToGainFactor = 0.11512925464970228;
    static constexpr double voltsPerDb = 0.0061;
    static constexpr double maximumControlVoltage = 0.61;
    static constexpr double maximumChargeTarget = 12.0;
    static constexpr double maximumNormalisedLevel = 100000.0;
    static constexpr int maximumIterations = 16;

    double period = 1.0 / 192000.0;
    double vTiming = 0.0;
    double vAuto = 0.0;
    bool autoMode = false;
    double rAttack = 0.0;
    double k1 = 0.0;
    double k2 = 0.0;
    double q1 = 0.0;
    double q2 = 0.0;
    double gq = 0.0;
    double d = 1.0;
    double lawGain = 0.0;
    double thresholdScale = 1.0;
    double cachedAttackMs = 0.0;
    double cachedReleaseSeconds = 0.0;
    double cachedRatio = 0.0;
    bool cachedAutoRelease = false;
    bool valid = false;

    /** Sets the step period, discharges both capacitors and invalidates the
        coefficients. */
    void prepare (double oversampledRate) noexcept;

    /** Discharges both capacitors and forgets the auto-release mode; the
        coefficient cache stays. */
    void reset() noexcept;

    /** One step: returns the control voltage (0..0.61 V).
        level and thresholdVolts in volts; ratio 2..10; attackMs and
        releaseSeconds select the resistors by piecewise-linear interpolation
        (below the tables' ranges the first entry, above them the last).
        Switching autoRelease moves vAuto onto vTiming in the same step. */
    double process (double level, double thresholdVolts, double ratio, double attackMs,
                    double releaseSeconds, bool autoRelease) noexcept;

    /** Charging resistance in ohms for an attack setting in ms. */
    static double attackResistance (double attackMs) noexcept;

    /** Discharge resistance in ohms for a manual release setting in seconds. */
    static double releaseResistance (double releaseSeconds) noexcept;

private:
    void computeCoefficients (double ratio, double attackMs, double releaseSeconds, bool autoRelease) noexcept;
};

} // namespace vedura::reference
