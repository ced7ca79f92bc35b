#pragma once

#include "QuadLanes.h"

#include <algorithm>
#include <cmath>

namespace vedura
{

/** The engine's four audio transformers with hysteretic iron cores, solved
    together: the input pair (left, right) in the first half of four lanes, the
    output pair in the second. Each lane is solved exactly as a single
    transformer would be; running both pairs in one instruction stream lets
    their dependent chains of divisions and exponentials overlap.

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

    A step may cover either half alone or both: the lanes not wanted keep their
    state. Both Newton iterations run until every wanted lane has converged; a
    converged lane is left untouched, so each lane's arithmetic equals the
    one-channel solve. Quotients by the same denominator share one reciprocal,
    so results may differ from a literal evaluation by rounding.
    Every core solve starts from the previous solution (of this step, or the
    last step's) moved along the slope found there.

    Edge cases: zero drive from a cleared state stays exactly 0. After every step
    B = mu0 (H + M) holds within 1e-9 T and |M| < Ms. The output is scaled by the
    inverse of the resistive divider, so the stage has unity gain where the
    reactances do not matter.
*/
class TransformerBank
{
public:
    using Lanes = QuadLanes;
    using Mask = QuadMask;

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

    /** Core state of the four lanes. */
    struct CoreState
    {
        Lanes lambda {}; // flux linkage, V s
        Lanes H {};      // field, A/m
        Lanes M {};      // magnetisation, A/m
        Lanes Mirr {};   // irreversible magnetisation, A/m
    };

    /** Circuit state of the four lanes. */
    struct CircuitState
    {
        Lanes vm {};      // magnetising voltage
        Lanes i2 {};      // secondary current
        Lanes vout {};    // load voltage
        Lanes vinPrev {}; // previous drive voltage
    };

    static constexpr CircuitParameters inputCircuit { 600.0, 1450.0, 1550.0, 10000.0, 1.0, 0.018, 5.5e-11 };
    static constexpr CircuitParameters outputCircuit { 2.0, 40.0, 40.0, 10000.0, 1.0, 2e-05, 9e-11 };

    static constexpr CoreParameters inputCore { 4200.0, 5.397999817e-05, 0.12, 3.104097137e-06,
                                                596831.0365946075, 0.5357058665, 5.290751297,
                                                0.3556722413, 2e-07, 0.0015151515151515152 };
    static constexpr CoreParameters outputCore { 2100.0, 0.000131988839, 0.15, 1.660497276e-05,
                                                 596831.0365946075, 0.2911249872, 4.9786365593,
                                                 0.129398119, 1e-07, 0.0015151515151515152 };

    /** What the circuit and core parameters and the period decide, per lane
        (input values in the first half, output values in the second). */
    struct Coefficients
    {
        // Circuit
        Lanes sourceAndPrimary;       // Rs + Rp
        Lanes load;                   // RL
        Lanes secondary;              // Rsec
        Lanes turnsRatio;             // n
        Lanes period;                 // T
        Lanes halfPeriod;             // T / 2
        Lanes rLeak;                  // 2 Lk / T
        Lanes gC;                     // 2 CL / T
        Lanes inverseGLoad;           // 1 / (1 / RL + gC)
        Lanes inverseZSec;            // 1 / (Rsec + rLeak + 1 / gLoad)
        Lanes outputScale;            // inverse of the resistive divider
        // Core
        Lanes saturation;             // Ms
        Lanes shape;                  // a
        Lanes pinning;                // k
        Lanes reversibility;          // cRev
        Lanes oneMinusReversibility;  // 1 - cRev
        Lanes coupling;               // alpha
        Lanes oneMinusCoupling;       // 1 - alpha
        Lanes gapLength;              // g
        Lanes pathLength;             // l
        Lanes kEddy;                  // l / N / (N A) e / T
        Lanes inverseTurnsSquaredArea; // 1 / (N (N A))
        Lanes inverseTurns;           // 1 / N
        Lanes fluxLinkageToField;     // B / mu0 per flux linkage: 1 / (A N mu0)
        Lanes gapOverMu0;             // g / mu0
        Lanes pathPerTurn;            // l / N
        Lanes saturationOverShape;    // Ms / a
        Lanes inverseShape;           // 1 / a
    };

    /** Constructs a cleared bank at 192 kHz. */
    TransformerBank() noexcept { prepare (192000.0); }

    /** Sets the period and the derived coefficients, and clears the core and circuit state. */
    void prepare (double oversampledRate) noexcept
    {
        const auto circuit = [] (double CircuitParameters::*m) { return Lanes::halves (inputCircuit.*m, outputCircuit.*m); };
        const auto core = [] (double CoreParameters::*m) { return Lanes::halves (inputCore.*m, outputCore.*m); };
        const Lanes one = Lanes::both (1.0);
        auto& c = coefficients;

        c.sourceAndPrimary = circuit (&CircuitParameters::sourceResistance) + circuit (&CircuitParameters::primaryResistance);
        c.load = circuit (&CircuitParameters::loadResistance);
        c.secondary = circuit (&CircuitParameters::secondaryResistance);
        c.turnsRatio = circuit (&CircuitParameters::turnsRatio);
        c.period = Lanes::both (1.0 / oversampledRate);
        c.halfPeriod = c.period * Lanes::both (0.5);
        c.rLeak = Lanes::both (2.0) * circuit (&CircuitParameters::leakageInductance) / c.period;
        c.gC = Lanes::both (2.0) * circuit (&CircuitParameters::loadCapacitance) / c.period;
        const Lanes gLoad = one / c.load + c.gC;
        c.inverseGLoad = one / gLoad;
        c.inverseZSec = one / (c.secondary + c.rLeak + one / gLoad);
        c.outputScale = (c.sourceAndPrimary * c.turnsRatio * c.turnsRatio + (c.secondary + c.load)) / c.load / c.turnsRatio;

        const Lanes N = core (&CoreParameters::turns);
        const Lanes A = core (&CoreParameters::area);
        const Lanes mu = Lanes::both (mu0);
        c.saturation = core (&CoreParameters::saturation);
        c.shape = core (&CoreParameters::shape);
        c.pinning = core (&CoreParameters::pinning);
        c.reversibility = core (&CoreParameters::reversibility);
        c.oneMinusReversibility = one - c.reversibility;
        c.coupling = core (&CoreParameters::coupling);
        c.oneMinusCoupling = one - c.coupling;
        c.gapLength = core (&CoreParameters::gapLength);
        c.pathLength = core (&CoreParameters::pathLength);
        c.kEddy = c.pathLength / N / (N * A) * core (&CoreParameters::eddyCoefficient) / c.period;
        c.inverseTurnsSquaredArea = one / (N * (N * A));
        c.inverseTurns = one / N;
        c.fluxLinkageToField = one / (A * N) / mu;
        c.gapOverMu0 = c.gapLength / mu;
        c.pathPerTurn = c.pathLength / N;
        c.saturationOverShape = c.saturation / c.shape;
        c.inverseShape = one / c.shape;

        reset();
    }

    /** Clears the core and circuit state. */
    void reset() noexcept
    {
        coreState = {};
        circuitState = {};
        lastSlope = {};
        lastInverseSlope = {};
        lastSlopeValid = {};
    }

    /** Takes over the core and circuit state of another bank (quality switch). */
    void copyStateFrom (const TransformerBank& other) noexcept
    {
        coreState = other.coreState;
        circuitState = other.circuitState;
        lastSlope = other.lastSlope;
        lastInverseSlope = other.lastInverseSlope;
        lastSlopeValid = other.lastSlopeValid;
    }

    /** One oversampled step of the wanted lanes with drive voltages vin; returns
        the output voltages (meaningful in the wanted lanes only). */
    Lanes process (Lanes vin, Mask wanted) noexcept
    {
        using namespace lanes;
        const auto& c = coefficients;
        const Lanes vm = circuitState.vm;
        const Lanes vout = circuitState.vout;
        const Lanes i2 = circuitState.i2;

        // Companion history terms of the secondary loop from the previous step.
        const Lanes j = vout / c.load + (-c.gC * vout - i2);
        const Lanes b = -((((c.rLeak - c.secondary) * i2 + c.turnsRatio * vm) - vout + j * c.inverseGLoad) * c.inverseZSec);
        const Lanes nz = c.turnsRatio * c.inverseZSec;

        // Newton on the primary's voltage balance G(v) = 0, bracketed in lo..hi.
        Lanes v = vm;
        Lanes lo = Lanes::both (-circuitBracket);
        Lanes hi = Lanes::both (circuitBracket);
        CoreResult result {};
        Mask active = wanted;

        // The first core solve starts from the last step's solution, moved along
        // the slope found there; without one for every wanted lane (after a
        // reset) from one linearised step at the previous field.
        CoreStart start { c.coupling * coreState.M + coreState.H, {} };
        CoreGuess guess;
        if ((wanted & ~lastSlopeValid).none())
            guess = { true, start.HePrev, coreState.lambda * c.fluxLinkageToField, lastSlope, lastInverseSlope };
        else
            start.mag = magnetisation (start.HePrev, start.HePrev, coreState.Mirr);

        for (int iteration = 0; iteration < maxIterations; ++iteration)
        {
            const Lanes lambda = (v + vm) * c.halfPeriod + coreState.lambda;

            // With a slope from the last step, the first pass only needs the
            // magnetising current for its Newton step: one linearised core update
            // gives it. Such a pass never accepts and never narrows the bracket;
            // every accepted state comes from a converged core solve.
            const bool predicted = iteration == 0 && guess.valid;
            const CoreResult trial = predicted ? corePredict (lambda, start.HePrev, guess) : coreStep (lambda, start, guess, active);
            result = selectResult (active, trial, result);

            const Lanes G = ((v * nz - b) * c.turnsRatio + result.im) * c.sourceAndPrimary + v - vin;
            if (! predicted)
                active = active & ~(abs (G) < Lanes::both (circuitTolerance));
            if (active.none())
                break;

            const Lanes dG = (result.dIm * Lanes::both (0.5) * c.period + c.turnsRatio * nz) * c.sourceAndPrimary + Lanes::both (1.0);
            if (! predicted)
            {
                const Mask positive = G > Lanes::both (0.0);
                const Lanes newLo = select (positive, max (v - G, lo), max (v, lo));
                const Lanes newHi = select (positive, min (v, hi), min (v - G, hi));
                lo = select (active, newLo, lo);
                hi = select (active, newHi, hi);
            }

            Lanes next = v - G / dG;
            const Mask outside = ~(isFinite (next) & (next > lo) & (next < hi));
            next = select (outside, (lo + hi) / Lanes::both (2.0), next);
            v = select (active, next, v);
        }

        if (active.any())
        {
            const Lanes lambda = (v + vm) * c.halfPeriod + coreState.lambda;
            result = selectResult (active, coreStep (lambda, start, guess, active), result);
        }

        const Lanes newI2 = v * nz - b;
        circuitState.vm = select (wanted, v, circuitState.vm);
        circuitState.i2 = select (wanted, newI2, circuitState.i2);
        circuitState.vout = select (wanted, (newI2 - j) * c.inverseGLoad, circuitState.vout);
        circuitState.vinPrev = select (wanted, vin, circuitState.vinPrev);
        coreState = { select (wanted, result.newCore.lambda, coreState.lambda), select (wanted, result.newCore.H, coreState.H),
                      select (wanted, result.newCore.M, coreState.M), select (wanted, result.newCore.Mirr, coreState.Mirr) };
        lastSlope = select (wanted, guess.dM, lastSlope);
        lastInverseSlope = select (wanted, guess.inverseSlope, lastInverseSlope);
        lastSlopeValid = lastSlopeValid | wanted;

        return circuitState.vout * c.outputScale;
    }

    /** |vinPrev - vm| / (Rs + Rp): the primary currents of the last step. */
    Lanes primaryCurrent() const noexcept
    {
        return lanes::abs (circuitState.vinPrev - circuitState.vm) / coefficients.sourceAndPrimary;
    }

    const CoreState& getCoreState() const noexcept { return coreState; }
    const CircuitState& getCircuitState() const noexcept { return circuitState; }
    const Coefficients& getCoefficients() const noexcept { return coefficients; }

    struct LangevinResult
    {
        Lanes L {};
        Lanes dL {};
    };

    /** Langevin function coth(u) - 1/u and its derivative: a series below |u| = 0.05,
        the asymptote above |u| = 20, the exponential form in between (each form
        computed only when a lane needs it). With E = exp (-2 |u|) and D = 1 - E:
        L = sign (u) ((1 + E) / D - 1 / |u|), dL = 1 / u^2 - 4 E / D^2. */
    [[gnu::always_inline]] static LangevinResult langevin (Lanes u) noexcept
    {
        using namespace lanes;
        const auto both = [] (double x) { return Lanes::both (x); };
        const Lanes one = both (1.0);
        const Lanes magnitude = abs (u);
        const Mask series = magnitude < both (langevinSeriesBelow);
        const Mask asymptote = magnitude > both (langevinAsymptoteAbove);
        const Mask middle = ~(series | asymptote);

        const Lanes inverse = one / magnitude;
        const Lanes inverseSquared = inverse * inverse;
        LangevinResult result;

        if (middle.any())
        {
            const Lanes E = exponential (-(both (2.0) * magnitude));
            const Lanes inverseD = one / (one - E);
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
            const Lanes q = u * u;
            const Lanes seriesL = (((both (0.0021164021164021165) - q * both (1.0 / 4725.0)) * q - both (0.022222222222222223)) * q
                                   + both (0.3333333333333333))
                                  * u;
            const Lanes seriesDL = ((both (0.010582010582010581) - q * both (1.0 / 675.0)) * q - both (0.06666666666666667)) * q
                                   + both (0.3333333333333333);
            result.L = select (series, seriesL, result.L);
            result.dL = select (series, seriesDL, result.dL);
        }

        return result;
    }

    struct MagnetisationResult
    {
        Lanes M {};
        Lanes Mirr {};
        Lanes dM {}; // dM / dHe
    };

    /** Jiles-Atherton magnetisation at effective field He after HePrev: the irreversible
        part moves towards the anhysteretic curve only when that lies in the direction
        of the field change. */
    [[gnu::always_inline]] MagnetisationResult magnetisation (Lanes He, Lanes HePrev, Lanes MirrPrev) const noexcept
    {
        using namespace lanes;
        const auto& c = coefficients;
        const auto [L, dL] = langevin (He * c.inverseShape);
        const Lanes Man = c.saturation * L;
        const Lanes dMan = c.saturationOverShape * dL;

        const Lanes dHe = He - HePrev;
        const Lanes magnitude = abs (dHe);
        const Lanes toward = Man - MirrPrev;
        const Mask moves = toward * dHe > Lanes::both (0.0);
        Lanes Mirr = MirrPrev;
        Lanes dMirr = Lanes::both (0.0);
        if (moves.any())
        {
            const Lanes inverse = Lanes::both (1.0) / (c.pinning + magnitude);
            const Lanes w = magnitude * inverse;
            Mirr = select (moves, MirrPrev + w * toward, Mirr);
            dMirr = select (moves, copysign (c.pinning * inverse * inverse, dHe) * toward + w * dMan, dMirr);
        }

        const Lanes M = c.oneMinusReversibility * Mirr + c.reversibility * Man;
        const Lanes dM = c.oneMinusReversibility * dMirr + c.reversibility * dMan;
        return { M, Mirr, dM };
    }

private:
    struct CoreResult
    {
        Lanes im {};      // magnetising current, A
        Lanes dIm {};     // d im / d lambda
        CoreState newCore; // new core state, stored by process on acceptance
    };

    [[gnu::always_inline]] static CoreResult selectResult (Mask where, const CoreResult& a, const CoreResult& b) noexcept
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
        Lanes HePrev {};
        MagnetisationResult mag;
    };

    /** The last core solution within the current step, the starting point of the next. */
    struct CoreGuess
    {
        bool valid = false;
        Lanes He {};
        Lanes Bmu {};
        Lanes dM {};
        Lanes inverseSlope {}; // 1 / ((1 - alpha) dM + 1)
    };

    /** d im / d lambda at slope dM, with inverseSlope = 1 / ((1 - alpha) dM + 1). */
    [[gnu::always_inline]] Lanes magnetisingCurrentSlope (Lanes dM, Lanes inverseSlope) const noexcept
    {
        const auto& c = coefficients;
        const Lanes one = Lanes::both (1.0);
        return c.kEddy
               + ((one - c.coupling * dM) * inverseSlope * Lanes::both (1.0 / mu0) * c.pathLength + c.gapOverMu0)
                     * c.inverseTurnsSquaredArea;
    }

    /** The magnetising current at flux linkage lambda from one Newton update of
        the effective field from the guess (which must be valid), with M moved
        along its slope; the guess becomes the updated field. The core state in
        the result is not meaningful. */
    [[gnu::always_inline]] CoreResult corePredict (Lanes lambda, Lanes HePrev, CoreGuess& guess) const noexcept
    {
        using namespace lanes;
        const auto& c = coefficients;
        const Lanes one = Lanes::both (1.0);

        const Lanes Bmu = lambda * c.fluxLinkageToField;
        const Lanes lo = Bmu - c.oneMinusCoupling * c.saturation;
        const Lanes hi = Bmu + c.oneMinusCoupling * c.saturation;
        Lanes He = guess.He + (Bmu - guess.Bmu) * guess.inverseSlope;
        He = select (He > hi, hi, select (He < lo, lo, He));

        const auto mag = magnetisation (He, HePrev, coreState.Mirr);
        const Lanes F = mag.M * c.oneMinusCoupling + He - Bmu;
        const Lanes inverseSlope = one / (mag.dM * c.oneMinusCoupling + one);
        const Lanes updated = He - F * inverseSlope;
        const Lanes M = mag.M + mag.dM * (updated - He);
        guess = { true, updated, Bmu, mag.dM, inverseSlope };

        const Lanes H = updated - c.coupling * M;
        const Lanes im = (c.gapLength * Bmu + c.pathLength * H) * c.inverseTurns + c.kEddy * (lambda - coreState.lambda);
        return { im, magnetisingCurrentSlope (mag.dM, inverseSlope), {} };
    }

    /** Core at flux linkage lambda from the stored core state: solves
        M (1 - alpha) + He = B / mu0 for the effective field He by bracketed Newton
        (at most 24 passes, bisection fallback), then forms im and d im / d lambda.
        The first solve of a step starts from one linearised step at the previous
        field; later solves start from the last solution moved by its linearised
        step. Lanes outside `lanesWanted` are computed but not iterated. */
    [[gnu::always_inline]] CoreResult coreStep (Lanes lambda, const CoreStart& start, CoreGuess& guess, Mask lanesWanted) const noexcept
    {
        using namespace lanes;
        const auto& c = coefficients;
        const Lanes one = Lanes::both (1.0);

        const Lanes Bmu = lambda * c.fluxLinkageToField;
        const Lanes HePrev = start.HePrev;

        // M stays within +-Ms, so the root lies within +-(1 - alpha) Ms of Bmu.
        Lanes lo = Bmu - c.oneMinusCoupling * c.saturation;
        Lanes hi = Bmu + c.oneMinusCoupling * c.saturation;

        Lanes He = guess.valid ? guess.He + (Bmu - guess.Bmu) * guess.inverseSlope
                               : (Bmu - HePrev - c.oneMinusCoupling * start.mag.M) / (c.oneMinusCoupling * start.mag.dM + one) + HePrev;
        He = select (He > hi, hi, select (He < lo, lo, He));

        MagnetisationResult mag {};
        Lanes inverseSlope {};
        Mask active = lanesWanted;

        for (int iteration = 0; iteration < maxIterations; ++iteration)
        {
            const auto trial = magnetisation (He, HePrev, coreState.Mirr);
            mag = { select (active, trial.M, mag.M), select (active, trial.Mirr, mag.Mirr), select (active, trial.dM, mag.dM) };

            const Lanes F = mag.M * c.oneMinusCoupling + He - Bmu;
            inverseSlope = one / (mag.dM * c.oneMinusCoupling + one);
            const Lanes step = F * inverseSlope;
            const Lanes residual = abs (F) * Lanes::both (mu0);

            const Mask converged = (residual < Lanes::both (fluxDensityTolerance))
                                   | ((abs ((one - c.coupling * mag.dM) * c.pathPerTurn * step) < Lanes::both (fluxLinkageStepTolerance))
                                      & (residual < Lanes::both (looseFluxDensityTolerance))
                                      & (abs (step) < max (c.shape, abs (He)) * Lanes::both (relativeFieldStep)));
            active = active & ~converged;
            if (active.none())
                break;

            const Mask positive = F > Lanes::both (0.0);
            hi = select (active & positive, He, hi);
            lo = select (active & ~positive, He, lo);

            Lanes next = He - step;
            const Mask outside = ~(isFinite (next) & (next > lo) & (next < hi));
            next = select (outside, (lo + hi) / Lanes::both (2.0), next);
            He = select (active, next, He);
        }

        if (active.any())
        {
            const auto trial = magnetisation (He, HePrev, coreState.Mirr);
            mag = { select (active, trial.M, mag.M), select (active, trial.Mirr, mag.Mirr), select (active, trial.dM, mag.dM) };
            inverseSlope = one / (mag.dM * c.oneMinusCoupling + one);
        }

        guess = { true, select (lanesWanted, He, guess.He), select (lanesWanted, Bmu, guess.Bmu), select (lanesWanted, mag.dM, guess.dM),
                  select (lanesWanted, inverseSlope, guess.inverseSlope) };

        const Lanes H = He - c.coupling * mag.M;
        const Lanes im = (c.gapLength * Bmu + c.pathLength * H) * c.inverseTurns + c.kEddy * (lambda - coreState.lambda);
        return { im, magnetisingCurrentSlope (mag.dM, inverseSlope), { lambda, H, mag.M, mag.Mirr } };
    }

    Coefficients coefficients {};
    CoreState coreState;
    CircuitState circuitState;
    Lanes lastSlope {};    // dM / dHe at the last accepted core solution
    Lanes lastInverseSlope {}; // 1 / ((1 - alpha) lastSlope + 1)
    Mask lastSlopeValid {}; // false in a lane until its first step after a reset
};

} // namespace vedura
