/*
 * Renders each golden scenario through the reference compressor engine and compares it with a
 * stored render, so any change in the reference model's output is caught. Files are raw
 * native-endian doubles, interleaved left and right, two per frame. The largest absolute
 * difference over all samples must not exceed 1e-9.
 */
#include "GoldenScenarios.h"
#include "reference/CompressorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    std::vector<double> readGolden (const std::string& name)
    {
        // A missing file reads as an empty vector. The size assertion in the test then reports it,
        // rather than the open failing here.
        std::ifstream file (std::string (VEDURA_TEST_DATA_DIR) + "/golden/" + name + ".f64", std::ios::binary);
        std::vector<double> samples;
        double x;
        // Reads whole doubles only; a trailing partial value is dropped, which the size check then
        // catches.
        while (file.read (reinterpret_cast<char*> (&x), sizeof (x)))
            samples.push_back (x);
        return samples;
    }

    class GoldenRender : public ::testing::TestWithParam<vedura::golden::Scenario>
    {
    };
}

// Regenerate with tests/golden (see its main.cpp) only when the model is meant to change.
TEST_P (GoldenRender, MatchesTheStoredRenderWithin1e9)
{
    const auto& scenario = GetParam();
    const auto expected = readGolden (scenario.name);
    // The file must hold exactly two samples per frame of the scenario.
    ASSERT_EQ (expected.size(), static_cast<size_t> (scenario.length) * 2) << "missing or truncated golden file";

    const auto actual = vedura::golden::render<vedura::reference::CompressorEngine> (scenario);
    ASSERT_EQ (actual.size(), expected.size());

    double worst = 0.0;
    size_t worstIndex = 0;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        // A non-finite sample fails at once, because its difference could not be compared.
        ASSERT_TRUE (std::isfinite (actual[i])) << "frame " << i / 2;
        const double difference = std::abs (actual[i] - expected[i]);
        if (difference > worst)
        {
            worst = difference;
            worstIndex = i;
        }
    }
    // The index halves to a frame, and its parity gives the channel of the interleaved pair.
    EXPECT_LE (worst, 1.0e-9) << "frame " << worstIndex / 2 << (worstIndex % 2 == 0 ? " left" : " right");
}

INSTANTIATE_TEST_SUITE_P (Engine, GoldenRender, ::testing::ValuesIn (vedura::golden::scenarios()),
                          [] (const auto& info) { return std::string (info.param.name); });
