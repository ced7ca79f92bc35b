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
    int count = 0;
    for (int y = PlotLayout::gainTop; y < PlotLayout::gainBottom; ++y)
        count += image.getPixelAt (column, y).getARGB() == plotColours::gainReduction ? 1 : 0;
    return count;
}

/** The highest row of the level panel that shows the input's peak area in a column. */
int inputPeakTop (const juce::Image& image, int column)
{
    const auto background = juce::Colour (plotColours::background);
    for (int y = PlotLayout::levelTop + 30; y < PlotLayout::levelBottom; ++y)
    {
        const auto pixel = image.getPixelAt (column, y);
        if (pixel.getBlue() > pixel.getRed() + 20 && pixel != background)
            return y;
    }
    return PlotLayout::levelBottom;
}
} // namespace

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
        const int column = PlotLayout::columnAt (seconds, duration);
        EXPECT_GT (gainReductionPixels (image, column), 20);
        EXPECT_LT (inputPeakTop (image, column), inputPeakTop (image, PlotLayout::columnAt (0.5, duration)) - 50);
    }
    for (const double seconds : { 0.1, 0.5, 0.9, 2.6, 2.9 })
    {
        SCOPED_TRACE (seconds);
        EXPECT_LE (gainReductionPixels (image, PlotLayout::columnAt (seconds, duration)), 1);
    }
}

TEST_F (RenderFixture, AnExistingPlotIsKeptUnlessOverwriteIsGiven)
{
    const auto input = writeAudio ("in.wav", impulseAt (2000, 10));
    folder.getChildFile ("out.png").replaceWithText ("precious");

    const auto refused = run ({ input, path ("out.wav"), "--quality", "studio", "--plot" });
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_EQ (refused.err, "vedura-render: " + path ("out.png") + " exists (use --overwrite to replace it)\n");
    EXPECT_EQ (folder.getChildFile ("out.png").loadFileAsString(), "precious");
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());

    ASSERT_EQ (run ({ input, path ("out.wav"), "--quality", "studio", "--plot", "--overwrite" }).exitCode, 0);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.getChildFile ("out.png")).isValid());
    EXPECT_EQ (folderContents(), (std::vector<std::string> { "in.wav", "out.png", "out.wav" }));
}
