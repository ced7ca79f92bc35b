#pragma once

#include <algorithm>
#include <cmath>

namespace vedura::reference
{

/** Audio transformer with a hysteretic iron core.

    Circuit: the drive vin through Rs + Rp into the primary, whose voltage vm
    drives the core (magnetising current im) and, through the turns ratio n, the
    secondary loop Rsec + Lk into RL parallel to CL. Lk and CL are trapezoidal
    companions (rLeak = 2 Lk / T, gC = 2 CL / T). The core is Jiles-Atherton with
    an air gap and an eddy-current term.

    Each step solves the primary's voltage balance for vm by a bracketed Newton
    iteration (at most 24 steps plus one final core evaluation); each of its
    iterations solves the core for the effective field by a second bracketed
    Newton iteration (at most 24 steps plus one final evaluation). Both fall back
    to bisection on a non-finite or out-of-bracket step.

    Edge cases: zero drive from a cleared state stays exactly 0. After every step
    B = mu0 (H + M) holds within 1e-9 T and |M| < Ms. The output is scaled by the
    inverse of the resistive divider, so the stage has unity gain where the
    reactances do not matter.
*/
class TransformerModel
{
public:
    enum class Kind { input, output };

    static constexpr double mu0 = 1.2566370614359173e-06;
    static constexpr int maxIterations = 24;

    struct CircuitParameters
    {
        double sourceResistance;    // Rs, ohm
        double primaryResistance;   // Rp, ohm
        double secondaryResistance; // Rsec, ohm
        double loadResistance;      // RL, ohm
        double turnsRatio;          // n
        double leakageInductance;   // Lk, H
        double loadCapacitance;     // CL, F
    };

    struct CoreParameters
    {
        double turns;           // N
        double area;            // A, m^2
        double pathLength;      // l, m
        double gapLength;       // g, m
        double saturation;      // Ms, A/m (0.75 T / mu0)
        double shape;           // a, A/m
        double pinning;         // k, A/m
        double reversibility;   // cRev
        double coupling;        // alpha
        double eddyCoefficient; // e
    };

    struct CoreState
    {
        double lambda = 0.0; // flux linkage, V s
        double H = 0.0;      // field, A/m
        double M = 0.0;      // magnetisation, A/m
        double Mirr = 0.0;   // irreversible magnetisation, A/m
    };

    struct CircuitState
    {
        double vm = 0.0;      // magnetising voltage
        double i2 = 0.0;      // secondary current
        double vout = 0.0;    // load voltage
        double vinPrev = 0.0; // previous drive voltage
    };

    /** Newton iterations of the last process call: passes of the circuit solve,
        core solves run (one per circuit pass, plus the final evaluation when the
        circuit solve did not converge) and core Newton passes summed over them. */
    struct SolveCounts
    {
        int circuitIterations = 0;
        int coreSolves = 0;
        int coreIterations = 0;
    };

    static constexpr CircuitParameters inputCircuit { 600.0, 1450.0, 1550.0, 10000.0, 1.0, 0.018, 5.5e-11 };
    static constexpr CircuitParameters outputCircuit { 2.0, 40.0, 40.0, 10000.0, 1.0, 2e-05, 9e-11 };

    static constexpr CoreParameters inputCore { 4200.0, 5.397999817e-05, 0.12, 3.104097137e-06,
                                                596831.0365946075, 0.5357058665, 5.290751297,
                                                0.3556722413, 2e-07, 0.0015151515151515152 };
    static constexpr CoreParameters outputCore { 2100.0, 0.000131988839, 0.15, 1.660497276e-05,
                                                 596831.0365946075, 0.2911249872, 4.9786365593,
                                                 0.129398119, 1e-07, 0.0015151515151515152 };

    /** Constructs a cleared input transformer at 192 kHz; prepare sets the real kind and rate. */
    TransformerModel() noexcept { prepare (Kind::input, 192000.0); }

    /** Sets the circuit and core parameters, the period and the derived constants,
        and clears the core and circuit state. */
    void prepare (Kind kind, double oversampledRate) noexcept
    {
        circuitParams = kind == Kind::input ? inputCircuit : outputCircuit;
        coreParams = kind == Kind::input ? inputCore : outputCore;
        T = 1.0 / oversampledRate;

        const auto& c = circuitParams;
        outputScale = ((c.sourceResistance + c.primaryResistance) * c.turnsRatio * c.turnsRatio
                       + (c.secondaryResistance + c.loadResistance))
                      / c.loadResistance / c.turnsRatio;
        rLeak = 2.0 * c.leakageInductance / T;
        gC = 2.0 * c.loadCapacitance / T;
        gLoad = 1.0 / c.loadResistance + gC;
        zSec = c.secondaryResistance + rLeak + 1.0 / gLoad;

        reset();
    }

    /** Clears the core and circuit state. */
    void reset() noexcept
    {
        coreState = {};
        circuitState = {};
        counts = {};
    }

    /** Takes over the core and circuit state of another model (quality switch). */
    void copyStateFrom (const TransformerModel& other) noexcept
    {
        coreState = other.coreState;
        circuitState = other.circuitState;
    }

    /** One oversampled step with drive voltage vin; returns the output voltage. */
    double process (double vin) noexcept
    {
        const double Rs = circuitParams.sourceResistance;
        const double Rp = circuitParams.primaryResistance;
        const double RL = circuitParams.loadResistance;
        const double Rsec = circuitParams.secondaryResistance;
        const double n = circuitParams.turnsRatio;
        const double vm = circuitState.vm;

        // Companion history terms of the secondary loop from the previous step.
        const double j = circuitState.vout / RL + (-gC * circuitState.vout - circuitState.i2);
        const double b = -(((rLeak - Rsec) * circuitState.i2 + n * vm) - circuitState.vout + j / gLoad) / zSec;
        const double nz = n / zSec;

        // Newton on the primary's voltage balance G(v) = 0, bracketed in lo..hi.
        double v = vm;
        double lo = -1e12;
        double hi = 1e12;
        CoreResult result {};
        bool accepted = false;
        SolveCounts newCounts;

        for (int iteration = 0; iteration < maxIterations; ++iteration)
        {
            const double lambda = (v + vm) * (T * 0.5) + coreState.lambda;
            result = coreStep (lambda);
            ++newCounts.circuitIterations;
            ++newCounts.coreSolves;
            newCounts.coreIterations += result.iterations;

            const double G = ((v * nz - b) * n + result.im) * (Rs + Rp) + v - vin;

            if (std::abs (G) < 1e-10)
            {
                accepted = true;
                break;
            }

            const double dG = (result.dIm * 0.5 * T + n * nz) * (Rs + Rp) + 1.0;

            if (G > 0.0)
            {
                lo = std::max (v - G, lo);
                hi = std::min (v, hi);
            }
            else
            {
                lo = std::max (v, lo);
                hi = std::min (v - G, hi);
            }

            v = v - G / dG;
            if (! std::isfinite (v) || ! (v > lo && v < hi))
                v = (lo + hi) / 2.0;
        }

        if (! accepted)
        {
            const double lambda = (v + vm) * (T * 0.5) + coreState.lambda;
            result = coreStep (lambda);
            ++newCounts.coreSolves;
            newCounts.coreIterations += result.iterations;
        }

        circuitState.vm = v;
        circuitState.i2 = v * nz - b;
        circuitState.vout = (circuitState.i2 - j) / gLoad;
        circuitState.vinPrev = vin;
        coreState = result.newCore;
        counts = newCounts;

        return circuitState.vout * outputScale;
    }

    /** |vinPrev - vm| / (Rs + Rp): the primary current of the last step. */
    double primaryCurrent() const noexcept
    {
        return std::abs (circuitState.vinPrev - circuitState.vm) / (circuitParams.sourceResistance + circuitParams.primaryResistance);
    }

    const CoreState& getCoreState() const noexcept { return coreState; }
    const CircuitState& getCircuitState() const noexcept { return circuitState; }
    const CircuitParameters& getCircuitParameters() const noexcept { return circuitParams; }
    const CoreParameters& getCoreParameters() const noexcept { return coreParams; }
    double getSaturation() const noexcept { return coreParams.saturation; }
    double getOutputScale() const noexcept { return outputScale; }
    const SolveCounts& getLastSolveCounts() const noexcept { return counts; }

    /** Flux density of the stored core state, lambda / (A N). */
    double fluxDensity() const noexcept { return coreState.lambda / (coreParams.area * coreParams.turns); }

    struct LangevinResult
    {
        double L;
        double dL;
    };

    /** Langevin function coth(u) - 1/u and its derivative: a series below |u| = 0.05,
        the asymptote above |u| = 20, the exponential form in between. */
    static LangevinResult langevin (double u) noexcept
    {
        const double q = u * u;

        if (std::abs (u) < 0.05)
        {
            const double L = (((0.0021164021164021165 - q / 4725.0) * q - 0.022222222222222223) * q + 0.3333333333333333) * u;
            const double dL = ((0.010582010582010581 - q / 675.0) * q - 0.06666666666666667) * q + 0.3333333333333333;
            return { L, dL };
        }

        if (std::abs (u) > 20.0)
            return { std::copysign (1.0, u) - 1.0 / u, 1.0 / q };

        const double E = std::exp (-2.0 * std::abs (u));
        const double L = std::copysign ((E + 1.0) / (1.0 - E) - 1.0 / std::abs (u), u);
        const double dL = 1.0 / q - 4.0 * E / ((1.0 - E) * (1.0 - E));
        return { L, dL };
    }

    struct MagnetisationResult
    {
        double M;
        double Mirr;
        double dM; // dM / dHe
    };

    /** Jiles-Atherton magnetisation at effective field He after HePrev: the irreversible
        part moves towards the anhysteretic curve only when that lies in the direction
        of the field change. */
    MagnetisationResult magnetisation (double He, double HePrev, double MirrPrev) const noexcept
    {
        const auto& p = coreParams;
        const auto [L, dL] = langevin (He / p.shape);
        const double Man = p.saturation * L;
        const double dMan = p.saturation / p.shape * dL;

        double Mirr = MirrPrev;
        double dMirr = 0.0;
        const double dHe = He - HePrev;

        if ((Man - MirrPrev) * dHe > 0.0)
        {
            const double w = std::abs (dHe) / (p.pinning + std::abs (dHe));
            Mirr = MirrPrev + w * (Man - MirrPrev);
            dMirr = std::copysign (p.pinning / ((p.pinning + std::abs (dHe)) * (p.pinning + std::abs (dHe))), dHe)
                        * (Man - MirrPrev)
                    + w * dMan;
        }

        const double M = (1.0 - p.reversibility) * Mirr + p.reversibility * Man;
        const double dM = (1.0 - p.reversibility) * dMirr + p.reversibility * dMan;
        return { M, Mirr, dM };
    }

    struct CoreResult
    {
        double im;      // magnetising current, A
        double dIm;     // d im / d lambda
        CoreState newCore; // new core state, stored by process on acceptance
        int iterations; // Newton passes of the field solve
    };

    /** Core at flux linkage lambda from the stored core state: solves
        M (1 - alpha) + He = B / mu0 for the effective field He by bracketed Newton
        (at most 24 passes, bisection fallback), then forms im and d im / d lambda. */
    CoreResult coreStep (double lambda) const noexcept
    {
        const auto& p = coreParams;
        const double alpha = p.coupling;
        const double N = p.turns;
        const double A = p.area;

        const double B = lambda / (A * N);
        const double Bmu = B / mu0;
        const double HePrev = alpha * coreState.M + coreState.H;

        // M stays within +-Ms, so the root lies within +-(1 - alpha) Ms of Bmu.
        double lo = Bmu - (1.0 - alpha) * p.saturation;
        double hi = Bmu + (1.0 - alpha) * p.saturation;

        // Start from one linearised step at the previous field.
        const auto start = magnetisation (HePrev, HePrev, coreState.Mirr);
        double He = (Bmu - HePrev - (1.0 - alpha) * start.M) / ((1.0 - alpha) * start.dM + 1.0) + HePrev;
        if (He > hi)
            He = hi;
        else if (He < lo)
            He = lo;

        MagnetisationResult mag {};
        bool converged = false;
        int iterations = 0;

        while (iterations < maxIterations)
        {
            mag = magnetisation (He, HePrev, coreState.Mirr);
            ++iterations;

            const double F = mag.M * (1.0 - alpha) + He - Bmu;
            const double step = F / (mag.dM * (1.0 - alpha) + 1.0);

            if (std::abs (F) * mu0 < 1e-12)
            {
                converged = true;
                break;
            }

            if (std::abs ((1.0 - alpha * mag.dM) * (p.pathLength / N) * step) < 3e-14
                && std::abs (F) * mu0 < 1e-9
                && std::abs (step) < std::max (p.shape, std::abs (He)) * 1e-5)
            {
                converged = true;
                break;
            }

            if (F > 0.0)
                hi = He;
            else
                lo = He;

            He = He - step;
            if (! std::isfinite (He) || ! (He > lo && He < hi))
                He = (lo + hi) / 2.0;
        }

        if (! converged)
            mag = magnetisation (He, HePrev, coreState.Mirr);

        const double H = He - alpha * mag.M;
        const double kEddy = p.pathLength / N / (N * A) * p.eddyCoefficient / T;
        const double im = (p.gapLength * Bmu + p.pathLength * H) / N + kEddy * (lambda - coreState.lambda);
        const double dIm = kEddy
                           + (((1.0 - alpha * mag.dM) / (((1.0 - alpha) * mag.dM + 1.0) * mu0)) * p.pathLength + p.gapLength / mu0)
                                 / (N * (N * A));

        return { im, dIm, { lambda, H, mag.M, mag.Mirr }, iterations };
    }

private:
    CircuitParameters circuitParams = inputCircuit;
    CoreParameters coreParams = inputCore;
    CoreState coreState;
    double T = 1.0 / 192000.0;
    CircuitState circuitState;
    double outputScale = 1.0;
    double rLeak = 0.0;
    double gC = 0.0;
    double gLoad = 1.0;
    double zSec = 1.0;
    SolveCounts counts;
};

} // namespace vedura::reference
