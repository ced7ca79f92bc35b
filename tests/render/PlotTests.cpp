// The --plot picture: gain reduction where the programme is loud, and written like the audio.
#include "Plot.h"
#include "RenderFixture.h"

#include <juce_graphics/juce_graphics.h>

using namespace vedura::render;

namespace
{
/** Pixels of the gain-reduction area in one column of the gain panel. */
int gainReductionPixels (const juce::Image& image, int column)
{
    // Only exact ARGB matches are counted, so anti-aliased edge pixels are not. Rows run from
    // gainTop inclusive to gainBottom exclusive.
    int count = 0;
    for (int y = PlotLayout::gainTop; y < PlotLayout::gainBottom; ++y)
        count += image.getPixelAt (column, y).getARGB() == plotColours::gainReduction ? 1 : 0;
    return count;
}

/** The highest row of the level panel that shows the input's peak area in a column. */
int inputPeakTop (const juce::Image& image, int column)
{
    // Scans downward from 30 rows below levelTop. The first pixel whose blue exceeds its red by
    // more than 20, and which is not the background, marks the top of the area. levelBottom means
    // none was found, so a smaller result means a taller peak area.
    const auto background = juce::Colour (plotColours::background);
    for (int y = PlotLayout::levelTop + 30; y < PlotLayout::levelBottom; ++y)
    {
        const auto pixel = image.getPixelAt (column, y);
        if (pixel.getBlue() > pixel.getRed() + 20 && pixel != background)
            return y;
    }
    return PlotLayout::levelBottom;
}

/** The row of the level panel whose pixel in a column has this colour (within a
    little anti-aliasing), or -1. */
int rowOfColour (const juce::Image& image, int column, std::uint32_t argb)
{
    // The match uses the sum of absolute RGB differences, below 24; alpha is ignored. The topmost
    // matching row is returned.
    const juce::Colour wanted (argb);
    for (int y = PlotLayout::levelTop; y < PlotLayout::levelBottom; ++y)
    {
        const auto pixel = image.getPixelAt (column, y);
        if (std::abs (pixel.getRed() - wanted.getRed()) + std::abs (pixel.getGreen() - wanted.getGreen())
                + std::abs (pixel.getBlue() - wanted.getBlue()) < 24)
            return y;
    }
    return -1;
}
} // namespace

// 0.01 is -40 dBFS; multiplying frames 48000 to 95999 by 50 gives 0.5, about -6 dBFS, for the
// middle second.
TEST_F (RenderFixture, ThePlotShowsGainReductionWhereTheProgrammeIsLoudAndNowhereElse)
{
    // One second at -40 dBFS, one at -6 dBFS, one at -40 dBFS again; threshold -20.
    auto audio = sineBurst (3 * 48000, 200.0, 0.01f);
    for (auto& channel : audio.channels)
        for (int n = 48000; n < 96000; ++n)
            channel[(size_t) n] *= 50.0;
    const auto input = writeAudio ("in.wav", audio);
    const auto result = run ({ input, path ("out.wav"), "--quality", "studio", "--threshold", "-20", "--attack", "1", "--release", "0.1",
                               "--plot", path ("gr.png") });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("gr.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), PlotLayout::width);
    EXPECT_EQ (image.getHeight(), PlotLayout::height);

    const double duration = 3.0;
    for (const double seconds : { 1.2, 1.5, 1.9 })
    {
        SCOPED_TRACE (seconds);
        // columnAt maps a time in seconds, given the total duration, to an image column.
        const int column = PlotLayout::columnAt (seconds, duration);
        EXPECT_GT (gainReductionPixels (image, column), 20);
        // Within the loud second, the input peak area must reach at least 50 rows higher than it
        // does in the quiet first second.
        EXPECT_LT (inputPeakTop (image, column), inputPeakTop (image, PlotLayout::columnAt (0.5, duration)) - 50);
    }
    // Quiet times, including 0.6 s after the loud part ends, allow at most one stray pixel of gain
    // reduction.
    for (const double seconds : { 0.1, 0.5, 0.9, 2.6, 2.9 })
    {
        SCOPED_TRACE (seconds);
        EXPECT_LE (gainReductionPixels (image, PlotLayout::columnAt (seconds, duration)), 1);
    }
}

TEST_F (RenderFixture, AnExistingPlotIsKeptUnlessOverwriteIsGiven)
{
    const auto input = writeAudio ("in.wav", impulseAt (2000, 10));
    // Pre-existing file at the name the plot takes from the output's name when --plot is given
    // without a path.
    folder.getChildFile ("out.png").replaceWithText ("precious");

    const auto refused = run ({ input, path ("out.wav"), "--quality", "studio", "--plot" });
    // Refusal exits with 2 and the exact message. The audio output is also absent, so the check
    // takes place before any rendering.
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_EQ (refused.err, "vedura-render: " + path ("out.png") + " exists (use --overwrite to replace it)\n");
    EXPECT_EQ (folder.getChildFile ("out.png").loadFileAsString(), "precious");
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());

    ASSERT_EQ (run ({ input, path ("out.wav"), "--quality", "studio", "--plot", "--overwrite" }).exitCode, 0);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.getChildFile ("out.png")).isValid());
    // After overwriting, the folder holds only these three files and nothing else.
    EXPECT_EQ (folderContents(), (std::vector<std::string> { "in.wav", "out.png", "out.wav" }));
}

TEST_F (RenderFixture, ThePlotDrawsShortTermLoudnessOfInputAndOutputFromTheFirstWholeWindow)
{
    // 5 s of sine, 6 dB of makeup and no compression: the output's line runs above the input's.
    const auto input = writeAudio ("in.wav", sineBurst (5 * 48000, 997.0, 0.1f));
    const auto result = run ({ input, path ("out.wav"), "--quality", "studio", "--threshold", "12", "--makeup", "6", "--plot",
                               path ("plot.png") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("plot.png"));
    ASSERT_TRUE (image.isValid());

    const double duration = 5.0;
    // 4.5 s lies well past the first 3 s short-term window; 1.5 s lies before that window has
    // filled.
    const int late = PlotLayout::columnAt (4.5, duration), early = PlotLayout::columnAt (1.5, duration);
    const int inputRow = rowOfColour (image, late, plotColours::inputShortTerm);
    const int outputRow = rowOfColour (image, late, plotColours::outputShortTerm);
    ASSERT_GT (inputRow, 0);
    ASSERT_GT (outputRow, 0);
    // Smaller rows are higher in the image, so the output's line must sit more than 10 rows above
    // the input's.
    EXPECT_LT (outputRow, inputRow - 10);
    // Neither line is drawn at 1.5 s, before the first whole short-term window.
    EXPECT_LT (rowOfColour (image, early, plotColours::inputShortTerm), 0);
    EXPECT_LT (rowOfColour (image, early, plotColours::outputShortTerm), 0);
}
