#pragma once

#include "CompressorEngine.h"
#include "reference/CompressorEngine.h"

#include <limits>

namespace vedura::reference
{

/** Lets tests corrupt the reference's internal state to exercise the non-finite recovery. */
struct CompressorEngineTestAccess
{
    static GainComputer& gainComputer (CompressorEngine& engine) { return engine.gainComputer; }

    /** Pushes a full buffer of NaNs through one channel's decimator (0 left, 1
        right), so that channel's wet output turns non-finite. */
    static void poisonDecimator (CompressorEngine& engine, int channel)
    {
        double poisoned[Oversampler::maxFactor];
        for (auto& x : poisoned)
            x = std::numeric_limits<double>::quiet_NaN();
        engine.oversampler.downsample (channel, poisoned);
    }
};

} // namespace vedura::reference

namespace vedura
{

/** Lets tests corrupt the fast engine's wet path to exercise the non-finite recovery. */
struct CompressorEngineTestAccess
{
    static DelayLine& wetDelay (CompressorEngine& engine, int channel) { return engine.wetPath.delayLines[channel]; }

    /** Sets to NaN the entry of one channel's wet delay that its next read at
        `readDelay` samples (1 to DelayLine::size - 1) returns. */
    static void poisonNextWetRead (CompressorEngine& engine, int channel, int readDelay)
    {
        auto& line = wetDelay (engine, channel);
        line.buffer[(line.writeIndex - readDelay + DelayLine::size) % DelayLine::size] = std::numeric_limits<double>::quiet_NaN();
    }
};

} // namespace vedura
