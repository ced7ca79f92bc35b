#pragma once

#include "DspUtilities.h"

namespace vedura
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

    Coefficients: setSettings computes the record for the (smoothed) ratio,
    attack, release and auto-release flag; the engine calls it when one of them
    moves. prepare computes it for the default settings.
*/
class GainComputer
{
public:
    static constexpr double timingCapacitance = 4.7e-7;
    static constexpr double autoCapacitance = 6.8e-6;
    static constexpr double autoTimeConstant = 5.1;
    static constexpr double leakResistance = 3300000.0;
    static constexpr double autoReleaseResistance = 91000.0;
    static constexpr double maximumControlVoltage = 0.61;
    static constexpr double maximumChargeTarget = 12.0;
    static constexpr double maximumNormalisedLevel = 100000.0;
    static constexpr double minimumScaledThreshold = 1.0e-9;  // volts
    static constexpr double lawOffsetDb = 4.0;                // s = (ratio - 1) / dbToGainFactor - 4
    static constexpr double thresholdKneeScale = 1.1813428252804092;
    static constexpr double solveTolerance = 1.0e-11;         // |f| in volts that ends the charge solve
    static constexpr double maximumSolveBracket = 1.0;        // volts: the charge solve's upper bracket limit
    static constexpr int maximumIterations = 16;

    struct Settings
    {
        double ratio = 4.0;
        double attackMs = 10.0;
        double releaseSeconds = 0.3;
        bool autoRelease = false;

        bool operator== (const Settings&) const = default;
    };

    struct Coefficients
    {
        double rAttack = 0.0;
        double k1 = 0.0;
        double k2 = 0.0;
        double q1 = 0.0;
        double q2 = 0.0;
        double gq = 0.0;
        double d = 1.0;
        double lawGain = 0.0;
        double thresholdScale = 1.0;
    };

    /** Sets the step period, computes the coefficients for the current settings
        and discharges both capacitors. */
    void prepare (double oversampledRate) noexcept;

    /** Discharges both capacitors and forgets the auto-release mode; the
        coefficients stay. */
    void reset() noexcept;

    /** Computes the coefficients for new settings (nothing when they are the
        same). ratio 2..10; attackMs and releaseSeconds select the resistors by
        piecewise-linear interpolation (below the tables' ranges the first entry,
        above them the last). */
    void setSettings (const Settings& newSettings) noexcept;

    /** One step: returns the control voltage (0..0.61 V). level and
        thresholdVolts in volts. A changed auto-release flag moves vAuto onto
        vTiming in the same step. */
    double process (double level, double thresholdVolts) noexcept;

    /** Takes over the source's capacitor voltages and auto-release memory;
        settings and coefficients stay. */
    void copyStateFrom (const GainComputer& source) noexcept
    {
        vTiming = source.vTiming;
        vAuto = source.vAuto;
        autoMode = source.autoMode;
    }

    const Settings& getSettings() const noexcept { return settings; }

    /** Charging resistance in ohms for an attack setting in ms. */
    static double attackResistance (double attackMs) noexcept;

    /** Discharge resistance in ohms for a manual release setting in seconds. */
    static double releaseResistance (double releaseSeconds) noexcept;

private:
    void computeCoefficients() noexcept;

    double period = 1.0 / 192000.0;
    double vTiming = 0.0;
    double vAuto = 0.0;
    bool autoMode = false;
    Settings settings;
    Coefficients coefficients;
};

} // namespace vedura
