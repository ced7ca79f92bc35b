#pragma once

#include "Report.h"

#include <cstdint>
#include <vector>

namespace vedura::render
{

/** Where the plot draws what, in pixels of its 1600 x 600 picture: a title line,
    the gain reduction (0 dB at the top, more reduction lower, as the panel's
    needle falls), then the input and output levels and short-term loudness, over
    a time axis in seconds. */
struct PlotLayout
{
    static constexpr int width = 1600;
    static constexpr int height = 600;
    static constexpr int left = 76;    // first column of the time axis
    static constexpr int right = 1576; // one past the last
    static constexpr int gainTop = 48; // the 0 dB line
    static constexpr int gainBottom = 218;
    static constexpr int levelTop = 244;
    static constexpr int levelBottom = 540;

    /** The column of a time, for a plot of `durationSeconds`. */
    static int columnAt (double seconds, double durationSeconds) noexcept;
};

/** Colours of the plot (ARGB). */
namespace plotColours
{
inline constexpr std::uint32_t background = 0xff15171b;
inline constexpr std::uint32_t gainReduction = 0xffd9902b; // the area between 0 dB and the reduction
inline constexpr std::uint32_t gainReductionEdge = 0xffffc469;
inline constexpr std::uint32_t input = 0xff6f9fd8;
inline constexpr std::uint32_t output = 0xffe8663c;
inline constexpr std::uint32_t inputShortTerm = 0xffb4d8ff; // short-term loudness lines on the level panel
inline constexpr std::uint32_t outputShortTerm = 0xffffc8a8;
} // namespace plotColours

/** The picture of a finished render (its report must hold the level tracks, the
    gain-reduction points and the loudness meters) as PNG bytes, drawn in software. Thread-safe. */
std::vector<std::uint8_t> plotPng (const RenderReport& report);

} // namespace vedura::render
