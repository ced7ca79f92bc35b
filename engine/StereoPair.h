#pragma once

#include <cmath>
#include <cstdint>

// The engine's one SIMD seam: StereoPair and LaneMask (and QuadLanes, built of
// two of them) are the only types that touch vector registers. On x86-64 they
// wrap SSE2; elsewhere, or with VEDURA_PORTABLE_LANES defined (the CMake option
// of the same name), the compiler's generic vector extensions, which GCC and
// Clang lower to the target's own vector instructions (NEON on arm64) or to
// pairs of scalar operations. Both give per lane the IEEE result of the scalar
// operation, so the two implementations produce the same bits. (The fast
// stages order some of their arithmetic differently from the reference's
// one-channel stages, so the engine follows the reference within a tolerance,
// not bit for bit.)
#if defined(__SSE2__) && ! defined(VEDURA_PORTABLE_LANES)
    #define VEDURA_LANES_SSE2 1
    #include <emmintrin.h>
#else
    #define VEDURA_LANES_SSE2 0
#endif

namespace vedura
{

#if VEDURA_LANES_SSE2

/** Left and right side by side in one SSE2 register (baseline x86-64).

    Every operation works on each lane exactly as the scalar operation would,
    so a stage that runs a stereo pair gives per lane the result of running
    each channel alone with the same arithmetic. */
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
    bool left() const noexcept { return (_mm_movemask_pd (m) & 1) != 0; }
    bool right() const noexcept { return (_mm_movemask_pd (m) & 2) != 0; }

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

    /** std::sqrt of both lanes (correctly rounded, as the scalar square root). */
    inline StereoPair sqrt (StereoPair a) noexcept { return { _mm_sqrt_pd (a.v) }; }

    /** True where the value is finite (x - x is 0 only for finite x). */
    inline LaneMask isFinite (StereoPair a) noexcept { return { _mm_cmpeq_pd (_mm_sub_pd (a.v, a.v), _mm_setzero_pd()) }; }

    /** 2^k for a lane that holds roundingShift + k, k an integer in -1022..1023
        (the sum, exact, keeps k in its low mantissa bits). */
    inline StereoPair powerOfTwo (StereoPair shifted, double roundingShift) noexcept
    {
        const __m128i k = _mm_sub_epi64 (_mm_castpd_si128 (shifted.v), _mm_castpd_si128 (_mm_set1_pd (roundingShift)));
        return { _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (k, _mm_set1_epi64x (1023)), 52)) };
    }
}

#else

/** Left and right side by side in one generic vector of two doubles.

    Every operation works on each lane exactly as the scalar operation would,
    so a stage that runs a stereo pair gives per lane the result of running
    each channel alone with the same arithmetic. */
struct StereoPair
{
    using Doubles = double __attribute__ ((vector_size (16)));
    Doubles v;

    /** Uninitialised, like a double: write it before reading it. StereoPair()
        and {} give zeros. */
    StereoPair() noexcept = default;
    StereoPair (Doubles x) noexcept : v (x) {}
    StereoPair (double left, double right) noexcept : v (Doubles { left, right }) {}
    static StereoPair both (double x) noexcept { return { x, x }; }

    double left() const noexcept { return v[0]; }
    double right() const noexcept { return v[1]; }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { a.v + b.v }; }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { a.v - b.v }; }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { a.v * b.v }; }
    friend StereoPair operator/ (StereoPair a, StereoPair b) noexcept { return { a.v / b.v }; }
    friend StereoPair operator- (StereoPair a) noexcept { return { -a.v }; }
};

namespace lanes::detail
{
    using Bits = int64_t __attribute__ ((vector_size (16)));
    inline Bits bits (StereoPair::Doubles x) noexcept { return (Bits) x; }
    inline StereoPair::Doubles doubles (Bits x) noexcept { return (StereoPair::Doubles) x; }
    inline constexpr Bits signBits { INT64_MIN, INT64_MIN };
}

/** Per-lane truth values: all bits set where true. */
struct LaneMask
{
    lanes::detail::Bits m {};

    static LaneMask all() noexcept { return { lanes::detail::Bits { -1, -1 } }; }
    bool any() const noexcept { return (m[0] | m[1]) != 0; }
    bool none() const noexcept { return ! any(); }
    bool both() const noexcept { return (m[0] & m[1]) != 0; }
    bool left() const noexcept { return m[0] != 0; }
    bool right() const noexcept { return m[1] != 0; }

    friend LaneMask operator& (LaneMask a, LaneMask b) noexcept { return { a.m & b.m }; }
    friend LaneMask operator| (LaneMask a, LaneMask b) noexcept { return { a.m | b.m }; }
    LaneMask operator~() const noexcept { return { ~m }; }
};

/** Per-lane comparisons. */
inline LaneMask operator< (StereoPair a, StereoPair b) noexcept { return { a.v < b.v }; }
inline LaneMask operator> (StereoPair a, StereoPair b) noexcept { return { a.v > b.v }; }
inline LaneMask operator<= (StereoPair a, StereoPair b) noexcept { return { a.v <= b.v }; }

namespace lanes
{
    /** where ? a : b, per lane. (Written as the vector conditional: GCC 12
        fails on the equivalent and-or of bits at -O3 for SSE2-only x86-64.) */
    inline StereoPair select (LaneMask where, StereoPair a, StereoPair b) noexcept
    {
        return { where.m ? a.v : b.v };
    }

    inline StereoPair abs (StereoPair a) noexcept { return { detail::doubles (detail::bits (a.v) & ~detail::signBits) }; }

    /** The magnitude of a with the sign of b, as std::copysign. */
    inline StereoPair copysign (StereoPair a, StereoPair b) noexcept
    {
        return { detail::doubles ((detail::bits (a.v) & ~detail::signBits) | (detail::bits (b.v) & detail::signBits)) };
    }

    /** std::sqrt of both lanes (correctly rounded, as the scalar square root). */
    inline StereoPair sqrt (StereoPair a) noexcept { return { std::sqrt (a.v[0]), std::sqrt (a.v[1]) }; }

    /** True where the value is finite (x - x is 0 only for finite x). */
    inline LaneMask isFinite (StereoPair a) noexcept { return { (a.v - a.v) == StereoPair::Doubles {} }; }

    /** 2^k for a lane that holds roundingShift + k, k an integer in -1022..1023
        (the sum, exact, keeps k in its low mantissa bits). */
    inline StereoPair powerOfTwo (StereoPair shifted, double roundingShift) noexcept
    {
        const detail::Bits k = detail::bits (shifted.v) - detail::bits (StereoPair::both (roundingShift).v);
        return { detail::doubles ((k + 1023) << 52) };
    }
}

#endif

namespace lanes
{
    /** std::max (a, b): b where a < b, otherwise a. */
    inline StereoPair max (StereoPair a, StereoPair b) noexcept { return select (a < b, b, a); }

    /** std::min (a, b): b where b < a, otherwise a. */
    inline StereoPair min (StereoPair a, StereoPair b) noexcept { return select (b < a, b, a); }
}

} // namespace vedura
