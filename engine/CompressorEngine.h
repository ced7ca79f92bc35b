#pragma once

#include "AmplifierStage.h"
#include "DspUtilities.h"
#include "EngineScheduling.h"
#include "EngineSettings.h"
#include "GainComputer.h"
#include "Oversampler.h"
#include "SidechainDetector.h"
#include "TransformerModel.h"
#include "VcaModel.h"

#include <cmath>

namespace vedura
{

/** One complete stereo compressor: an oversampled circuit model (input
    transformer, input buffer, detector, gain computer, VCA, makeup amplifier,
    output transformer) whose output is blended with the latency-aligned dry
    input and crossfaded for bypass.

    The output lags the input by exactly 248 base samples in every quality mode:
    the oversampler's latency (128, 192 or 248) plus 120, 56 or 0 samples of wet
    delay; the dry path is delayed by 248. Where there is a wet delay, the last
    output transformer step of each sample and its decimation run at the start
    of the next sample (together with its first input transformer step), and
    the wet delay line is one sample shorter.

    Lifecycle: applySettings then prepare before the first processSample.
    applySettings only sets smoother targets; prepare recomputes everything and
    ends with reset; reset silences the state without touching coefficients.

    Left and right run side by side in the lane types (StereoPair: SSE2 on
    x86-64, generic vectors elsewhere) through the oversampler,
    the transformers, the amplifiers, the coupling high-passes and the VCA; the
    side-chain interpolator runs only while its feed can reach the detector.
    The output stays within 1e-7 (full scale 1) of the reference implementation
    in engine/reference, which defines the model.

    Edge cases: non-finite inputs become 0 and magnitudes are limited to 128;
    sample rates are clamped to 8000..768000; quality index <= 0 gives 2x, 1 gives
    4x, anything above gives 32x; a non-finite output sample resets the whole
    engine and that channel's output is 0. A plain value object: no heap, no
    virtual calls, no locks.
*/
class CompressorEngine
{
public:
    static constexpr double voltsPerUnit = 17.37068;            // digital 1.0 at the input transformer's drive
    static constexpr double thresholdReferenceVolts = 8.68534;  // thresholdVolts at 0 dB
    static constexpr double inputSecondaryShare = 0.5;          // the input transformer's secondary is halved into the buffer,
    static constexpr double bufferGainError = 1.00002;          // whose closed-loop gain is 1 / 1.00002
    static constexpr double sidechainShare = 0.5;               // the external side-chain feed, halved like the input
    static constexpr double outputDriveGain = 2.0;              // the makeup amplifier drives the output transformer doubled
    static constexpr double maximumInput = 128.0;
    static constexpr double minimumSampleRate = 8000.0;
    static constexpr double maximumSampleRate = 768000.0;
    static constexpr double fallbackSampleRate = 48000.0;

    /** The rate the engine runs at for a rate a host asks for: limited to
        minimumSampleRate..maximumSampleRate, NaN counts as fallbackSampleRate.
        Every user of a host's rate applies this before any other arithmetic. */
    static double usableSampleRate (double rate) noexcept
    {
        if (std::isnan (rate))
            return fallbackSampleRate;
        return rate < minimumSampleRate ? minimumSampleRate : (rate > maximumSampleRate ? maximumSampleRate : rate);
    }
    static constexpr int latencySamples = 248;

    /** The ten parameter glides. */
    struct Smoothers
    {
        ParameterSmoother threshold;         // dB, 15 ms at the oversampled rate
        ParameterSmoother ratio;             // 15 ms, oversampled
        ParameterSmoother attack;            // ms, 15 ms, oversampled
        ParameterSmoother release;           // s, 15 ms, oversampled
        ParameterSmoother makeup;            // dB, 20 ms, oversampled
        ParameterSmoother mix;               // 10 ms at the base rate
        ParameterSmoother bypass;            // 0 or 1, 5 ms, base rate
        ParameterSmoother sidechainHighPass; // Hz, 15 ms, base rate
        ParameterSmoother noise;             // 0 or 1, 10 ms, oversampled
        ParameterSmoother externalSidechain; // 0 or 1, 5 ms, oversampled
    };

    /** Clamps and stores the settings (non-finite values take the defaults; a
        non-finite mix gives 1) and sets the smoother targets. No state changes. */
    void applySettings (const EngineSettings& newSettings) noexcept;

    /** Configures rates, oversampling and every coefficient for the sample rate
        (clamped to 8000..768000; a NaN rate counts as 48000) and quality index,
        snaps the smoothers, then resets. */
    void prepare (double newSampleRate, int qualityIndex) noexcept;

    /** Clears every signal state, reseeds the noise sources, snaps the smoothers
        and zeroes the gain reduction. Coefficients and caches stay. */
    void reset() noexcept;

    /** One base-rate step. scL and scR are the sidechain bus samples; they reach
        the detector only in proportion to the smoothed external-sidechain flag. */
    void processSample (double inL, double inR, double scL, double scR, double& outL, double& outR) noexcept;

    /** numSamples base-rate steps, exactly as that many processSample calls.
        scL and scR may be null (silent side-chain); the outputs may alias the inputs. */
    void processBlock (const double* inL, const double* inR, const double* scL, const double* scR,
                       double* outL, double* outR, int numSamples) noexcept;

    /** Gain reduction of the last oversampled step, in dB (0..100). */
    double getGainReductionDb() const noexcept { return gainReductionDb; }

    /** Takes over the gain computer's capacitor voltages and auto-release memory,
        the gain reduction and the core and circuit state of all four transformers;
        nothing else. */
    void copyStateFrom (const CompressorEngine& source) noexcept;

    // Read-only views for inspection.
    double getSampleRate() const noexcept { return sampleRate; }
    const Oversampler& getOversampler() const noexcept { return oversampler; }

private:
    friend struct CompressorEngineTestAccess;

    void snapSmoothers() noexcept;
    void updateThreshold() noexcept;
    void updateMakeup() noexcept;
    void updateGainComputer() noexcept;
    void advanceOversampledGlides() noexcept;

    /** Resets the engine after a non-finite output in channel 0 (left) or 1.
        After the left channel, the right one still gets this sample's wet
        output, decimated from cleared history with the left lane cleared: with
        a wet delay, that decimation waits for the next sample as usual and the
        right wet delay (cleared) takes nothing now: returns true. Without one
        it runs now, into rightWet. */
    bool recoverFromNonFinite (int channel, double& rightWet) noexcept;

    double thresholdVolts = thresholdReferenceVolts; // threshold at the detector, from the smoothed threshold
    EngineSettings settings;
    double sampleRate = 48000.0;
    double oversampledRate = 192000.0;
    double gainReductionDb = 0.0;
    int wetDelayLength = 0;     // base samples; one less than the wet delay when the last step is deferred
    bool deferLastStep = false; // there is a wet delay: the last output step waits for the next sample
    Oversampler oversampler;
    SidechainInterpolator sidechainInterpolator;
    TransformerSolves transformers;
    WetPath wetPath;
    AmplifierStage inputAmplifier;  // left and right as one pair
    AmplifierStage outputAmplifier;
    VcaModel vca; // left and right as one pair
    CouplingHighPass inputCoupling;
    CouplingHighPass outputCoupling;
    SidechainDetector detector;
    GainComputer gainComputer;
    Smoothers smoothers;
    DelayLine dryDelay[2];
};

} // namespace vedura
