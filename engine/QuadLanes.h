#pragma once

#include "DspUtilities.h"
#include "StereoPair.h"

namespace vedura
{

/** Four lanes as two stereo pairs side by side: `first` holds lanes 0 and 1,
    `second` lanes 2 and 3. Every operation applies the stereo-pair operation
    to both halves, so each lane is computed exactly as in a StereoPair.

    Two independent solves kept in the two halves run in one instruction
    stream: their long chains of dependent divisions and exponentials overlap
    instead of waiting one after the other. */
struct QuadLanes
{
    StereoPair first;
    StereoPair second;

    static QuadLanes both (double x) noexcept { return { StereoPair::both (x), StereoPair::both (x) }; }

    /** x in the first half, y in the second. */
    static QuadLanes halves (double x, double y) noexcept { return { StereoPair::both (x), StereoPair::both (y) }; }

    friend QuadLanes operator+ (QuadLanes a, QuadLanes b) noexcept { return { a.first + b.first, a.second + b.second }; }
    friend QuadLanes operator- (QuadLanes a, QuadLanes b) noexcept { return { a.first - b.first, a.second - b.second }; }
    friend QuadLanes operator* (QuadLanes a, QuadLanes b) noexcept { return { a.first * b.first, a.second * b.second }; }
    friend QuadLanes operator/ (QuadLanes a, QuadLanes b) noexcept { return { a.first / b.first, a.second / b.second }; }
    friend QuadLanes operator- (QuadLanes a) noexcept { return { -a.first, -a.second }; }
};

/** Per-lane truth values of four lanes. */
struct QuadMask
{
    LaneMask first;
    LaneMask second;

    static QuadMask all() noexcept { return { LaneMask::all(), LaneMask::all() }; }

    /** Every lane of the first half, none of the second, or the reverse. */
    static QuadMask firstHalf() noexcept { return { LaneMask::all(), LaneMask {} }; }
    static QuadMask secondHalf() noexcept { return { LaneMask {}, LaneMask::all() }; }

    bool any() const noexcept { return (first | second).any(); }
    bool none() const noexcept { return ! any(); }

    friend QuadMask operator& (QuadMask a, QuadMask b) noexcept { return { a.first & b.first, a.second & b.second }; }
    friend QuadMask operator| (QuadMask a, QuadMask b) noexcept { return { a.first | b.first, a.second | b.second }; }
    QuadMask operator~() const noexcept { return { ~first, ~second }; }
};

inline QuadMask operator< (QuadLanes a, QuadLanes b) noexcept { return { a.first < b.first, a.second < b.second }; }
inline QuadMask operator> (QuadLanes a, QuadLanes b) noexcept { return { a.first > b.first, a.second > b.second }; }
inline QuadMask operator<= (QuadLanes a, QuadLanes b) noexcept { return { a.first <= b.first, a.second <= b.second }; }

namespace lanes
{
    inline QuadLanes select (QuadMask where, QuadLanes a, QuadLanes b) noexcept
    {
        return { select (where.first, a.first, b.first), select (where.second, a.second, b.second) };
    }

    inline QuadLanes abs (QuadLanes a) noexcept { return { abs (a.first), abs (a.second) }; }
    inline QuadLanes copysign (QuadLanes a, QuadLanes b) noexcept { return { copysign (a.first, b.first), copysign (a.second, b.second) }; }
    inline QuadLanes max (QuadLanes a, QuadLanes b) noexcept { return { max (a.first, b.first), max (a.second, b.second) }; }
    inline QuadLanes min (QuadLanes a, QuadLanes b) noexcept { return { min (a.first, b.first), min (a.second, b.second) }; }
    inline QuadMask isFinite (QuadLanes a) noexcept { return { isFinite (a.first), isFinite (a.second) }; }
}

/** clamp on both halves. */
inline QuadLanes clamp (QuadLanes x, QuadLanes lo, QuadLanes hi) noexcept
{
    return { clamp (x.first, lo.first, hi.first), clamp (x.second, lo.second, hi.second) };
}

/** The two-lane exponential on both halves. */
inline QuadLanes exponential (QuadLanes x) noexcept { return { exponential (x.first), exponential (x.second) }; }

} // namespace vedura
