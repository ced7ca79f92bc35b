#pragma once

#include "EngineSettings.h"
#include "ProgrammeSignal.h"
#include "QualitySwitch.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vedura::golden
{

/** One reference render: programme material through the engines for a fixed
    number of base samples, with at most one settings change and at most one
    quality switch, driven the way the processor drives its three engines.
    Most end in silence long enough to hold the release and the transformers'
    remanence after the programme stops. */
struct Scenario
{
    const char* name;
    double sampleRate;
    int length;
    int quality;
    EngineSettings settings;
    int changeAt = -1;          // sample at which `changed` is applied, or -1
    EngineSettings changed {};
    bool sidechainSignal = false; // feed a separate kick pattern to the sidechain inputs
    int switchAt = -1;          // sample at which a switch to `switchTo` starts, or -1
    int switchTo = 0;
    int silenceAt = -1;         // sample from which the programme (not the side-chain) is silent, or -1
};

inline EngineSettings makeSettings (double thresholdDb, double ratio, double attackMs, double releaseSeconds,
                                    double makeupDb, double mix = 1.0, double sidechainHpfHz = 0.0)
{
    EngineSettings s;
    s.thresholdDb = thresholdDb;
    s.ratio = ratio;
    s.attackMs = attackMs;
    s.releaseSeconds = releaseSeconds;
    s.makeupDb = makeupDb;
    s.mix = mix;
    s.sidechainHpfHz = sidechainHpfHz;
    return s;
}

inline std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;

    // At 48 kHz: 16384 samples are 0.34 s, the programme stopping after 0.2 s.
    Scenario studio { "studio_compression", 48000.0, 16384, 0, makeSettings (-24.0, 4.0, 1.0, 0.1, 4.0) };
    studio.silenceAt = 9600;
    list.push_back (studio);

    Scenario master { "master_compression_hpf_mix", 48000.0, 16384, 1, makeSettings (-20.0, 10.0, 0.3, 0.3, 0.0, 0.7, 120.0) };
    master.silenceAt = 8000;
    list.push_back (master);

    Scenario renderQuality { "render_compression", 48000.0, 9600, 2, makeSettings (-18.0, 2.0, 3.0, 0.6, 6.0) };
    renderQuality.silenceAt = 4800;
    list.push_back (renderQuality);

    Scenario autoRelease { "master_auto_release", 48000.0, 16384, 1, makeSettings (-26.0, 4.0, 0.1, 0.3, 3.0) };
    autoRelease.settings.autoRelease = true;
    autoRelease.changeAt = 2000;
    autoRelease.changed = makeSettings (-10.0, 4.0, 0.1, 1.2, 3.0);
    autoRelease.silenceAt = 10000;
    list.push_back (autoRelease);

    Scenario sidechain { "studio_external_sidechain", 48000.0, 12288, 0, makeSettings (-30.0, 10.0, 0.3, 0.1, 0.0) };
    sidechain.sidechainSignal = true;
    sidechain.changeAt = 800;
    sidechain.changed = sidechain.settings;
    sidechain.changed.externalSidechain = true;
    sidechain.silenceAt = 8000;
    list.push_back (sidechain);

    Scenario noise { "master_noise_then_bypass", 48000.0, 6144, 1, makeSettings (-30.0, 4.0, 10.0, 0.3, 12.0) };
    noise.settings.analogNoise = true;
    noise.changeAt = 2000;
    noise.changed = noise.settings;
    noise.changed.bypass = true;
    list.push_back (noise);

    Scenario qualitySwitch { "switch_master_to_render_8k", 8000.0, 8000, 1, makeSettings (-24.0, 4.0, 3.0, 0.3, 2.0) };
    qualitySwitch.switchAt = 700;
    qualitySwitch.switchTo = 2;
    qualitySwitch.silenceAt = 5000;
    list.push_back (qualitySwitch);

    return list;
}

/** Renders a scenario through three engines of type Engine (the reference or
    the fast engine); returns interleaved left/right output samples. Settings
    are applied every sample (a block of one), and the quality switch uses the
    processor's crossfade timing for the scenario's sample rate. */
template <typename Engine>
std::vector<double> render (const Scenario& scenario)
{
    auto engines = std::make_unique<QualitySwitch<Engine>>();
    engines->prepare (scenario.settings, scenario.sampleRate, scenario.quality);

    ProgrammeSignal programme (scenario.sampleRate, 0.03125);
    ProgrammeSignal kicks (scenario.sampleRate, 0.02, 1.3);
    EngineSettings settings = scenario.settings;
    int quality = scenario.quality;

    std::vector<double> output;
    output.reserve (static_cast<size_t> (scenario.length) * 2);

    for (int n = 0; n < scenario.length; ++n)
    {
        if (n == scenario.changeAt)
            settings = scenario.changed;
        if (n == scenario.switchAt)
            quality = scenario.switchTo;
        engines->beginBlock (settings, quality);

        double inL, inR, scL = 0.0, scR = 0.0;
        programme.next (inL, inR);
        if (scenario.silenceAt >= 0 && n >= scenario.silenceAt)
            inL = inR = 0.0;
        if (scenario.sidechainSignal)
            kicks.next (scL, scR);

        double outL, outR;
        engines->processSample (inL, inR, scL, scR, outL, outR);
        output.push_back (outL);
        output.push_back (outR);
    }

    return output;
}

} // namespace vedura::golden
