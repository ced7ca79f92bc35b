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
        if (! std::isfinite (x))
            return 0.0;
        if (x > CompressorEngine::maximumInput)
            return CompressorEngine::maximumInput;
        if (x < -CompressorEngine::maximumInput)
            return -CompressorEngine::maximumInput;
        return x;
    }

    /** A non-finite setting takes its default, anything else is limited to lo..hi. */
    double clampSetting (double value, double lo, double hi, double fallback) noexcept
    {
        if (! std::isfinite (value))
            return fallback;
        return value < lo ? lo : (value > hi ? hi : value);
    }

    double flagValue (bool flag) noexcept { return flag ? 1.0 : 0.0; }
}

void CompressorEngine::applySettings (const EngineSettings& newSettings) noexcept
{
    settings = newSettings;

    settings.thresholdDb = clampSetting (settings.thresholdDb, -40.0, 12.0, -12.0);
    settings.ratio = clampSetting (settings.ratio, 2.0, 10.0, 4.0);
    settings.attackMs = clampSetting (settings.attackMs, 0.1, 30.0, 10.0);
    settings.releaseSeconds = clampSetting (settings.releaseSeconds, 0.1, 1.2, 0.3);
    settings.makeupDb = clampSetting (settings.makeupDb, 0.0, 24.0, 0.0);
    settings.mix = clampSetting (settings.mix, 0.0, 1.0, 1.0);
    settings.sidechainHpfHz = clampSetting (settings.sidechainHpfHz, 0.0, 180.0, 0.0);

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
    sampleRate = usableSampleRate (newSampleRate);

    oversampler.configure (qualityIndex);
    oversampledRate = oversampler.getFactor() * sampleRate;

    transformers.prepare (oversampledRate);
    inputAmplifier.prepare (oversampledRate, inputAmplifierSeeds[0], inputAmplifierSeeds[1]);
    outputAmplifier.prepare (oversampledRate, outputAmplifierSeeds[0], outputAmplifierSeeds[1]);
    inputCoupling.prepare (CouplingHighPass::Position::input, oversampledRate);
    outputCoupling.prepare (CouplingHighPass::Position::output, oversampledRate);
    vca.prepare (oversampledRate, vcaSeeds[0], vcaSeeds[1]);

    detector.prepare (oversampledRate);
    gainComputer.prepare (oversampledRate);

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

    reset();
}

void CompressorEngine::reset() noexcept
{
    oversampler.reset();
    for (auto& x : sidechainHistory)
        x = StereoPair();
    sidechainHistoryIndex = 0;
    sidechainRowLive = true;

    detector.reset();
    gainComputer.reset();
    gainReductionDb = 0.0;

    transformers.reset();
    deferral = Deferral::nothing;
    inputAmplifier.reset();
    outputAmplifier.reset();
    inputCoupling.reset();
    outputCoupling.reset();
    vca.reset();
    for (int ch = 0; ch < 2; ++ch)
    {
        wetDelay[ch].reset();
        dryDelay[ch].reset();
    }

    snapSmoothers();
}

void CompressorEngine::snapSmoothers() noexcept
{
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
    thresholdVolts = exponential (smoothers.threshold.value * dbToGainFactor) * thresholdReferenceVolts;
}

void CompressorEngine::updateMakeup() noexcept
{
    const double makeupGain = exponential (smoothers.makeup.value * dbToGainFactor);
    outputAmplifier.setMakeupGain (makeupGain);
}

void CompressorEngine::updateGainComputer() noexcept
{
    gainComputer.setSettings ({ smoothers.ratio.value, smoothers.attack.value, smoothers.release.value, settings.autoRelease });
}

void CompressorEngine::updateSidechainRow (bool needed) noexcept
{
    if (needed == sidechainRowLive)
        return;
    sidechainRowLive = needed;
    if (! needed)
        return;

    // The row has been idle: rebuild its history from the recent side-chain
    // input, oldest first, exactly as if it had run all along.
    StereoPair ordered[Oversampler::memorySamples];
    for (int i = 0; i < Oversampler::memorySamples; ++i)
        ordered[i] = sidechainHistory[(sidechainHistoryIndex + i) % Oversampler::memorySamples];
    oversampler.rebuild (Oversampler::sidechain, ordered, Oversampler::memorySamples);
}

void CompressorEngine::processSample (double inL, double inR, double scL, double scR, double& outL, double& outR) noexcept
{
    const StereoPair input { sanitise (inL), sanitise (inR) };
    const StereoPair sidechain { sanitise (scL), sanitise (scR) };

    // The side-chain interpolator only runs while its feed can reach the detector:
    // with the external side-chain flag settled at 0, the feed is the input alone.
    const bool sidechainSilent = smoothers.externalSidechain.isSettled() && smoothers.externalSidechain.value == 0.0;
    updateSidechainRow (! sidechainSilent);

    StereoPair upInput[Oversampler::maxFactor];
    StereoPair upSidechain[Oversampler::maxFactor];
    StereoPair downOutput[Oversampler::maxFactor];
    oversampler.upsample (Oversampler::input, input, upInput);
    if (sidechainRowLive)
        oversampler.upsample (Oversampler::sidechain, sidechain, upSidechain);
    sidechainHistory[sidechainHistoryIndex] = sidechain;
    sidechainHistoryIndex = sidechainHistoryIndex + 1 == Oversampler::memorySamples ? 0 : sidechainHistoryIndex + 1;

    const double highPassHz = smoothers.sidechainHighPass.step();
    if (highPassHz != detector.getCutoff())
        detector.setHighPassCutoff (highPassHz);

    // The output transformers of step k - 1 are solved together with the input
    // transformers of step k (the input stage does not depend on the output
    // stage); the last output step of the sample is solved alone.
    const int factor = oversampler.getFactor();
    StereoPair outputDrive {};
    for (int k = 0; k < factor; ++k)
    {
        if (smoothers.threshold.advance())
            updateThreshold();
        const bool ratioMoved = smoothers.ratio.advance();
        const bool attackMoved = smoothers.attack.advance();
        const bool releaseMoved = smoothers.release.advance();
        if (ratioMoved || attackMoved || releaseMoved || settings.autoRelease != gainComputer.getSettings().autoRelease)
            updateGainComputer();
        if (smoothers.makeup.advance())
            updateMakeup();

        const double e = smoothers.externalSidechain.step();
        const double w = smoothers.noise.step();

        // At k = 0 the output step left over from the last sample (if any) is
        // solved with the first input step.
        const StereoPair inputDrive = upInput[k] * StereoPair::both (voltsPerUnit);
        const bool withOutput = k > 0 || deferral == Deferral::lastStep;
        const auto transformed = transformers.process ({ inputDrive, k > 0 ? outputDrive : deferredDrive },
                                                       withOutput ? QuadMask::all() : QuadMask::firstHalf());
        const StereoPair transformedOutput = transformed.second * StereoPair::both (1.0 / voltsPerUnit);
        if (k > 0)
            downOutput[k - 1] = transformedOutput;
        else if (withOutput)
            completeDeferredStep (transformedOutput);

        // Input stage: transformer (whose secondary is halved into the buffer),
        // input buffer, coupling high-pass.
        const StereoPair secondary = transformed.first;
        const StereoPair buffered = inputAmplifier.processInputBuffer (
            secondary * StereoPair::both (inputSecondaryShare / bufferGainError), w);
        const StereoPair coupled = inputCoupling.process (buffered);
        const StereoPair detectorFeed = sidechainRowLive
            ? StereoPair::both (1.0 - e) * coupled
                  + StereoPair::both (e) * (upSidechain[k] * StereoPair::both (sidechainShare) * StereoPair::both (voltsPerUnit))
            : coupled;
        const double level = detector.process (detectorFeed);

        const double controlVoltage = gainComputer.process (level, thresholdVolts);
        gainReductionDb = controlVoltage / controlVoltsPerDb;

        // Output stage: VCA, coupling high-pass, makeup amplifier (its rails sag
        // with the output transformer's primary current of the previous step),
        // then the output transformer's drive for this step.
        const StereoPair attenuated = outputCoupling.process (vca.process (coupled, vca.controlFor (controlVoltage), w));
        const StereoPair amplified = outputAmplifier.processMakeup (attenuated, transformers.primaryCurrent().second, w);
        outputDrive = StereoPair::both (outputDriveGain) * amplified;
    }
    const double m = smoothers.mix.step();
    const double b = smoothers.bypass.step();
    const int wetDelaySamples = latencySamples - oversampler.getLatency();

    // With a wet delay, this sample's last output step waits for the next
    // sample (solved there with its first input step) and its decimation with
    // it; the wet delay is one sample shorter, so the output is unchanged.
    // What is decimated here is the last sample's output (0 if there is none).
    const bool deferring = wetDelaySamples > 0;
    StereoPair wet {};
    StereoPair decimatorInput[Oversampler::maxFactor];
    if (deferring)
    {
        // The decimator overwrites deferredOutput, which takes this sample's output next.
        if (deferral == Deferral::decimation)
            wet = oversampler.downsample (deferredOutput);
        std::copy_n (downOutput, factor - 1, deferredOutput);
        deferredDrive = outputDrive;
        deferral = Deferral::lastStep;
    }
    else
    {
        downOutput[factor - 1] = solveOutputStepAlone (outputDrive);
        std::copy_n (downOutput, factor, decimatorInput);
        wet = oversampler.downsample (downOutput);
    }

    const int wetDelayLength = deferring ? wetDelaySamples - 1 : wetDelaySamples;
    double wetChannel[2] { wet.left(), wet.right() };
    const double inputChannel[2] { input.left(), input.right() };
    double* const out[2] { &outL, &outR };
    bool rightWetCleared = false;
    for (int ch = 0; ch < 2; ++ch)
    {
        const double wetDelayed = rightWetCleared ? 0.0 : wetDelay[ch].process (wetChannel[ch], wetDelayLength);
        const double dry = dryDelay[ch].process (inputChannel[ch], latencySamples);
        double y = (dry * (1.0 - m) + wetDelayed * m) * (1.0 - b) + dry * b;

        if (! std::isfinite (y))
        {
            if (deferring && ch == 0)
            {
                // This sample's right channel is decimated after the reset, from
                // cleared history, with the left lane cleared: its last output
                // step is solved before the reset, its decimation waits for the
                // next sample as usual, and the right wet delay stays cleared now.
                completeDeferredStep (solveOutputStepAlone (deferredDrive));
                reset();
                for (int k = 0; k < factor; ++k)
                    deferredOutput[k] = { 0.0, deferredOutput[k].right() };
                deferral = Deferral::decimation;
                rightWetCleared = true;
                *out[ch] = 0.0;
                continue;
            }

            reset();
            y = 0.0;
            // The right channel is decimated after the reset, from cleared
            // history; the left lane stays as cleared.
            if (ch == 0)
            {
                for (int k = 0; k < factor; ++k)
                    decimatorInput[k] = { 0.0, decimatorInput[k].right() };
                wetChannel[1] = oversampler.downsample (decimatorInput).right();
            }
        }
        *out[ch] = y;
    }
}

StereoPair CompressorEngine::solveOutputStepAlone (StereoPair drive) noexcept
{
    return transformers.process ({ StereoPair {}, drive }, QuadMask::secondHalf()).second * StereoPair::both (1.0 / voltsPerUnit);
}

void CompressorEngine::completeDeferredStep (StereoPair output) noexcept
{
    deferredOutput[oversampler.getFactor() - 1] = output;
    deferral = Deferral::decimation;
}

void CompressorEngine::processBlock (const double* inL, const double* inR, const double* scL, const double* scR,
                                     double* outL, double* outR, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        processSample (inL[n], inR[n], scL != nullptr ? scL[n] : 0.0, scR != nullptr ? scR[n] : 0.0, outL[n], outR[n]);
}

void CompressorEngine::copyStateFrom (const CompressorEngine& source) noexcept
{
    gainComputer.copyStateFrom (source.gainComputer);
    gainReductionDb = source.gainReductionDb;

    // The transformers continue from the source's state after its last output
    // step; a step either engine has left over is solved first.
    if (deferral == Deferral::lastStep)
        completeDeferredStep (solveOutputStepAlone (deferredDrive));
    if (source.deferral == Deferral::lastStep)
    {
        // Solved at the source's rate, on a copy of its transformers.
        TransformerBank completed = source.transformers;
        completed.process ({ StereoPair {}, source.deferredDrive }, QuadMask::secondHalf());
        transformers.copyStateFrom (completed);
    }
    else
        transformers.copyStateFrom (source.transformers);
}

} // namespace vedura
