// The engine's exponential, exp (x) - 1 and log (1 + y) against the standard
// library's, and their bits, which must not depend on the platform.
#include "DspUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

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
    const double cases[][2] { { 0.0, -0.0 }, { 710.0, -746.0 }, { -708.5, 709.7 }, { inf, -inf }, { nan, -800.0 } };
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

    // A lane beside one out of range still gets the scalar exponential's bits.
    for (const double other : { nan, 800.0, -800.0 })
        EXPECT_EQ (vedura::exponential (vedura::StereoPair { 1.0, other }).left(), vedura::exponential (1.0)) << other;
}

namespace
{
    /** Worst distance in ulp from `reference` over `inputs`, and where. */
    template <typename Mine, typename Library>
    std::pair<int64_t, double> worstUlp (const std::vector<double>& inputs, Mine mine, Library reference)
    {
        std::pair<int64_t, double> worst { 0, 0.0 };
        for (double x : inputs)
            if (const auto d = ulpDistance (mine (x), reference (x)); d > worst.first)
                worst = { d, x };
        return worst;
    }

    std::vector<double> spread (double from, double to, double step, std::initializer_list<double> scales)
    {
        std::vector<double> values;
        for (double x = from; x <= to; x += step)
            for (double scale : scales)
                values.push_back (x * scale);
        return values;
    }
}

TEST (EngineExponential, ExpMinusOneAndLogOnePlusStayWithinTwoUlpOfTheLibrary)
{
    const auto small = spread (-40.0, 40.0, 0.00731, { 1.0, 1e-3, 1e-7, 1e-12 });
    const auto [expWorst, expAt] = worstUlp (small, vedura::exponentialMinusOne, [] (double x) { return std::expm1 (x); });
    EXPECT_LE (expWorst, 2) << "exponentialMinusOne at x = " << expAt;

    // log1p over (-1, 1e15]: the amplifier's softplus takes it of exp (t) for |t| <= 35.
    auto positive = spread (-0.99999, 0.99999, 0.0000913, { 1.0, 1e-6, 1e-13 });
    for (double t = -35.0; t <= 35.0; t += 0.00419)
        positive.push_back (std::exp (t));
    const auto [logWorst, logAt] = worstUlp (positive, vedura::logOnePlus, [] (double y) { return std::log1p (y); });
    EXPECT_LE (logWorst, 2) << "logOnePlus at y = " << logAt;
}

TEST (EngineExponential, LogOnePlusEdges)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double cases[][2] { { 0.0, 0.0 }, { -1.0, -inf }, { inf, inf }, { tiny, tiny }, { -tiny, -tiny }, { 1e-301, 1e-301 } };
    for (const auto& [y, expected] : cases)
        EXPECT_EQ (vedura::logOnePlus (y), expected) << y;
    EXPECT_TRUE (std::signbit (vedura::logOnePlus (-0.0)));
    for (double y : { -1.5, -inf, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_TRUE (std::isnan (vedura::logOnePlus (y))) << y;
    EXPECT_TRUE (std::isnan (vedura::exponentialMinusOne (std::numeric_limits<double>::quiet_NaN())));
}

// The C libraries' exp, expm1 and log1p differ in the last bit between
// platforms; the engine's own must not, or a render differs between Linux and
// Windows. The hash was taken on Linux x86-64; every other build must match it.
TEST (EngineExponential, SameBitsOnEveryPlatform)
{
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash] (double value)
    {
        uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        hash = (hash ^ bits) * 1099511628211ull;
    };
    for (double x = -60.0; x <= 60.0; x += 0.0007)
    {
        mix (vedura::exponential (x));
        mix (vedura::exponential (x * 1e-4));
        mix (vedura::exponentialMinusOne (x * 0.01));
        mix (vedura::logOnePlus (vedura::exponential (x * 0.5)));
    }
    EXPECT_EQ (hash, 0x3c3e113fdb7d2253ull);
}
