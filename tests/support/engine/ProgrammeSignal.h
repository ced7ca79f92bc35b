#pragma once

#include "reference/DspUtilities.h"

#include <cmath>

namespace vedura::golden
{

/** Deterministic stereo programme material for renders and benchmarks: a bass
    line, a detuned chord, a kick on every beat and noise hats between, peaking
    near full scale. Noise comes from the engine's own xorshift source, so the
    signal is identical on every run.
*/
class ProgrammeSignal
{
public:
    ProgrammeSignal (double sampleRate, double beatSeconds, double gain = 1.0)
        : rate (sampleRate), beatSamples (static_cast<long> (sampleRate * beatSeconds)), level (gain)
    {
        hats.reseed (987654321);
    }

    void next (double& left, double& right) noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        const double t = static_cast<double> (n) / rate;
        const long inBeat = n % beatSamples;
        const double beatTime = static_cast<double> (inBeat) / rate;
        const long inHalfBeat = n % (beatSamples / 2);
        const double halfBeatTime = static_cast<double> (inHalfBeat) / rate;

        const double bass = 0.30 * std::sin (twoPi * 55.0 * t) * (0.75 + 0.25 * std::sin (twoPi * 0.7 * t));
        const double chordL = 0.08 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.18 * t) + std::sin (twoPi * 329.63 * t));
        const double chordR = 0.08 * (std::sin (twoPi * 220.6 * t) + std::sin (twoPi * 277.9 * t) + std::sin (twoPi * 330.4 * t));
        const double kickPhase = twoPi * (48.0 * beatTime + 1.6 * (1.0 - std::exp (-beatTime / 0.03)));
        const double kick = 0.55 * std::sin (kickPhase) * std::exp (-beatTime / 0.15);
        const double hat = 0.12 * hats.draw() * std::exp (-halfBeatTime / 0.012) * (inBeat >= beatSamples / 2 ? 1.0 : 0.3);

        left = level * (bass + chordL + kick + 0.8 * hat);
        right = level * (bass + chordR + kick + 1.2 * hat);
        ++n;
    }

private:
    double rate;
    long beatSamples;
    double level;
    long n = 0;
    reference::NoiseSource hats;
};

} // namespace vedura::golden
