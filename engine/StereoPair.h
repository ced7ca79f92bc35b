#pragma once

#include <emmintrin.h>

namespace vedura
{

/** Left and right side by side in one SSE2 register (baseline x86-64).

    Every operation works on each lane exactly as the scalar operation would,
    so a stage that runs a stereo pair gives per lane the bit-identical result
    of running each channel alone. */
struct StereoPair
{
    __m128d v;

    /** Uninitialised, like a double: write it before reading it. StereoPair()
        and {} give zeros. */
    StereoPair() noexcept = default;
    StereoPair (__m128d x) noexcept : v (x) {}
    StereoPair (double left, double right) noexcept : v (_mm_set_pd (right, left)) {}
    static StereoPair both (double x) noexcept { return { _mm_set1_pd (x) }; }

    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend StereoPair operator/ (StereoPair a, StereoPair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
    friend StereoPair operator- (StereoPair a) noexcept { return { _mm_xor_pd (a.v, _mm_set1_pd (-0.0)) }; }
};

/** Per-lane truth values: all bits set where true. */
struct LaneMask
{
    __m128d m = _mm_setzero_pd();

    static LaneMask all() noexcept { return { _mm_castsi128_pd (_mm_set1_epi32 (-1)) }; }
    bool any() const noexcept { return _mm_movemask_pd (m) != 0; }
    bool none() const noexcept { return _mm_movemask_pd (m) == 0; }
    bool both() const noexcept { return _mm_movemask_pd (m) == 3; }

    friend LaneMask operator& (LaneMask a, LaneMask b) noexcept { return { _mm_and_pd (a.m, b.m) }; }
    friend LaneMask operator| (LaneMask a, LaneMask b) noexcept { return { _mm_or_pd (a.m, b.m) }; }
    LaneMask operator~() const noexcept { return { _mm_xor_pd (m, all().m) }; }
};

/** Per-lane comparisons. */
inline LaneMask operator< (StereoPair a, StereoPair b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
inline LaneMask operator> (StereoPair a, StereoPair b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
inline LaneMask operator<= (StereoPair a, StereoPair b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }

namespace lanes
{
    /** where ? a : b, per lane. */
    inline StereoPair select (LaneMask where, StereoPair a, StereoPair b) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (where.m, a.v), _mm_andnot_pd (where.m, b.v)) };
    }

    inline StereoPair abs (StereoPair a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }

    /** The magnitude of a with the sign of b, as std::copysign. */
    inline StereoPair copysign (StereoPair a, StereoPair b) noexcept
    {
        const __m128d sign = _mm_set1_pd (-0.0);
        return { _mm_or_pd (_mm_andnot_pd (sign, a.v), _mm_and_pd (sign, b.v)) };
    }

    /** std::max (a, b): b where a < b, otherwise a. */
    inline StereoPair max (StereoPair a, StereoPair b) noexcept { return select (a < b, b, a); }

    /** std::min (a, b): b where b < a, otherwise a. */
    inline StereoPair min (StereoPair a, StereoPair b) noexcept { return select (b < a, b, a); }

    /** True where the value is finite (x - x is 0 only for finite x). */
    inline LaneMask isFinite (StereoPair a) noexcept { return { _mm_cmpeq_pd (_mm_sub_pd (a.v, a.v), _mm_setzero_pd()) }; }
}

} // namespace vedura
