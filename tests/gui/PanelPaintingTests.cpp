// The painted front panel: status legend, knob scales, the panel without
// artwork and the register of everything at the largest window size.
#include "PanelTestSupport.h"

#include <vector>

namespace
{

/** Deviation of a pixel from the plain background: the sum of its channel differences. */
int inkAt (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    const juce::Colour bg (0xff18242a);
    return std::abs ((int) c.getRed() - (int) bg.getRed()) + std::abs ((int) c.getGreen() - (int) bg.getGreen())
           + std::abs ((int) c.getBlue() - (int) bg.getBlue());
}

/** Ink-weighted centre and bounding box of everything in area (window pixels) that is not background. */
struct Ink
{
    float centreX = 0.0f, centreY = 0.0f;
    juce::Rectangle<int> bounds;
    long total = 0;
};

Ink inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    Ink ink;
    double sx = 0.0, sy = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const int w = inkAt (image, x, y); w > 0)
            {
                ink.total += w;
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                ink.bounds = ink.bounds.isEmpty() ? pixel : ink.bounds.getUnion (pixel);
            }
    if (ink.total > 0)
    {
        ink.centreX = (float) (sx / (double) ink.total);
        ink.centreY = (float) (sy / (double) ink.total);
    }
    return ink;
}

/** Total ink of a knob's tick scale: the ring between radius 77 and 85 around its centre. */
long scaleInk (const juce::Image& image, int knob)
{
    long total = 0;
    const float cx = knobCentreX[knob], cy = knobCentreY;
    for (int y = 170; y < 350; ++y)
        for (int x = (int) cx - 90; x < (int) cx + 90; ++x)
            if (const float r = std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy); r > 77.0f && r < 85.0f)
                total += inkAt (image, x, y);
    return total;
}
} // namespace

struct StatusCase
{
    const char* what;
    bool parameterBeforeOpening; // bypass parameter on when the editor opens
    bool keyToggled;             // the key switched on directly, no tick since
    bool hostBypass;             // the processor reports an active bypass
    bool bypassed;
};

void PrintTo (const StatusCase& c, std::ostream* os) { *os << c.what; }

class StatusLegendTest : public PanelPaintFixture, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P (StatusLegendTest, ReadsBypassedWithADimmedLampWheneverBypassIsOn)
{
    const auto& c = GetParam();
    if (c.parameterBeforeOpening)
    {
        auto* p = processor->parameters.getParameter ("bypass");
        p->setValueNotifyingHost (1.0f);
        openEditor();
    }
    if (c.keyToggled)
        control<juce::TextButton> ("bypass").setToggleState (true, juce::dontSendNotification);
    processor->bypassActive.store (c.hostBypass);
    removeArtwork();

    const auto panel = render();
    const auto legend = legendOnBackground (c.bypassed ? "BYPASSED" : "LINKED STEREO", { 862, 58, 135, 17 }, 11.0f,
                                            inkMuted, juce::Justification::centred);
    EXPECT_EQ (regionDistance (panel, legend, { 862, 58, 135, 17 }), 0);

    // The lamp is the 4-unit disc at (921, 81); its middle pixel is fully covered.
    const auto lamp = c.bypassed ? background.overlaidWith (inkMuted.withAlpha (0.4f)) : ledGreen;
    EXPECT_LE (colourDistance (panel.getPixelAt (922, 82), lamp), 1);
}

INSTANTIATE_TEST_SUITE_P (Panel, StatusLegendTest,
                          ::testing::Values (StatusCase { "linked", false, false, false, false },
                                             StatusCase { "parameter on, no audio yet", true, false, false, true },
                                             StatusCase { "key pressed, no tick yet", false, true, false, true },
                                             StatusCase { "host bypass, key off", false, false, true, true }));

TEST_F (PanelPaintFixture, DisabledReleaseKnobDimsOnlyItsOwnScale)
{
    removeArtwork();
    const auto enabled = render();
    setPlain ("autoRelease", 1.0f);
    ASSERT_FALSE (control<juce::Slider> ("release").isEnabled());
    const auto disabled = render();

    for (int knob = 0; knob < 5; ++knob)
    {
        // Same strokes, alpha 0.3 instead of 0.8 on the disabled knob.
        const double ratio = (double) scaleInk (disabled, knob) / (double) scaleInk (enabled, knob);
        EXPECT_NEAR (ratio, knob == 3 ? 0.3 / 0.8 : 1.0, 0.02) << "knob " << knob;
    }
}

TEST_F (PanelPaintFixture, ScalesSpreadTheirMarksFromSevenThirtyToHalfPastFour)
{
    removeArtwork();
    const auto panel = render();
    constexpr int marks[] = { 11, 3, 6, 4, 9 };

    for (int knob = 0; knob < 5; ++knob)
    {
        // Walk the ring at radius 81 clockwise from six o'clock, where no mark
        // is, and note the middle angle of every inked arc.
        const float cx = knobCentreX[knob];
        std::vector<float> found;
        float start = 0.0f;
        bool inStroke = false;
        for (int step = 0; step <= 3600; ++step)
        {
            const float a = pi + (float) step * 2.0f * pi / 3600.0f;
            const int x = (int) (cx + 81.0f * std::sin (a)), y = (int) (262.0f - 81.0f * std::cos (a));
            const bool inked = inkAt (panel, x, y) > 60;
            if (inked && ! inStroke)
                start = a;
            if (! inked && inStroke)
                found.push_back (0.5f * (start + a));
            inStroke = inked;
        }

        SCOPED_TRACE (knob);
        ASSERT_EQ ((int) found.size(), marks[knob]);
        for (int j = 0; j < marks[knob]; ++j)
        {
            const float expected = 1.25f * pi + 1.5f * pi * (float) j / (float) (marks[knob] - 1);
            EXPECT_LT (std::abs (angleDifference (found[(size_t) j], expected)), 0.02f) << "mark " << j;
        }
    }
}

TEST_F (PanelPaintFixture, WithoutArtworkThePanelIsThePlainFillBehindEveryLegend)
{
    removeArtwork();
    const auto panel = render();

    // Corners, screws, knob wells, meter face, bottom strip and footer band.
    const std::vector<juce::Point<int>> plain {
        { 1, 1 }, { 1278, 1 }, { 1, 538 }, { 1278, 538 }, { 25, 25 }, { 1255, 25 }, { 25, 515 }, { 1255, 515 },
        { 1000, 160 }, { 1200, 300 }, { 1098, 240 }, { 60, 470 }, { 640, 425 }, { 1100, 530 }, { 500, 120 }
    };
    for (auto p : plain)
        EXPECT_EQ (panel.getPixelAt (p.x, p.y), background) << p.x << ", " << p.y;

    // Without a knob picture the knobs draw nothing inside their wells.
    for (int knob = 0; knob < 5; ++knob)
        EXPECT_EQ (inkIn (panel, juce::Rectangle<int> ((int) knobCentreX[knob] - 52, 210, 104, 104)).total, 0)
            << "knob " << knob;

    // The legends are still there: "TOQ" in inkBright, the footer in dimmed inkMuted.
    EXPECT_GT (inkIn (panel, { 54, 43, 91, 46 }).total, 10000);
    EXPECT_GT (inkIn (panel, { 53, 513, 330, 13 }).total, 1000);
}

TEST_F (PanelPaintFixture, AtTheLargestSizeEverythingLandsAtOneAndAHalfTimesItsPlace)
{
    removeArtwork();
    const auto small = render (1280);
    const auto large = render (1920);

    struct Feature
    {
        const char* what;
        juce::Rectangle<int> area; // logical
    };
    const Feature features[] = {
        { "TOQ legend", { 54, 43, 91, 46 } },
        { "STEREO BUS COMPRESSOR legend", { 327, 54, 392, 23 } },
        { "threshold's top tick", { 126, 175, 8, 12 } },
        { "ratio's last tick", { 362, 312, 16, 14 } },
        { "bypass key lamp", { 1072, 66, 9, 9 } },
    };

    for (const auto& f : features)
    {
        const auto a = inkIn (small, f.area);
        const auto b = inkIn (large, f.area.toFloat().transformedBy (juce::AffineTransform::scale (1.5f))
                                         .getSmallestIntegerContainer());
        SCOPED_TRACE (f.what);
        ASSERT_GT (a.total, 0);
        // Within a window pixel: text baselines snap to whole pixels at each size.
        EXPECT_NEAR (b.centreX, a.centreX * 1.5f, 1.2f);
        EXPECT_NEAR (b.centreY, a.centreY * 1.5f, 1.2f);
        EXPECT_NEAR ((float) b.bounds.getWidth(), (float) a.bounds.getWidth() * 1.5f, 2.0f);
        EXPECT_NEAR ((float) b.bounds.getHeight(), (float) a.bounds.getHeight() * 1.5f, 2.0f);
    }
}

TEST_F (PanelPaintFixture, CachedFasciaPaintsTheSamePixelsAsResamplingItAfresh)
{
    editor->setMeterDisplayForTesting (6.0f, -12.0f, -6.0f, -14.0f, -9.0f);
    const int widths[] = { 1280, 1920, 1517, 960, 1280 };

    editor->setFasciaCacheEnabledForTesting (false);
    std::vector<juce::Image> fresh;
    for (int width : widths)
        fresh.push_back (render (width));

    // One cache across the size changes: each must rebuild it.
    editor->setFasciaCacheEnabledForTesting (true);
    for (size_t i = 0; i < std::size (widths); ++i)
    {
        const auto first = render (widths[i]);
        const auto again = render (widths[i]);
        SCOPED_TRACE (widths[i]);
        EXPECT_EQ (regionDistance (first, fresh[i], first.getBounds()), 0);
        EXPECT_EQ (regionDistance (again, fresh[i], again.getBounds()), 0);
    }

    // A new picture replaces the cached one.
    editor->setArtworkForTesting (juce::Image (juce::Image::RGB, 2560, 1080, true), {});
    const auto black = render (1280);
    EXPECT_EQ (black.getPixelAt (640, 20), juce::Colours::black);
}
