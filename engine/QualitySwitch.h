#pragma once

#include "EngineSettings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vedura
{

/** Three engines, one per quality index, and the crossfaded switch between them.

    Settings go to the active engine (and to the incoming one during a switch).
    A switch starts at a block boundary when the requested quality names another
    engine and none is in progress: the incoming engine takes the settings, is
    reset and seeded with the outgoing engine's state (copyStateFrom), then both
    run while only the outgoing one is heard for crossfadeDelay samples, after
    which the output fades linearly to the incoming engine over crossfadeLength
    samples. A switch lasts crossfadeDelay + crossfadeLength + 1 samples and can
    end inside a block; a request made during a switch waits until it has ended.

    Engine is any type with applySettings, prepare, reset, copyStateFrom,
    processSample and getGainReductionDb (the fast engine and the reference).
    Three engines are large: keep the switch on the heap or inside an object
    that is. */
template <typename Engine>
class QualitySwitch
{
public:
    static constexpr int engineCount = 3;

    /** Samples during which only the outgoing engine is heard: max (512, 0.05 s). */
    static int crossfadeDelayFor (double sampleRate) noexcept { return std::max (512, secondsToSamples (sampleRate, 0.05)); }

    /** Length of the linear crossfade: max (256, 0.04 s). */
    static int crossfadeLengthFor (double sampleRate) noexcept { return std::max (256, secondsToSamples (sampleRate, 0.04)); }

    /** Prepares all three engines (engine i for quality index i) with settings;
        quality becomes active at once, with no switch in progress. */
    void prepare (const EngineSettings& settings, double sampleRate, int quality) noexcept
    {
        prepare (settings, sampleRate, quality, crossfadeDelayFor (sampleRate), crossfadeLengthFor (sampleRate));
    }

    /** As above with explicit crossfade timing (both at least 1). */
    void prepare (const EngineSettings& settings, double sampleRate, int quality, int delaySamples, int lengthSamples) noexcept
    {
        for (int i = 0; i < engineCount; ++i)
        {
            engines[index (i)].applySettings (settings);
            engines[index (i)].prepare (sampleRate, i);
        }
        active = std::clamp (quality, 0, engineCount - 1);
        pending = -1;
        counter = 0;
        crossfadeDelay = std::max (1, delaySamples);
        crossfadeLength = std::max (1, lengthSamples);
    }

    /** Resets every engine and abandons an unfinished switch; the active engine stays. */
    void reset() noexcept
    {
        for (auto& engine : engines)
            engine.reset();
        pending = -1;
        counter = 0;
    }

    /** Block start: applies the settings and starts a switch when quality names
        another engine and none is in progress. */
    void beginBlock (const EngineSettings& settings, int quality) noexcept
    {
        quality = std::clamp (quality, 0, engineCount - 1);
        auto& outgoing = engines[index (active)];
        outgoing.applySettings (settings);

        if (pending < 0 && quality != active)
        {
            pending = quality;
            counter = 0;
            auto& incoming = engines[index (pending)];
            incoming.applySettings (settings);
            incoming.reset();
            incoming.copyStateFrom (outgoing);
        }

        if (pending >= 0)
            engines[index (pending)].applySettings (settings);
    }

    /** One base-rate sample through the active engine, crossfaded with the
        incoming one while a switch runs. */
    void processSample (double inL, double inR, double scL, double scR, double& outL, double& outR) noexcept
    {
        engines[index (active)].processSample (inL, inR, scL, scR, outL, outR);
        if (pending < 0)
            return;

        double newL = 0.0, newR = 0.0;
        engines[index (pending)].processSample (inL, inR, scL, scR, newL, newR);
        const double t = std::clamp (static_cast<double> (counter - crossfadeDelay) / static_cast<double> (crossfadeLength), 0.0, 1.0);
        outL = outL + (newL - outL) * t;
        outR = outR + (newR - outR) * t;

        if (++counter > crossfadeDelay + crossfadeLength)
        {
            active = pending;
            pending = -1;
        }
    }

    int getActive() const noexcept { return active; }
    int getPending() const noexcept { return pending; }
    bool isSwitching() const noexcept { return pending >= 0; }
    int getCrossfadeDelay() const noexcept { return crossfadeDelay; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }

    /** Gain reduction of the active engine, in dB. */
    double getGainReductionDb() const noexcept { return engines[index (active)].getGainReductionDb(); }

    Engine& engine (int quality) noexcept { return engines[index (quality)]; }
    const Engine& engine (int quality) const noexcept { return engines[index (quality)]; }

private:
    static size_t index (int quality) noexcept { return static_cast<size_t> (quality); }

    /** seconds x rate truncated to int; a rate that is not a finite positive
        number gives 0, and huge rates are limited, so the result never overflows. */
    static int secondsToSamples (double sampleRate, double seconds) noexcept
    {
        if (! (sampleRate > 0.0))
            return 0;
        return static_cast<int> (std::min (sampleRate * seconds, 1.0e8));
    }

    std::array<Engine, engineCount> engines;
    int active = 1;
    int pending = -1;
    int counter = 0;
    int crossfadeDelay = 2048;
    int crossfadeLength = 2048;
};

} // namespace vedura
