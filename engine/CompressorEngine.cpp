/*
 * Runs one stereo compressor sample by sample. Inputs are sanitised and upsampled, then pass
 * through the circuit stages once per oversampled step, are decimated, and are blended with the
 * delayed dry input for mix and bypass. applySettings only moves smoother targets. prepare derives
 * rates, delay lengths and glide coefficients and then calls reset, so both must run before
 * processSample. Threshold, ratio, attack, release and makeup glide once per oversampled step and
 * refresh their derived values only when they move; mix, bypass and the side-chain high-pass glide
 * once per base sample.
 */
#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>

namespace vedura
{

namespace
{
    // Noise seeds per channel: left, then left plus a fixed offset for the right.
    constexpr int32_t inputAmplifierSeeds[2] { 136768065, 136768065 + 2579 };
    constexpr int32_t outputAmplifierSeeds[2] { 160637953, 160637953 + 2323 };
    constexpr int32_t vcaSeeds[2] { 180126487, 180126487 + 30995 };

    /** Non-finite values become 0; magnitudes are limited to 128. */
    double sanitise (double x) noexcept
    {
        // NaN and both infinities fail the test, so even +inf becomes 0 rather than being limited
        // to 128.
        if (! std::isfinite (x))
            return 0.0;
        // Example: 200 gives 128 and -1e9 gives -128; 0.5 passes unchanged.
        if (x > CompressorEngine::maximumInput)
            return CompressorEngine::maximumInput;
        if (x < -CompressorEngine::maximumInput)
            return -CompressorEngine::maximumInput;
        return x;
    }

    /** A non-finite setting takes its default, anything else is limited to lo..hi. */
    double clampSetting (double value, double lo, double hi, double fallback) noexcept
    {
        // Example with the threshold limits -40..12 and default -12: NaN gives -12, 50 gives 12,
        // -3 stays -3.
        if (! std::isfinite (value))
            return fallback;
        return value < lo ? lo : (value > hi ? hi : value);
    }

    double flagValue (bool flag) noexcept { return flag ? 1.0 : 0.0; }
}

void CompressorEngine::applySettings (const EngineSettings& newSettings) noexcept
{
    // Copying the whole struct first keeps the unclamped flags (bypass, analog noise, external
    // side-chain, auto release) as given.
    settings = newSettings;

    settings.thresholdDb = clampSetting (settings.thresholdDb, -40.0, 12.0, -12.0);
    settings.ratio = clampSetting (settings.ratio, 2.0, 10.0, 4.0);
    settings.attackMs = clampSetting (settings.attackMs, 0.1, 30.0, 10.0);
    settings.releaseSeconds = clampSetting (settings.releaseSeconds, 0.1, 1.2, 0.3);
    settings.makeupDb = clampSetting (settings.makeupDb, 0.0, 24.0, 0.0);
    settings.mix = clampSetting (settings.mix, 0.0, 1.0, 1.0);
    settings.sidechainHpfHz = clampSetting (settings.sidechainHpfHz, 0.0, 180.0, 0.0);

    // Only targets change here, so values glide towards them on later steps; autoRelease has no
    // smoother and is picked up by advanceOversampledGlides.
    smoothers.threshold.target = settings.thresholdDb;
    smoothers.ratio.target = settings.ratio;
    smoothers.attack.target = settings.attackMs;
    smoothers.release.target = settings.releaseSeconds;
    smoothers.makeup.target = settings.makeupDb;
    smoothers.mix.target = settings.mix;
    smoothers.sidechainHighPass.target = settings.sidechainHpfHz;
    smoothers.bypass.target = flagValue (settings.bypass);
    smoothers.noise.target = flagValue (settings.analogNoise);
    smoothers.externalSidechain.target = flagValue (settings.externalSidechain);
}

void CompressorEngine::prepare (double newSampleRate, int qualityIndex) noexcept
{
    // Everything below is derived from the clamped rate, never from the host's raw value.
    sampleRate = usableSampleRate (newSampleRate);

    oversampler.configure (qualityIndex);
    // Example: 48000 Hz at a factor of 4 gives 192000 Hz.
    oversampledRate = oversampler.getFactor() * sampleRate;

    transformers.prepare (oversampledRate, 1.0 / voltsPerUnit);
    wetPath.prepare (oversampler.getFactor());
    // Latency 128 gives a wet delay of 120, stored as 119 because the last step is deferred;
    // latency 248 gives 0 and no deferral.
    wetDelayLength = latencySamples - oversampler.getLatency();
    deferLastStep = wetDelayLength > 0;
    if (deferLastStep)
        wetDelayLength -= 1;
    inputAmplifier.prepare (oversampledRate, inputAmplifierSeeds[0], inputAmplifierSeeds[1]);
    outputAmplifier.prepare (oversampledRate, outputAmplifierSeeds[0], outputAmplifierSeeds[1]);
    inputCoupling.prepare (CouplingHighPass::Position::input, oversampledRate);
    outputCoupling.prepare (CouplingHighPass::Position::output, oversampledRate);
    vca.prepare (oversampledRate, vcaSeeds[0], vcaSeeds[1]);

    detector.prepare (oversampledRate);
    gainComputer.prepare (oversampledRate);

    // Glides that advance inside the oversampled loop use the oversampled rate; mix, bypass and
    // the side-chain high-pass step once per base sample, so they use the base rate.
    smoothers.threshold.coefficient = ParameterSmoother::coefficientFor (0.015, oversampledRate);
    smoothers.ratio.coefficient = ParameterSmoother::coefficientFor (0.015, oversampledRate);
    smoothers.attack.coefficient = ParameterSmoother::coefficientFor (0.015, oversampledRate);
    smoothers.release.coefficient = ParameterSmoother::coefficientFor (0.015, oversampledRate);
    smoothers.makeup.coefficient = ParameterSmoother::coefficientFor (0.020, oversampledRate);
    smoothers.mix.coefficient = ParameterSmoother::coefficientFor (0.010, sampleRate);
    smoothers.bypass.coefficient = ParameterSmoother::coefficientFor (0.005, sampleRate);
    smoothers.sidechainHighPass.coefficient = ParameterSmoother::coefficientFor (0.015, sampleRate);
    smoothers.noise.coefficient = ParameterSmoother::coefficientFor (0.010, oversampledRate);
    smoothers.externalSidechain.coefficient = ParameterSmoother::coefficientFor (0.005, oversampledRate);
    snapSmoothers();

    // The clear comes after every coefficient is in place, so the stages start from silence with
    // the new configuration.
    reset();
}

void CompressorEngine::reset() noexcept
{
    oversampler.reset();
    sidechainInterpolator.reset();

    detector.reset();
    gainComputer.reset();
    gainReductionDb = 0.0;

    transformers.reset();
    wetPath.reset();
    inputAmplifier.reset();
    outputAmplifier.reset();
    inputCoupling.reset();
    outputCoupling.reset();
    vca.reset();
    // The dry delay lines restart from silence, so the first 248 dry output samples are 0.
    for (auto& line : dryDelay)
        line.reset();

    // Values jump to the stored settings, so nothing glides right after a reset.
    snapSmoothers();
}

void CompressorEngine::snapSmoothers() noexcept
{
    // Snapping to the stored, already clamped settings also sets each target, then the derived
    // threshold, makeup and gain-computer settings are rebuilt from the snapped values.
    smoothers.threshold.snap (settings.thresholdDb);
    smoothers.ratio.snap (settings.ratio);
    smoothers.attack.snap (settings.attackMs);
    smoothers.release.snap (settings.releaseSeconds);
    smoothers.makeup.snap (settings.makeupDb);
    smoothers.mix.snap (settings.mix);
    smoothers.bypass.snap (flagValue (settings.bypass));
    smoothers.sidechainHighPass.snap (settings.sidechainHpfHz);
    smoothers.noise.snap (flagValue (settings.analogNoise));
    smoothers.externalSidechain.snap (flagValue (settings.externalSidechain));
    updateThreshold();
    updateMakeup();
    updateGainComputer();
}

void CompressorEngine::updateThreshold() noexcept
{
    // Example: -12 dB gives about 0.251 times 8.68534, roughly 2.18 V.
    thresholdVolts = exponential (smoothers.threshold.value * dbToGainFactor) * thresholdReferenceVolts;
}

void CompressorEngine::updateMakeup() noexcept
{
    // Example: 6 dB gives a linear gain of about 1.995.
    const double makeupGain = exponential (smoothers.makeup.value * dbToGainFactor);
    outputAmplifier.setMakeupGain (makeupGain);
}

void CompressorEngine::updateGainComputer() noexcept
{
    // Ratio, attack and release are the smoothed values; auto release comes unsmoothed from the
    // settings.
    gainComputer.setSettings ({ smoothers.ratio.value, smoothers.attack.value, smoothers.release.value, settings.autoRelease });
}

void CompressorEngine::advanceOversampledGlides() noexcept
{
    if (smoothers.threshold.advance())
        updateThreshold();
    // The three advances are separate statements so the || below cannot skip stepping attack or
    // release when ratio has moved.
    const bool ratioMoved = smoothers.ratio.advance();
    const bool attackMoved = smoothers.attack.advance();
    const bool releaseMoved = smoothers.release.advance();
    // The auto-release comparison catches a toggle while all three glides are settled.
    if (ratioMoved || attackMoved || releaseMoved || settings.autoRelease != gainComputer.getSettings().autoRelease)
        updateGainComputer();
    if (smoothers.makeup.advance())
        updateMakeup();
}

void CompressorEngine::processSample (double inL, double inR, double scL, double scR, double& outL, double& outR) noexcept
{
    const StereoPair input { sanitise (inL), sanitise (inR) };
    const StereoPair sidechain { sanitise (scL), sanitise (scR) };

    // Interpolation to the oversampled rate. The side-chain feed can reach the
    // detector only while the external side-chain flag is not settled at 0.
    StereoPair upInput[Oversampler::maxFactor];
    StereoPair upSidechain[Oversampler::maxFactor];
    oversampler.upsample (Oversampler::input, input, upInput);
    // Needed unless the flag has settled exactly at 0, so a fade in either direction keeps the
    // side-chain feed running.
    const bool sidechainNeeded = ! (smoothers.externalSidechain.isSettled() && smoothers.externalSidechain.value == 0.0);
    // When this is false the detector gets the coupled input alone; otherwise it gets (1 - e)
    // times the coupled input plus e times the side-chain, halved and scaled to volts.
    const bool sidechainLive = sidechainInterpolator.upsample (oversampler, sidechainNeeded, sidechain, upSidechain);

    // The detector cutoff is reset only when the glide changes it, so a settled cutoff costs no
    // coefficient update.
    const double highPassHz = smoothers.sidechainHighPass.step();
    if (highPassHz != detector.getCutoff())
        detector.setHighPassCutoff (highPassHz);

    for (int k = 0; k < oversampler.getFactor(); ++k)
    {
        advanceOversampledGlides();
        // The side-chain crossfade and noise amount step once per oversampled step, unlike mix and
        // bypass.
        const double e = smoothers.externalSidechain.step();
        const double w = smoothers.noise.step();

        // Input stage: transformer (its step solved together with the output
        // transformers' queued step; the secondary is halved into the buffer),
        // input buffer, coupling high-pass.
        const StereoPair secondary = transformers.input (upInput[k] * StereoPair::both (voltsPerUnit), wetPath);
        // The secondary is halved and divided by 1.00002 before the input buffer.
        const StereoPair buffered = inputAmplifier.processInputBuffer (
            secondary * StereoPair::both (inputSecondaryShare / bufferGainError), w);
        const StereoPair coupled = inputCoupling.process (buffered);

        // Detector and gain computer.
        const StereoPair detectorFeed = sidechainLive
            ? StereoPair::both (1.0 - e) * coupled
                  + StereoPair::both (e) * (upSidechain[k] * StereoPair::both (sidechainShare) * StereoPair::both (voltsPerUnit))
            : coupled;
        const double level = detector.process (detectorFeed);
        const double controlVoltage = gainComputer.process (level, thresholdVolts);
        // Overwritten on every oversampled step; example: 0.061 V gives 10 dB.
        gainReductionDb = controlVoltage / controlVoltsPerDb;

        // Output stage: VCA, coupling high-pass, makeup amplifier (its rails sag
        // with the output transformer's primary current of the previous step),
        // output transformer (its step waits for the next input step).
        const StereoPair attenuated = outputCoupling.process (vca.process (coupled, vca.controlFor (controlVoltage), w));
        // The current step's output transformer is still unsolved, so the rail sag uses the
        // primary current of the previous step.
        const StereoPair amplified = outputAmplifier.processMakeup (attenuated, transformers.outputPrimaryCurrent(), w);
        // Queued, not solved: the next transformers.input call or solveQueued completes it.
        transformers.queueOutput (StereoPair::both (outputDriveGain) * amplified);
    }

    const double m = smoothers.mix.step();
    const double b = smoothers.bypass.step();

    // Decimation. With a wet delay, the sample's last output step stays queued
    // for the next sample's first input step and its decimation waits with it;
    // the wet delay is one sample shorter, so the output is unchanged.
    if (! deferLastStep)
        transformers.solveQueued (wetPath);
    // Yields one base-rate wet pair from the filled oversampled steps.
    const StereoPair wet = wetPath.decimate (oversampler);

    // Wet delay, dry delay, mix and bypass.
    double wetChannel[2] { wet.left(), wet.right() };
    const double inputChannel[2] { input.left(), input.right() };
    double* const out[2] { &outL, &outR };
    // Set when a left-channel recovery deferred the right decimation; the right channel then takes
    // 0 wet this sample.
    bool rightWetWaits = false;
    for (int ch = 0; ch < 2; ++ch)
    {
        const double wetDelayed = ch == 1 && rightWetWaits ? 0.0 : wetPath.delay (ch, wetChannel[ch], wetDelayLength);
        const double dry = dryDelay[ch].process (inputChannel[ch], latencySamples);
        // With m = 1 and b = 0 this is the delayed wet signal; with b = 1 it is the dry signal
        // alone, which also lags by 248 samples.
        double y = (dry * (1.0 - m) + wetDelayed * m) * (1.0 - b) + dry * b;

        if (! std::isfinite (y))
        {
            // wetChannel[1] is passed by reference so a left-channel recovery can replace the
            // right's wet value before the loop reaches it.
            rightWetWaits = recoverFromNonFinite (ch, wetChannel[1]);
            y = 0.0;
        }
        *out[ch] = y;
    }
}

bool CompressorEngine::recoverFromNonFinite (int channel, double& rightWet) noexcept
{
    // With deferral the left failure leaves this sample's last step queued; solving it first fills
    // all of this sample's steps before they are copied.
    if (deferLastStep && channel == 0)
        transformers.solveQueued (wetPath);
    StereoPair kept[Oversampler::maxFactor];
    // Copied before reset, which clears the wet path.
    std::copy_n (wetPath.lastFilled(), oversampler.getFactor(), kept);

    reset();
    // After a right-channel failure the left output is already written, so nothing is replayed.
    if (channel != 0)
        return false;

    // Only the right lane survives, so the replayed decimation cannot carry the left channel's
    // fault.
    for (int k = 0; k < oversampler.getFactor(); ++k)
        kept[k] = { 0.0, kept[k].right() };
    if (deferLastStep)
    {
        // The kept steps wait for the next sample's decimation as usual; returning true gives the
        // right channel 0 wet now.
        wetPath.awaitDecimation (kept);
        return true;
    }
    // Without deferral the kept steps are decimated at once, and the right lane replaces the right
    // wet value.
    rightWet = oversampler.downsample (kept).right();
    return false;
}

void CompressorEngine::processBlock (const double* inL, const double* inR, const double* scL, const double* scR,
                                     double* outL, double* outR, int numSamples) noexcept
{
    // A null side-chain pointer feeds 0 for that channel.
    for (int n = 0; n < numSamples; ++n)
        processSample (inL[n], inR[n], scL != nullptr ? scL[n] : 0.0, scR != nullptr ? scR[n] : 0.0, outL[n], outR[n]);
}

void CompressorEngine::copyStateFrom (const CompressorEngine& source) noexcept
{
    // Smoothers, settings, filters, amplifiers and delay lines keep this engine's own state.
    gainComputer.copyStateFrom (source.gainComputer);
    gainReductionDb = source.gainReductionDb;

    // The transformers continue from the source's state after its last output
    // step; a step either engine has queued is solved first.
    transformers.solveQueued (wetPath);
    transformers.copyStateFrom (source.transformers);
}

} // namespace vedura
