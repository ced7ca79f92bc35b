#pragma once

#include "DspUtilities.h"

#include <algorithm>
#include <cmath>

namespace vedura
{

/** A stereo pair of audio transformers with hysteretic iron cores: left and
    right in the two lanes of one SIMD register, each lane solved exactly as a
    single transformer would be.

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

    Both Newton iterations run until both lanes have converged; a converged lane
    is left untouched, so each lane's arithmetic equals the one-channel solve.
    Quotients by the same denominator share one reciprocal, so results may
    differ from a literal evaluation by rounding.
    Every core solve starts from the previous solution (of this step, or the
    last step's) moved along the slope found there.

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
    static constexpr double circuitTolerance = 1e-10;      // |G| in volts that accepts the circuit solve
    static constexpr double circuitBracket = 1e12;         // volts: the circuit solve's initial bracket
    static constexpr double fluxDensityTolerance = 1e-12;  // |F| mu0 in tesla that accepts the core solve
    static constexpr double looseFluxDensityTolerance = 1e-9;
    static constexpr double fluxLinkageStepTolerance = 3e-14; // V s: the flux step that also accepts it
    static constexpr double relativeFieldStep = 1e-5;      // of max (a, |He|)
    static constexpr double langevinSeriesBelow = 0.05;    // |u| below which the Langevin series is used
    static constexpr double langevinAsymptoteAbove = 20.0; // |u| above which its asymptote is used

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

    /** Core state of both lanes. */
    struct CoreState
    {
        StereoPair lambda {}; // flux linkage, V s
        StereoPair H {};      // field, A/m
        StereoPair M {};      // magnetisation, A/m
        StereoPair Mirr {};   // irreversible magnetisation, A/m
    };

    /** Circuit state of both lanes. */
    struct CircuitState
    {
        StereoPair vm {};      // magnetising voltage
        StereoPair i2;      // secondary current
        StereoPair vout {};    // load voltage
        StereoPair vinPrev {}; // previous drive voltage
    };

    static constexpr CircuitParameters inputCircuit { 600.0, 1450.0, 1550.0, 10000.0, 1.0, 0.018, 5.5e-11 };
    static constexpr CircuitParameters outputCircuit { 2.0, 40.0, 40.0, 10000.0, 1.0, 2e-05, 9e-11 };

    static constexpr CoreParameters inputCore { 4200.0, 5.397999817e-05, 0.12, 3.104097137e-06,
                                                596831.0365946075, 0.5357058665, 5.290751297,
                                                0.3556722413, 2e-07, 0.0015151515151515152 };
    static constexpr CoreParameters outputCore { 2100.0, 0.000131988839, 0.15, 1.660497276e-05,
                                                 596831.0365946075, 0.2911249872, 4.9786365593,
                                                 0.129398119, 1e-07, 0.0015151515151515152 };

    /** Constructs a cleared input transformer pair at 192 kHz; prepare sets the real kind and rate. */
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

        const auto& p = coreParams;
        const double N = p.turns;
        const double A = p.area;
        kEddy = p.pathLength / N / (N * A) * p.eddyCoefficient / T;
        inverseTurnsSquaredArea = 1.0 / (N * (N * A));
        inverseTurns = 1.0 / N;
        fluxLinkageToField = 1.0 / (A * N) / mu0;
        inverseGLoad = 1.0 / gLoad;
        inverseZSec = 1.0 / zSec;
        gapOverMu0 = p.gapLength / mu0;
        pathPerTurn = p.pathLength / N;
        saturationOverShape = p.saturation / p.shape;
        inverseShape = 1.0 / p.shape;

        reset();
    }

    /** Clears the core and circuit state. */
    void reset() noexcept
    {
        coreState = {};
        circuitState = {};
        lastSlopeValid = false;
    }

    /** Takes over the core and circuit state of another pair (quality switch). */
    void copyStateFrom (const TransformerModel& other) noexcept
    {
        coreState = other.coreState;
        circuitState = other.circuitState;
        lastSlope = other.lastSlope;
        lastSlopeValid = other.lastSlopeValid;
    }

    /** One oversampled step with drive voltages vin; returns the output voltages. */
    StereoPair process (StereoPair vin) noexcept
    {
        using namespace lanes;
        const auto both = [] (double x) { return StereoPair::both (x); };
        const StereoPair RsRp = both (circuitParams.sourceResistance) + both (circuitParams.primaryResistance);
        const StereoPair RL = both (circuitParams.loadResistance);
        const StereoPair Rsec = both (circuitParams.secondaryResistance);
        const StereoPair n = both (circuitParams.turnsRatio);
        const StereoPair halfT = both (T * 0.5);
        const StereoPair vm = circuitState.vm;
        const StereoPair vout = circuitState.vout;
        const StereoPair i2 = circuitState.i2;

        // Companion history terms of the secondary loop from the previous step.
        const StereoPair j = vout / RL + (-both (gC) * vout - i2);
        const StereoPair b = -((((both (rLeak) - Rsec) * i2 + n * vm) - vout + j * both (inverseGLoad)) * both (inverseZSec));
        const StereoPair nz = n * both (inverseZSec);

        // Newton on the primary's voltage balance G(v) = 0, bracketed in lo..hi.
        StereoPair v = vm;
        StereoPair lo = both (-circuitBracket);
        StereoPair hi = both (circuitBracket);
        CoreResult result {};
        LaneMask active = LaneMask::all();

        // The first core solve starts from the last step's solution, moved along
        // the slope found there; without one (after a reset) from one linearised
        // step at the previous field.
        CoreStart start { both (coreParams.coupling) * coreState.M + coreState.H, {} };
        CoreGuess guess;
        if (lastSlopeValid)
            guess = { true, start.HePrev, coreState.lambda * both (fluxLinkageToField), lastSlope };
        else
            start.mag = magnetisation (start.HePrev, start.HePrev, coreState.Mirr);

        for (int iteration = 0; iteration < maxIterations; ++iteration)
        {
            const StereoPair lambda = (v + vm) * halfT + coreState.lambda;

            // With a slope from the last step, the first pass only needs the
            // magnetising current for its Newton step: one linearised core update
            // gives it. Such a pass never accepts and never narrows the bracket;
            // every accepted state comes from a converged core solve.
            const bool predicted = iteration == 0 && guess.valid;
            const CoreResult trial = predicted ? corePredict (lambda, start.HePrev, guess) : coreStep (lambda, start, guess, active);
            result = selectResult (active, trial, result);

            const StereoPair G = ((v * nz - b) * n + result.im) * RsRp + v - vin;
            if (! predicted)
                active = active & ~(abs (G) < both (circuitTolerance));
            if (active.none())
                break;

            const StereoPair dG = (result.dIm * both (0.5) * both (T) + n * nz) * RsRp + both (1.0);
            if (! predicted)
            {
                const LaneMask positive = G > both (0.0);
                const StereoPair newLo = select (positive, max (v - G, lo), max (v, lo));
                const StereoPair newHi = select (positive, min (v, hi), min (v - G, hi));
                lo = select (active, newLo, lo);
                hi = select (active, newHi, hi);
            }

            StereoPair next = v - G / dG;
            const LaneMask outside = ~(isFinite (next) & (next > lo) & (next < hi));
            next = select (outside, (lo + hi) / both (2.0), next);
            v = select (active, next, v);
        }

        if (active.any())
        {
            const StereoPair lambda = (v + vm) * halfT + coreState.lambda;
            result = selectResult (active, coreStep (lambda, start, guess, active), result);
        }

        circuitState.vm = v;
        circuitState.i2 = v * nz - b;
        circuitState.vout = (circuitState.i2 - j) * both (inverseGLoad);
        circuitState.vinPrev = vin;
        coreState = result.newCore;
        lastSlope = guess.dM;
        lastSlopeValid = true;

        return circuitState.vout * both (outputScale);
    }

    /** |vinPrev - vm| / (Rs + Rp): the primary currents of the last step. */
    StereoPair primaryCurrent() const noexcept
    {
        return lanes::abs (circuitState.vinPrev - circuitState.vm)
               / StereoPair::both (circuitParams.sourceResistance + circuitParams.primaryResistance);
    }

    const CoreState& getCoreState() const noexcept { return coreState; }
    const CircuitState& getCircuitState() const noexcept { return circuitState; }
    const CircuitParameters& getCircuitParameters() const noexcept { return circuitParams; }
    const CoreParameters& getCoreParameters() const noexcept { return coreParams; }
    double getOutputScale() const noexcept { return outputScale; }

    struct LangevinResult
    {
        StereoPair L {};
        StereoPair dL {};
    };

    /** Langevin function coth(u) - 1/u and its derivative: a series below |u| = 0.05,
        the asymptote above |u| = 20, the exponential form in between (each form
        computed only when a lane needs it). With E = exp (-2 |u|) and D = 1 - E:
        L = sign (u) ((1 + E) / D - 1 / |u|), dL = 1 / u^2 - 4 E / D^2. */
    static LangevinResult langevin (StereoPair u) noexcept
    {
        using namespace lanes;
        const auto both = [] (double x) { return StereoPair::both (x); };
        const StereoPair one = both (1.0);
        const StereoPair magnitude = abs (u);
        const LaneMask series = magnitude < both (langevinSeriesBelow);
        const LaneMask asymptote = magnitude > both (langevinAsymptoteAbove);
        const LaneMask middle = ~(series | asymptote);

        const StereoPair inverse = one / magnitude;
        const StereoPair inverseSquared = inverse * inverse;
        LangevinResult result;

        if (middle.any())
        {
            const StereoPair E = exponential (-(both (2.0) * magnitude));
            const StereoPair inverseD = one / (one - E);
            result.L = copysign ((E + one) * inverseD - inverse, u);
            result.dL = inverseSquared - both (4.0) * E * inverseD * inverseD;
        }

        if (asymptote.any())
        {
            result.L = select (asymptote, copysign (one - inverse, u), result.L);
            result.dL = select (asymptote, inverseSquared, result.dL);
        }

        if (series.any())
        {
            const StereoPair q = u * u;
            const StereoPair seriesL = (((both (0.0021164021164021165) - q * both (1.0 / 4725.0)) * q - both (0.022222222222222223)) * q
                                        + both (0.3333333333333333))
                                       * u;
            const StereoPair seriesDL = ((both (0.010582010582010581) - q * both (1.0 / 675.0)) * q - both (0.06666666666666667)) * q
                                        + both (0.3333333333333333);
            result.L = select (series, seriesL, result.L);
            result.dL = select (series, seriesDL, result.dL);
        }

        return result;
    }

    struct MagnetisationResult
    {
        StereoPair M {};
        StereoPair Mirr {};
        StereoPair dM {}; // dM / dHe
    };

    /** Jiles-Atherton magnetisation at effective field He after HePrev: the irreversible
        part moves towards the anhysteretic curve only when that lies in the direction
        of the field change. */
    MagnetisationResult magnetisation (StereoPair He, StereoPair HePrev, StereoPair MirrPrev) const noexcept
    {
        using namespace lanes;
        const auto both = [] (double x) { return StereoPair::both (x); };
        const auto& p = coreParams;
        const auto [L, dL] = langevin (He * both (inverseShape));
        const StereoPair Man = both (p.saturation) * L;
        const StereoPair dMan = both (saturationOverShape) * dL;

        const StereoPair dHe = He - HePrev;
        const StereoPair pinning = both (p.pinning);
        const StereoPair magnitude = abs (dHe);
        const StereoPair toward = Man - MirrPrev;
        const LaneMask moves = toward * dHe > both (0.0);
        StereoPair Mirr = MirrPrev;
        StereoPair dMirr = both (0.0);
        if (moves.any())
        {
            const StereoPair inverse = both (1.0) / (pinning + magnitude);
            const StereoPair w = magnitude * inverse;
            Mirr = select (moves, MirrPrev + w * toward, Mirr);
            dMirr = select (moves, copysign (pinning * inverse * inverse, dHe) * toward + w * dMan, dMirr);
        }

        const StereoPair M = both (1.0 - p.reversibility) * Mirr + both (p.reversibility) * Man;
        const StereoPair dM = both (1.0 - p.reversibility) * dMirr + both (p.reversibility) * dMan;
        return { M, Mirr, dM };
    }

private:
    struct CoreResult
    {
        StereoPair im {};      // magnetising current, A
        StereoPair dIm {};     // d im / d lambda
        CoreState newCore;  // new core state, stored by process on acceptance
    };

    static CoreResult selectResult (LaneMask where, const CoreResult& a, const CoreResult& b) noexcept
    {
        using lanes::select;
        return { select (where, a.im, b.im), select (where, a.dIm, b.dIm),
                 { select (where, a.newCore.lambda, b.newCore.lambda), select (where, a.newCore.H, b.newCore.H),
                   select (where, a.newCore.M, b.newCore.M), select (where, a.newCore.Mirr, b.newCore.Mirr) } };
    }

    /** What every core solve of one step starts from: the previous effective
        field and the magnetisation there (fixed while the step is solved). */
    struct CoreStart
    {
        StereoPair HePrev {};
        MagnetisationResult mag;
    };

    /** The last core solution within the current step, the starting point of the next. */
    struct CoreGuess
    {
        bool valid = false;
        StereoPair He {};
        StereoPair Bmu {};
        StereoPair dM {};
    };

    /** The magnetising current at flux linkage lambda from one Newton update of
        the effective field from the guess (which must be valid), with M moved
        along its slope; the guess becomes the updated field. The core state in
        the result is not meaningful. */
    CoreResult corePredict (StereoPair lambda, StereoPair HePrev, CoreGuess& guess) const noexcept
    {
        using namespace lanes;
        const auto both = [] (double x) { return StereoPair::both (x); };
        const auto& p = coreParams;
        const StereoPair alpha = both (p.coupling);
        const StereoPair oneMinusAlpha = both (1.0 - p.coupling);
        const StereoPair one = both (1.0);
        const StereoPair mu = both (mu0);

        const StereoPair Bmu = lambda * both (fluxLinkageToField);
        const StereoPair lo = Bmu - oneMinusAlpha * both (p.saturation);
        const StereoPair hi = Bmu + oneMinusAlpha * both (p.saturation);
        StereoPair He = guess.He + (Bmu - guess.Bmu) / (oneMinusAlpha * guess.dM + one);
        He = select (He > hi, hi, select (He < lo, lo, He));

        const auto mag = magnetisation (He, HePrev, coreState.Mirr);
        const StereoPair F = mag.M * oneMinusAlpha + He - Bmu;
        const StereoPair updated = He - F / (mag.dM * oneMinusAlpha + one);
        const StereoPair M = mag.M + mag.dM * (updated - He);
        guess = { true, updated, Bmu, mag.dM };

        const StereoPair H = updated - alpha * M;
        const StereoPair im = (both (p.gapLength) * Bmu + both (p.pathLength) * H) * both (inverseTurns)
                              + both (kEddy) * (lambda - coreState.lambda);
        const StereoPair dIm = both (kEddy)
                               + (((one - alpha * mag.dM) / ((oneMinusAlpha * mag.dM + one) * mu)) * both (p.pathLength) + both (gapOverMu0))
                                     * both (inverseTurnsSquaredArea);
        return { im, dIm, {} };
    }

    /** Core at flux linkage lambda from the stored core state: solves
        M (1 - alpha) + He = B / mu0 for the effective field He by bracketed Newton
        (at most 24 passes, bisection fallback), then forms im and d im / d lambda.
        The first solve of a step starts from one linearised step at the previous
        field; later solves start from the last solution moved by its linearised
        step. Lanes outside `lanesWanted` are computed but not iterated. */
    CoreResult coreStep (StereoPair lambda, const CoreStart& start, CoreGuess& guess, LaneMask lanesWanted) const noexcept
    {
        using namespace lanes;
        const auto both = [] (double x) { return StereoPair::both (x); };
        const auto& p = coreParams;
        const StereoPair alpha = both (p.coupling);
        const StereoPair oneMinusAlpha = both (1.0 - p.coupling);
        const StereoPair one = both (1.0);
        const StereoPair mu = both (mu0);

        const StereoPair Bmu = lambda * both (fluxLinkageToField);
        const StereoPair HePrev = start.HePrev;

        // M stays within +-Ms, so the root lies within +-(1 - alpha) Ms of Bmu.
        StereoPair lo = Bmu - oneMinusAlpha * both (p.saturation);
        StereoPair hi = Bmu + oneMinusAlpha * both (p.saturation);

        StereoPair He = guess.valid ? guess.He + (Bmu - guess.Bmu) / (oneMinusAlpha * guess.dM + one)
                                    : (Bmu - HePrev - oneMinusAlpha * start.mag.M) / (oneMinusAlpha * start.mag.dM + one) + HePrev;
        He = select (He > hi, hi, select (He < lo, lo, He));

        MagnetisationResult mag {};
        LaneMask active = lanesWanted;

        for (int iteration = 0; iteration < maxIterations; ++iteration)
        {
            const auto trial = magnetisation (He, HePrev, coreState.Mirr);
            mag = { select (active, trial.M, mag.M), select (active, trial.Mirr, mag.Mirr), select (active, trial.dM, mag.dM) };

            const StereoPair F = mag.M * oneMinusAlpha + He - Bmu;
            const StereoPair step = F / (mag.dM * oneMinusAlpha + one);
            const StereoPair residual = abs (F) * mu;

            const LaneMask converged = (residual < both (fluxDensityTolerance))
                                       | ((abs ((one - alpha * mag.dM) * both (pathPerTurn) * step) < both (fluxLinkageStepTolerance))
                                          & (residual < both (looseFluxDensityTolerance))
                                          & (abs (step) < max (both (p.shape), abs (He)) * both (relativeFieldStep)));
            active = active & ~converged;
            if (active.none())
                break;

            const LaneMask positive = F > both (0.0);
            hi = select (active & positive, He, hi);
            lo = select (active & ~positive, He, lo);

            StereoPair next = He - step;
            const LaneMask outside = ~(isFinite (next) & (next > lo) & (next < hi));
            next = select (outside, (lo + hi) / both (2.0), next);
            He = select (active, next, He);
        }

        if (active.any())
        {
            const auto trial = magnetisation (He, HePrev, coreState.Mirr);
            mag = { select (active, trial.M, mag.M), select (active, trial.Mirr, mag.Mirr), select (active, trial.dM, mag.dM) };
        }

        guess = { true, select (lanesWanted, He, guess.He), select (lanesWanted, Bmu, guess.Bmu), select (lanesWanted, mag.dM, guess.dM) };

        const StereoPair H = He - alpha * mag.M;
        const StereoPair im = (both (p.gapLength) * Bmu + both (p.pathLength) * H) * both (inverseTurns)
                              + both (kEddy) * (lambda - coreState.lambda);
        const StereoPair dIm = both (kEddy)
                               + (((one - alpha * mag.dM) / ((oneMinusAlpha * mag.dM + one) * mu)) * both (p.pathLength) + both (gapOverMu0))
                                     * both (inverseTurnsSquaredArea);

        return { im, dIm, { lambda, H, mag.M, mag.Mirr } };
    }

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
    double kEddy = 0.0;            // l / N / (N A) e / T
    double inverseTurnsSquaredArea = 1.0; // 1 / (N (N A))
    double inverseTurns = 1.0;            // 1 / N
    double fluxLinkageToField = 1.0;      // B / mu0 per flux linkage: 1 / (A N mu0)
    double inverseGLoad = 1.0;
    double inverseZSec = 1.0;
    double gapOverMu0 = 0.0;       // g / mu0
    double pathPerTurn = 1.0;      // l / N
    double saturationOverShape = 1.0;
    double inverseShape = 1.0;
    StereoPair lastSlope {};        // dM / dHe at the last accepted core solution
    bool lastSlopeValid = false; // false until the first step after a reset
};

} // namespace vedura
