#pragma once

#include <algorithm>
#include <cmath>

/** Meter ballistics of the editor: small pure step functions of (state, input,
    dt, now), so the timer only measures time and calls them. All in single
    precision; nothing allocates. */
namespace vedura::ballistics
{
/** Seconds since the previous tick, limited to 1..50 ms: a stalled message
    thread advances the meters by at most 50 ms per tick. */
inline float tickSeconds (double nowMs, double lastTickMs) noexcept
{
    constexpr double minimumSeconds = 0.001, maximumSeconds = 0.05;
    return (float) std::clamp ((nowMs - lastTickMs) * 0.001, minimumSeconds, maximumSeconds);
}

/** The gain-reduction needle: position in dB of reduction (0..20) and velocity
    in dB per second. */
struct Needle
{
    float positionDb = 0.0f;
    float velocityDbPerSecond = 0.0f;
};

/** Where the needle heads for a reported gain reduction: non-finite or negative
    reads as 0; otherwise the value is limited to 40 dB, then to the 20 dB end
    of the scale. */
inline float needleTarget (float reportedDb) noexcept
{
    if (! std::isfinite (reportedDb) || reportedDb < 0.0f)
        return 0.0f;

    return std::min (std::min (reportedDb, 40.0f), 20.0f);
}

/** One tick of the needle: a damped spring (natural frequency 24 rad/s,
    damping ratio 0.82) in 8 semi-implicit Euler sub-steps of h = dt / 8:
        v[k+1] = v[k] + ((target - x[k]) * 576 - v[k] * 39.36) * h
        x[k+1] = x[k] + v[k+1] * h
    The position is clamped to 0..20 after the sub-steps; the velocity is kept
    unclamped, so the needle rests against an end stop while the spring still
    pulls. A NaN reading heads for 0. */
inline Needle stepNeedle (Needle needle, float reportedDb, float dt) noexcept
{
    constexpr int subSteps = 8;
    constexpr float stiffness = 576.0f; // 24 * 24
    constexpr float damping = 39.36f;   // 2 * 0.82 * 24

    const float target = needleTarget (reportedDb);
    const float h = dt * 0.125f;
    float x = needle.positionDb, v = needle.velocityDbPerSecond;

    for (int step = 0; step < subSteps; ++step)
    {
        v = v + ((target - x) * stiffness - v * damping) * h;
        x = x + v * h;
    }

    return { std::clamp (x, 0.0f, 20.0f), v };
}

/** One level meter (IN or OUT): displayed level and held peak in dBFS, and the
    time (ms, same clock as `now`) until which the peak is held. */
struct LevelMeter
{
    float levelDb = -100.0f;
    float peakDb = -100.0f;
    double peakHoldUntilMs = 0.0;
};

/** One tick of a level meter: the input (non-finite or below -100 reads as
    -100, above 24 as 24) shows at once and the level falls at 18 dB/s; a new
    peak is held for 1.2 s after the last tick that reached it, then falls at
    12 dB/s, never below the present input. */
inline LevelMeter advanceMeter (LevelMeter meter, float inputDb, float dt, double nowMs) noexcept
{
    constexpr float floorDb = -100.0f, ceilingDb = 24.0f;
    constexpr float levelFallDbPerSecond = 18.0f, peakFallDbPerSecond = 12.0f;
    constexpr double peakHoldMs = 1200.0;

    float in = inputDb;
    if (! std::isfinite (in) || in < floorDb)
        in = floorDb;
    else if (in > ceilingDb)
        in = ceilingDb;

    meter.levelDb = std::max (meter.levelDb - dt * levelFallDbPerSecond, in);

    if (in >= meter.peakDb)
    {
        meter.peakDb = in;
        meter.peakHoldUntilMs = nowMs + peakHoldMs;
    }
    else if (nowMs > meter.peakHoldUntilMs)
    {
        meter.peakDb = std::max (meter.peakDb - dt * peakFallDbPerSecond, in);
    }

    return meter;
}
} // namespace vedura::ballistics
