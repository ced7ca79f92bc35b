#include "CompressorEngine.h"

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

    for (int ch = 0; ch < 2; ++ch)
    {
        inputTransformer[ch].prepare (TransformerModel::Kind::input, oversampledRate);
        outputTransformer[ch].prepare (TransformerModel::Kind::output, oversampledRate);
        inputAmplifier[ch].prepare (oversampledRate, inputAmplifierSeeds[ch]);
        outputAmplifier[ch].prepare (oversampledRate, outputAmplifierSeeds[ch]);
        vca[ch].prepare (oversampledRate, vcaSeeds[ch]);
        inputCoupling[ch].prepare (CouplingHighPass::Position::input, oversampledRate);
        outputCoupling[ch].prepare (CouplingHighPass::Position::output, oversampledRate);
    }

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

    detector.reset();
    gainComputer.reset();
    gainReductionDb = 0.0;

    for (int ch = 0; ch < 2; ++ch)
    {
        inputTransformer[ch].reset();
        outputTransformer[ch].reset();
        inputAmplifier[ch].reset();
        outputAmplifier[ch].reset();
        vca[ch].reset();
        inputCoupling[ch].reset();
        outputCoupling[ch].reset();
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
}

void CompressorEngine::processSample (double inL, double inR, double scL, double scR, double& outL, double& outR) noexcept
{
    const double input[2] { sanitise (inL), sanitise (inR) };
    const double sidechain[2] { sanitise (scL), sanitise (scR) };

    double upInput[2][Oversampler::maxFactor];
    double upSidechain[2][Oversampler::maxFactor];
    double downOutput[2][Oversampler::maxFactor];
    oversampler.upsample (0, input[0], upInput[0]);
    oversampler.upsample (1, input[1], upInput[1]);
    oversampler.upsample (2, sidechain[0], upSidechain[0]);
    oversampler.upsample (3, sidechain[1], upSidechain[1]);

    const double highPassHz = smoothers.sidechainHighPass.step();
    if (highPassHz != detector.cutoff)
        detector.setHighPassCutoff (highPassHz);

    const int factor = oversampler.getFactor();
    for (int k = 0; k < factor; ++k)
    {
        const double thresholdDb = smoothers.threshold.step();
        if (thresholdDb != thresholdDbCached)
        {
            thresholdGain = std::exp (thresholdDb * dbToGainFactor);
            thresholdDbCached = thresholdDb;
        }

        const double ratio = smoothers.ratio.step();
        const double attackMs = smoothers.attack.step();
        const double releaseSeconds = smoothers.release.step();
        const double makeupDb = smoothers.makeup.step();
        if (makeupDb != makeupDbCached)
        {
            makeupGain = std::exp (makeupDb * dbToGainFactor);
            makeupDbCached = makeupDb;
        }

        const double e = smoothers.externalSidechain.step();
        const double w = smoothers.noise.step();

        // Input stage: transformer (whose secondary is halved into the buffer),
        // input buffer, coupling high-pass.
        double s[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const double v = upInput[ch][k] * voltsPerUnit;
            const double transformed = inputTransformer[ch].process (v) * 0.5 / 1.00002;
            s[ch] = inputCoupling[ch].process (inputAmplifier[ch].processInputBuffer (transformed, w));
        }

        double d[2];
        for (int ch = 0; ch < 2; ++ch)
            d[ch] = (1.0 - e) * s[ch] + e * (upSidechain[ch][k] * 0.5 * voltsPerUnit);
        const double level = detector.process (d[0], d[1]);

        const double controlVoltage = gainComputer.process (level, thresholdGain * thresholdReferenceVolts, ratio,
                                                            attackMs, releaseSeconds, settings.autoRelease);
        gainReductionDb = controlVoltage / controlVoltsPerDb;

        // Output stage: VCA, coupling high-pass, makeup amplifier (its rails sag
        // with the output transformer's primary current of the previous step),
        // output transformer.
        for (int ch = 0; ch < 2; ++ch)
        {
            const double attenuated = outputCoupling[ch].process (vca[ch].process (s[ch], controlVoltage, w));
            const double amplified = outputAmplifier[ch].processMakeup (attenuated, makeupGain,
                                                                        outputTransformer[ch].primaryCurrent(), w);
            downOutput[ch][k] = outputTransformer[ch].process (2.0 * amplified) / voltsPerUnit;
        }
    }

    const double m = smoothers.mix.step();
    const double b = smoothers.bypass.step();
    const int wetDelaySamples = latencySamples - oversampler.getLatency();

    double* const out[2] { &outL, &outR };
    for (int ch = 0; ch < 2; ++ch)
    {
        const double wet = oversampler.downsample (ch, downOutput[ch]);
        const double wetDelayed = wetDelay[ch].process (wet, wetDelaySamples);
        const double dry = dryDelay[ch].process (input[ch], latencySamples);
        double y = (dry * (1.0 - m) + wetDelayed * m) * (1.0 - b) + dry * b;

        if (! std::isfinite (y))
        {
            reset();
            y = 0.0;
        }
        *out[ch] = y;
    }
}

void CompressorEngine::copyStateFrom (const CompressorEngine& source) noexcept
{
    gainComputer.vTiming = source.gainComputer.vTiming;
    gainComputer.vAuto = source.gainComputer.vAuto;
    gainComputer.autoMode = source.gainComputer.autoMode;
    gainReductionDb = source.gainReductionDb;

    for (int ch = 0; ch < 2; ++ch)
    {
        inputTransformer[ch].copyStateFrom (source.inputTransformer[ch]);
        outputTransformer[ch].copyStateFrom (source.outputTransformer[ch]);
    }
}

} // namespace vedura
