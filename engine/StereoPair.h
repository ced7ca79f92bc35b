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
    __m128d v = _mm_setzero_pd();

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
};

} // namespace vedura
