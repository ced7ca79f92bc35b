// Keys, knobs and focus rings as the hardware look-and-feel paints them.
#include "PanelTestSupport.h"


#include <vector>

namespace
{
/** A stand-in knob picture: transparent, with an opaque white pointer bar at
    twelve o'clock where the real picture has its pointer (x 125..130, y 48..72). */
juce::Image pointerKnob()
{
    juce::Image image (juce::Image::ARGB, 256, 256, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillRect (125, 48, 6, 25);
    return image;
}

/** A stand-in knob picture that is opaque all over, in a mid grey with a light cross. */
juce::Image solidKnob()
{
    juce::Image image (juce::Image::ARGB, 256, 256, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff808890));
    g.setColour (juce::Colour (0xffe0e8f0));
    g.fillRect (120, 0, 16, 256);
    g.fillRect (0, 120, 256, 16);
    return image;
}

const char* const knobIds[] = { "threshold", "ratio", "attack", "release", "makeup" };
} // namespace

struct KeyCase
{
    const char* id;
    bool on;
    juce::uint32 lampArgb;
    juce::uint32 textArgb;
};

void PrintTo (const KeyCase& c, std::ostream* os) { *os << c.id << (c.on ? " on" : " off"); }

class KeyTest : public PanelPaintFixture, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P (KeyTest, LampAndTextFollowTheToggleState)
{
    const auto& c = GetParam();
    auto& key = control<juce::TextButton> (c.id);
    key.setToggleState (c.on, juce::dontSendNotification);
    const auto panel = render();
    const auto b = key.getBounds();

    // The lamp is a 5-unit disc 10 units in from the left edge, vertically
    // centred; its middle pixel is fully covered.
    EXPECT_LE (colourDistance (panel.getPixelAt (b.getX() + 12, b.getY() + b.getHeight() / 2), juce::Colour (c.lampArgb)), 1);

    // The text's most covered pixels carry its colour: the brightest pixel
    // right of the lamp is within a few steps of it.
    juce::Colour brightest;
    for (int y = b.getY() + 3; y < b.getBottom() - 3; ++y)
        for (int x = b.getX() + 21; x < b.getRight() - 5; ++x)
            if (const auto p = panel.getPixelAt (x, y); p.getPerceivedBrightness() > brightest.getPerceivedBrightness())
                brightest = p;
    EXPECT_LE (colourDistance (brightest, juce::Colour (c.textArgb)), 12) << brightest.toDisplayString (false);
}

INSTANTIATE_TEST_SUITE_P (Panel, KeyTest,
                          ::testing::Values (KeyCase { "bypass", true, 0xffedbb70, 0xffd7e0db },
                                             KeyCase { "bypass", false, 0xff4b6264, 0xff94a8ab },
                                             KeyCase { "autoRelease", true, 0xff8bceb2, 0xffd7e0db },
                                             KeyCase { "noise", true, 0xff8bceb2, 0xffd7e0db },
                                             KeyCase { "externalSc", true, 0xff8bceb2, 0xffd7e0db },
                                             KeyCase { "externalSc", false, 0xff4b6264, 0xff94a8ab }));

struct KnobCase
{
    int knob;
    double proportion; // of the slider's range
    float pointer;     // expected angle, radians clockwise from twelve
};

void PrintTo (const KnobCase& c, std::ostream* os) { *os << knobIds[c.knob] << " at " << c.proportion; }

class KnobPointerTest : public PanelPaintFixture, public ::testing::WithParamInterface<KnobCase>
{
};

TEST_P (KnobPointerTest, ThePictureTurnsToTheValue)
{
    const auto& c = GetParam();
    editor->setArtworkForTesting ({}, pointerKnob());
    auto& knob = control<juce::Slider> (knobIds[c.knob]);
    knob.setValue (knob.proportionOfLengthToValue (c.proportion), juce::dontSendNotification);
    const auto panel = render();

    // Ink-weighted direction of the white bar from the knob's centre.
    const float cx = knobCentreX[c.knob], cy = knobCentreY;
    double sx = 0.0, sy = 0.0;
    for (int y = 200; y < 324; ++y)
        for (int x = (int) cx - 62; x < (int) cx + 62; ++x)
            if (const auto p = panel.getPixelAt (x, y);
                p.getBrightness() > 0.5f && std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy) < 60.0f)
            {
                sx += (double) x + 0.5 - cx;
                sy += (double) y + 0.5 - cy;
            }
    EXPECT_LT (std::abs (angleDifference (clockAngle ((float) sx, (float) sy, 0.0f, 0.0f), c.pointer)), 0.02f);
}

INSTANTIATE_TEST_SUITE_P (Panel, KnobPointerTest,
                          ::testing::Values (KnobCase { 0, 0.0, 1.25f * juce::MathConstants<float>::pi }, // seven-thirty
                                             KnobCase { 0, 0.5, 0.0f },                          // twelve
                                             KnobCase { 0, 1.0, 0.75f * juce::MathConstants<float>::pi }, // half past four
                                             KnobCase { 1, 0.0, 1.25f * juce::MathConstants<float>::pi },
                                             KnobCase { 1, 0.5, 0.0f },
                                             KnobCase { 4, 1.0, 0.75f * juce::MathConstants<float>::pi }));

TEST_F (PanelPaintFixture, DisabledReleaseKnobIsDrawnAtFiftyFivePercentOpacity)
{
    editor->setArtworkForTesting ({}, {});
    const auto bare = render();
    editor->setArtworkForTesting ({}, solidKnob());
    const auto enabled = render();
    setPlain ("autoRelease", 1.0f);
    ASSERT_FALSE (control<juce::Slider> ("release").isEnabled());
    const auto disabled = render();

    // Inside the knob square, disabled = bare + 0.55 (enabled - bare) per channel.
    const auto square = control<juce::Slider> ("release").getBounds().withHeight (152);
    int compared = 0, worst = 0;
    for (int y = square.getY(); y < square.getBottom(); ++y)
        for (int x = square.getX(); x < square.getRight(); ++x)
        {
            const auto b = bare.getPixelAt (x, y), e = enabled.getPixelAt (x, y), d = disabled.getPixelAt (x, y);
            if (colourDistance (b, e) < 40)
                continue;
            ++compared;
            for (auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
            {
                const float expected = (float) (b.*channel)() + 0.55f * (float) ((e.*channel)() - (b.*channel)());
                worst = std::max (worst, (int) std::lround (std::abs ((float) (d.*channel)() - expected)));
            }
        }
    EXPECT_GT (compared, 10000);
    EXPECT_LE (worst, 2);

    // The other knobs stay fully opaque.
    const auto threshold = control<juce::Slider> ("threshold").getBounds().withHeight (152);
    EXPECT_EQ (regionDistance (enabled, disabled, threshold), 0);
}

TEST_F (PanelPaintFixture, FocusedKnobGetsAGreenRingAndNothingElseWithoutItsPicture)
{
    editor->setArtworkForTesting ({}, {});
    editor->setSize (1280, 540);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& knob = control<juce::Slider> ("attack");
    knob.grabKeyboardFocus();
    ASSERT_TRUE (knob.hasKeyboardFocus (true)) << "needs a display (run under xvfb-run)";
    const auto focused = render();
    knob.giveAwayKeyboardFocus();
    const auto unfocused = render();
    editor->removeFromDesktop();

    // Every changed pixel lies on the ring of radius 0.425 x 152 = 64.6 around
    // the knob's centre, and the ring is drawn all round in green.
    const float cx = 498.0f, cy = 262.0f;
    int changed = 0;
    float worstOffRing = 0.0f;
    for (int y = 186; y < 338; ++y)
        for (int x = 422; x < 574; ++x)
            if (focused.getPixelAt (x, y) != unfocused.getPixelAt (x, y))
            {
                ++changed;
                const float r = std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy);
                worstOffRing = std::max (worstOffRing, std::abs (r - 64.6f));
                const auto p = focused.getPixelAt (x, y);
                EXPECT_GT (p.getGreen(), p.getRed()) << x << ", " << y;
            }
    EXPECT_GT (changed, 400); // the circumference is 406 units
    EXPECT_LT (worstOffRing, 1.5f);

    // Unfocused and without a picture the knob leaves the panel plain inside its scale.
    for (int y = 186; y < 338; ++y)
        for (int x = 422; x < 574; ++x)
            if (std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy) < 76.0f)
                ASSERT_EQ (unfocused.getPixelAt (x, y), background) << x << ", " << y;
}
