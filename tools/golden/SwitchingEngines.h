#pragma once

#include "CompressorEngine.h"

#include <algorithm>
#include <array>

namespace vedura::golden
{

/** Three engines (one per quality index) driven the way the processor drives
    them: settings applied to the active engine (and to the incoming one during
    a switch); a switch resets the incoming engine, seeds it with the outgoing
    engine's state, runs both while only the outgoing one is heard for
    crossfadeDelay samples, then fades linearly over crossfadeLength samples.
    A request made during a switch waits until the switch has ended.

    Large (three engines): allocate it on the heap. */
class SwitchingEngines
{
public:
    void prepare (const EngineSettings& settings, double sampleRate, int quality, int delaySamples, int lengthSamples) noexcept
    {
        for (int i = 0; i < 3; ++i)
        {
            engines[static_cast<size_t> (i)].applySettings (settings);
            engines[static_cast<size_t> (i)].prepare (sampleRate, i);
        }
        active = std::clamp (quality, 0, 2);
        pending = -1;
        counter = 0;
        crossfadeDelay = delaySamples;
        crossfadeLength = lengthSamples;
    }

    /** Block start: applies the settings and starts a switch when quality names
        another engine and none is in progress. */
    void beginBlock (const EngineSettings& settings, int quality) noexcept
    {
        auto& outgoing = engines[static_cast<size_t> (active)];
        outgoing.applySettings (settings);
        if (pending < 0 && quality != active)
        {
            pending = quality;
            counter = 0;
            auto& incoming = engines[static_cast<size_t> (pending)];
            incoming.applySettings (settings);
            incoming.reset();
            incoming.copyStateFrom (outgoing);
        }
        if (pending >= 0)
            engines[static_cast<size_t> (pending)].applySettings (settings);
    }

    void processSample (double inL, double inR, double scL, double scR, double& outL, double& outR) noexcept
    {
        engines[static_cast<size_t> (active)].processSample (inL, inR, scL, scR, outL, outR);
        if (pending < 0)
            return;

        double newL, newR;
        engines[static_cast<size_t> (pending)].processSample (inL, inR, scL, scR, newL, newR);
        const double t = std::clamp (static_cast<double> (counter - crossfadeDelay) / crossfadeLength, 0.0, 1.0);
        outL = outL + (newL - outL) * t;
        outR = outR + (newR - outR) * t;
        ++counter;
        if (counter > crossfadeDelay + crossfadeLength)
        {
            active = pending;
            pending = -1;
        }
    }

    int getActive() const noexcept { return active; }
    bool isSwitching() const noexcept { return pending >= 0; }
    CompressorEngine& engine (int quality) noexcept { return engines[static_cast<size_t> (quality)]; }

private:
    std::array<CompressorEngine, 3> engines;
    int active = 0;
    int pending = -1;
    int counter = 0;
    int crossfadeDelay = 2048;
    int crossfadeLength = 2048;
};

} // namespace vedura::golden
