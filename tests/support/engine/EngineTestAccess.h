#pragma once

#include "CompressorEngine.h"
#include "reference/CompressorEngine.h"

namespace vedura::reference
{

/** Lets tests corrupt the reference's internal state to exercise the non-finite recovery. */
struct CompressorEngineTestAccess
{
    static GainComputer& gainComputer (CompressorEngine& engine) { return engine.gainComputer; }
    static Oversampler& oversampler (CompressorEngine& engine) { return engine.oversampler; }
};

} // namespace vedura::reference

namespace vedura
{

/** Lets tests corrupt the fast engine's wet path to exercise the non-finite recovery. */
struct CompressorEngineTestAccess
{
    static DelayLine& wetDelay (CompressorEngine& engine, int channel) { return engine.wetDelay[channel]; }
};

} // namespace vedura
