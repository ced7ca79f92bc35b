// The engine's two-lane exponential against the standard library's.
#include "DspUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    /** Distance in units in the last place between two finite doubles of the same sign. */
    int64_t ulpDistance (double a, double b)
    {
        int64_t ia, ib;
        std::memcpy (&ia, &a, sizeof (a));
        std::memcpy (&ib, &b, sizeof (b));
        return ia > ib ? ia - ib : ib - ia;
    }
}

TEST (EngineExponential, BothLanesWithinOneUlpOfStdExpAcrossTheRange)
{
    int64_t worst = 0;
    double worstAt = 0.0;
    for (double x = -700.0; x <= 700.0; x += 0.0137)
    {
        for (double y : { x, x * 1e-3, x * 1e-9 })
        {
            const auto pair = vedura::exponential (vedura::StereoPair { y, -y });
            for (const auto& [input, value] : { std::pair { y, pair.left() }, std::pair { -y, pair.right() } })
            {
                const auto distance = ulpDistance (value, std::exp (input));
                if (distance > worst)
                {
                    worst = distance;
                    worstAt = input;
                }
            }
        }
    }
    EXPECT_LE (worst, 1) << "at x = " << worstAt;
}

TEST (EngineExponential, EdgesMatchStdExpExactly)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][2] { { 0.0, -0.0 }, { 710.0, -746.0 }, { -708.5, 709.7 }, { inf, -inf }, { 1.0, nan } };
    for (const auto& c : cases)
    {
        const auto pair = vedura::exponential (vedura::StereoPair { c[0], c[1] });
        const double expected[2] { std::exp (c[0]), std::exp (c[1]) };
        const double actual[2] { pair.left(), pair.right() };
        for (int lane = 0; lane < 2; ++lane)
        {
            if (std::isnan (expected[lane]))
                EXPECT_TRUE (std::isnan (actual[lane])) << c[lane];
            else
                EXPECT_EQ (actual[lane], expected[lane]) << c[lane];
        }
    }
}
