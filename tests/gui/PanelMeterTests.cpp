// The needle meter and the IN / OUT lamp rows, checked on painted pixels.
#include "PanelTestSupport.h"

#include <algorithm>
#include <vector>

namespace
{
/** Pixels of the needle: clearly red (its colour is 0xff873e2f), between
    radius 20 and 100 from the pivot so that the pivot cap and the red ticks
    at 15 and 20 dB are left out. Scale 1 is the 1280-wide window. */
struct NeedlePixels
{
    int count = 0;
    float worstOffLine = 0.0f; ///< largest distance of a needle pixel from the expected ray, logical units
    float farthest = 0.0f;     ///< largest radius reached, logical units
};

// Scans a fixed box of window pixels around the pivot at logical (1098, 325). It keeps the clearly
// red pixels, expresses each pixel centre in logical units relative to the pivot, and keeps only
// those between radius 20 and 100. For the kept pixels it records the count, the worst distance
// from the expected line and the largest radius.
NeedlePixels findNeedle (const juce::Image& image, float scale, float expectedAngle)
{
    const float px = 1098.0f * scale, py = 325.0f * scale;
    // Unit vector of the expected ray; screen y grows downward, hence -cos: angle 0 gives (0, -1),
    // straight up.
    const float dirX = std::sin (expectedAngle), dirY = -std::cos (expectedAngle);
    NeedlePixels result;

    // The box spans logical x 990 to 1206, 108 units each side of the pivot, and y 200 to 330, so
    // a radius-100 needle fits at any angle within ±0.91.
    for (int y = (int) (200.0f * scale); y < (int) (330.0f * scale); ++y)
        for (int x = (int) (990.0f * scale); x < (int) (1206.0f * scale); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // A pixel counts as red only if its red channel exceeds both green and blue by at
            // least 40.
            if ((int) c.getRed() - (int) c.getGreen() < 40 || (int) c.getRed() - (int) c.getBlue() < 40)
                continue;
            // Adding 0.5 measures from the pixel centre; dividing by scale makes the radius and
            // distance limits logical, so they hold at 1280 and 1920 alike.
            const float dx = ((float) x + 0.5f - px) / scale, dy = ((float) y + 0.5f - py) / scale;
            const float radius = std::hypot (dx, dy);
            if (radius < 20.0f || radius > 100.0f)
                continue;
            ++result.count;
            // The 2D cross product with the unit direction gives the perpendicular distance from
            // the line through the pivot.
            result.worstOffLine = std::max (result.worstOffLine, std::abs (dx * dirY - dy * dirX));
            result.farthest = std::max (result.farthest, radius);
        }
    return result;
}
} // namespace

// One parametrised needle case: a gain reduction in dB, the angle in radians the needle should
// point at for it, and the text the readout should show.
struct NeedleCase
{
    float grDb;
    float angle;          // radians clockwise from straight up
    const char* readout;
};

// Lets gtest label each parameter by its dB value in failure output.
void PrintTo (const NeedleCase& c, std::ostream* os) { *os << c.grDb << " dB"; }

class NeedleTest : public PanelPaintFixture, public ::testing::WithParamInterface<NeedleCase>
{
};

TEST_P (NeedleTest, LiesAlongTheAngleOfTheScaleLaw)
{
    const auto& c = GetParam();
    for (int width : { 1280, 1920 })
    {
        // The other four arguments, IN level and peak then OUT level and peak, are held at -100 so
        // the lamp rows stay at rest.
        editor->setMeterDisplayForTesting (c.grDb, -100.0f, -100.0f, -100.0f, -100.0f);
        const auto needle = findNeedle (render (width), (float) width / 1280.0f, c.angle);
        SCOPED_TRACE (width);
        // Over 60 pixels, within 1.3 logical units of the ray, and reaching past radius 97: a
        // needle that is drawn, straight, at the right angle and nearly full length.
        EXPECT_GT (needle.count, 60);
        EXPECT_LT (needle.worstOffLine, 1.3f);
        EXPECT_GT (needle.farthest, 97.0f);
    }
}

TEST_P (NeedleTest, ReadoutShowsOneDecimalAndTheUnit)
{
    const auto& c = GetParam();
    removeArtwork();
    editor->setMeterDisplayForTesting (c.grDb, -100.0f, -100.0f, -100.0f, -100.0f);
    // The readout drawn alone at 17 units in inkBright, centred in the box where the editor puts
    // it.
    const auto expected = legendOnBackground (c.readout, { 1022, 367, 153, 24 }, 17.0f, inkBright,
                                              juce::Justification::centred);
    // Rows 367 to 389: the caption under the readout starts lower.
    EXPECT_EQ (regionDistance (render(), expected, { 1022, 367, 153, 23 }), 0);
}

// The angles follow 1.82 * (gr / 20)^0.68 - 0.91, so 0 dB sits at -0.91 and 20 dB at +0.91; for 10
// dB, 0.5^0.68 is about 0.624, times 1.82 is 1.136, minus 0.91 gives 0.2260. The 3.2 dB case
// computes the same expression inline.
INSTANTIATE_TEST_SUITE_P (Panel, NeedleTest,
                          ::testing::Values (NeedleCase { 0.0f, -0.91f, "0.0 dB" },
                                             NeedleCase { 1.0f, -0.6727f, "1.0 dB" },
                                             NeedleCase { 10.0f, 0.2260f, "10.0 dB" },
                                             NeedleCase { 20.0f, 0.91f, "20.0 dB" },
                                             NeedleCase { 3.2f, 1.82f * std::pow (3.2f / 20.0f, 0.68f) - 0.91f,
                                                          "3.2 dB" }));

TEST_F (PanelPaintFixture, ScaleLabelsSitWhereTheLawPutsThem)
{
    // Label areas 0: (1009, 259), 10: (1106, 224), 20: (1160, 259), each 26 x 14.
    removeArtwork();
    // At 5 dB the law gives about -0.20 rad, a little left of straight up, so the needle crosses
    // none of the three label boxes.
    editor->setMeterDisplayForTesting (5.0f, -100.0f, -100.0f, -100.0f, -100.0f); // needle clear of these labels
    const auto panel = render();
    for (const auto& [text, area] : { std::pair { "0", juce::Rectangle<int> (1009, 259, 26, 14) },
                                      std::pair { "10", juce::Rectangle<int> (1106, 224, 26, 14) },
                                      std::pair { "20", juce::Rectangle<int> (1160, 259, 26, 14) } })
    {
        // Only the label's own glyph pixels are compared, so neighbouring ink in the box cannot
        // fail the test.
        const auto alone = legendOnBackground (text, area, 10.0f, inkMeter, juce::Justification::centred);
        // The label's own pixels: where it differs from the background, the panel matches it.
        int inked = 0, mismatched = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (alone.getPixelAt (x, y) != background)
                {
                    ++inked;
                    mismatched += colourDistance (alone.getPixelAt (x, y), panel.getPixelAt (x, y)) > 0;
                }
        SCOPED_TRACE (text);
        // More than 10 inked pixels shows the label was actually rendered before its pixels are
        // matched.
        EXPECT_GT (inked, 10);
        EXPECT_EQ (mismatched, 0);
    }
}

struct LevelCase
{
    const char* what;
    float levelDb, peakDb;
    // Indices 0 to 26 of the segments that should be lit; every other segment is expected at its
    // unlit alpha.
    std::vector<int> lit;     // lit segment indices
    const char* readout;
    // Colour of the readout text: 0xffd7e0db for the ordinary cases, 0xffedbb70 from -0.05 dB up.
    juce::uint32 readoutArgb;
};

void PrintTo (const LevelCase& c, std::ostream* os) { *os << c.what; }

class LevelRowTest : public PanelPaintFixture, public ::testing::WithParamInterface<LevelCase>
{
protected:
    static juce::Colour segmentColour (int i)
    {
        // Segments 0 to 21 are ledGreen, 22 to 24 a pale tint, and 25 and 26 ledAmber.
        return i <= 21 ? ledGreen : i <= 24 ? juce::Colour (0xffc3d8a9) : ledAmber;
    }
};

TEST_P (LevelRowTest, LampsAndReadoutFollowTheLevelAndPeak)
{
    const auto& c = GetParam();
    removeArtwork();

    // Each case is driven on IN, then on OUT, and each row is checked with the other row at -100.
    for (const int row : { 0, 1 }) // IN at y 439, OUT at y 470; the other row stays at rest
    {
        const int y = row == 0 ? 439 : 470;
        if (row == 0)
            editor->setMeterDisplayForTesting (0.0f, c.levelDb, c.peakDb, -100.0f, -100.0f);
        else
            editor->setMeterDisplayForTesting (0.0f, -100.0f, -100.0f, c.levelDb, c.peakDb);
        const auto panel = render();
        SCOPED_TRACE (juce::String (c.what) + (row == 0 ? " IN" : " OUT"));

        for (int i = 0; i < 27; ++i)
        {
            const bool lit = std::find (c.lit.begin(), c.lit.end(), i) != c.lit.end();
            // Each segment colour is laid over the background, at alpha 0.85 if lit and 0.12 if
            // not.
            const auto expected = background.overlaidWith (segmentColour (i).withAlpha (lit ? 0.85f : 0.12f));
            // Segment i is the 3 x 6 block at (1006 + 5 i, y + 3): test its middle pixel.
            EXPECT_LE (colourDistance (panel.getPixelAt (1007 + 5 * i, y + 5), expected), 1) << "segment " << i;
        }

        // The readout is right-justified in a 58 x 17 box whose top is 2 rows above the row's y.
        const auto readout = legendOnBackground (c.readout, { 1157, y - 2, 58, 17 }, 12.0f,
                                                 juce::Colour (c.readoutArgb), juce::Justification::centredRight);
        EXPECT_EQ (regionDistance (panel, readout, { 1157, y - 2, 58, 17 }), 0) << "readout " << c.readout;
    }
}

// Edge cases of the readout: -99 still shows "--" while -98.9 shows a number. The -0.05 case
// rounds to "-0.1" as the -0.1 case does, yet turns amber. A peak below the bar lights nothing
// beyond the bar.
INSTANTIATE_TEST_SUITE_P (
    Panel, LevelRowTest,
    ::testing::Values (
        LevelCase { "at rest", -100.0f, -100.0f, {}, "--", 0xffd7e0db },
        LevelCase { "just below the dash", -99.0f, -99.0f, {}, "--", 0xffd7e0db },
        LevelCase { "first number", -98.9f, -98.9f, {}, "-98.9", 0xffd7e0db },
        LevelCase { "bar and held peak", -50.0f, -30.0f, { 0, 1, 2, 3, 4, 13 }, "-50.0", 0xffd7e0db },
        LevelCase { "at -60 nothing lights", -60.0f, -60.0f, {}, "-60.0", 0xffd7e0db },
        LevelCase { "last inkBright level", -0.1f, -0.1f,
                    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26 },
                    "-0.1", 0xffd7e0db },
        LevelCase { "first amber level", -0.05f, -0.05f,
                    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26 },
                    "-0.1", 0xffedbb70 },
        LevelCase { "over full scale", 3.0f, 3.0f,
                    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26 },
                    "3.0", 0xffedbb70 },
        LevelCase { "peak below the bar's end", -30.0f, -50.0f, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 },
                    "-30.0", 0xffd7e0db }));
