// The panel look of the editor's controls: knobs turn the knob picture, keys
// are dark rounded faces with a lamp, selectors are dark fields with a
// chevron; everything else is LookAndFeel_V4 in the panel colours.
#include "PluginEditor.h"
#include "PanelStyle.h"
#include "VeduraBinaryData.h"

#include <algorithm>

using HardwareLookAndFeel = VEDURAAudioProcessorEditor::HardwareLookAndFeel;

HardwareLookAndFeel::HardwareLookAndFeel()
{
    knobImage = juce::ImageCache::getFromMemory (VeduraBinaryData::ved_ura_knob_png,
                                                 VeduraBinaryData::ved_ura_knob_pngSize);

    setColour (juce::Slider::textBoxTextColourId, inkBright);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::trackColourId, ledGreen);
    setColour (juce::Slider::thumbColourId, inkBright);
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff111e24));
    setColour (juce::ComboBox::textColourId, inkBright);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff152229));
    setColour (juce::ComboBox::outlineColourId, inkMuted.withAlpha (0.4f));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1a2a31));
    setColour (juce::PopupMenu::textColourId, inkBright);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff3b5559));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff18282e));
    setColour (juce::TooltipWindow::textColourId, inkBright);
}

HardwareLookAndFeel::~HardwareLookAndFeel()
{
    knobImage = {};
}

// A key: face by press and hover state, outline brightened by hover alone, and
// a 5-unit lamp 10 units in from the left edge (amber only for BYPASS).
void HardwareLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto r = button.getLocalBounds().toFloat().reduced (0.5f);

    const auto face = shouldDrawButtonAsDown          ? juce::Colour (0xff101c21)
                      : shouldDrawButtonAsHighlighted ? juce::Colour (0xff30444b)
                                                      : juce::Colour (0xff203138);
    g.setColour (face);
    g.fillRoundedRectangle (r, 3.0f);

    g.setColour (inkMuted.withAlpha (shouldDrawButtonAsHighlighted ? 0.7f : 0.35f));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    const auto lamp = ! button.getToggleState()         ? juce::Colour (0xff4b6264)
                      : button.getName() == "bypass" ? ledAmber
                                                        : ledGreen;
    g.setColour (lamp);
    g.fillEllipse (10.0f, (float) button.getHeight() * 0.5f - 2.5f, 5.0f, 5.0f);
}

void HardwareLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto area = button.getLocalBounds();
    area = area.withTrimmedLeft (std::min (21, area.getWidth()));
    area = area.withTrimmedRight (std::min (5, area.getWidth()));
    drawPanelText (g, button.getButtonText(), area, 11.5f, button.getToggleState() ? inkBright : inkMuted,
                   juce::Justification::centred, false);
}

void HardwareLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId, false));
    g.fillRoundedRectangle (r, 3.0f);

    const auto outline = box.hasKeyboardFocus (true) ? ledGreen : inkMuted.withAlpha (0.4f);
    g.setColour (outline);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    // A downward chevron 8 units wide and 4 high, its right end 8 units in.
    const float w = (float) width;
    const float midY = (float) height * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 16.0f, midY - 2.0f);
    chevron.lineTo (w - 12.0f, midY + 2.0f);
    chevron.lineTo (w - 8.0f, midY - 2.0f);
    g.strokePath (chevron, juce::PathStrokeType (1.0f), juce::AffineTransform());
}

juce::Font HardwareLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return panelFont (14.0f, false);
}

// The knob picture, scaled to the rotary square, centred and turned to the
// value; its painted pointer is the only value mark. A disabled knob is drawn
// at 55 % opacity; a focused one gets a green ring.
void HardwareLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider)
{
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    const float size = (float) std::min (width, height);
    const float angle = (rotaryEndAngle - rotaryStartAngle) * sliderPosProportional + rotaryStartAngle;

    g.setOpacity (slider.isEnabled() ? 1.0f : 0.55f);

    if (knobImage.isValid())
    {
        const auto transform = juce::AffineTransform::scale (size / (float) knobImage.getWidth())
                                   .translated (cx - size * 0.5f, cy - size * 0.5f)
                                   .rotated (angle, cx, cy);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (knobImage, transform, false);
    }

    if (slider.hasKeyboardFocus (true))
    {
        g.setColour (ledGreen.withAlpha (0.8f));
        g.drawEllipse (cx - 0.425f * size, cy - 0.425f * size, 0.85f * size, 0.85f * size, 1.0f);
    }
}

juce::Label* HardwareLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    const bool knob = slider.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag;
    label->setFont (panelFont (knob ? 19.0f : 14.0f, false));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

// Knobs: a 152-unit rotary square at the top and a 136 x 27 value box 19
// units under it. Any other slider keeps the inherited layout.
juce::Slider::SliderLayout HardwareLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    if (slider.getSliderStyle() != juce::Slider::RotaryHorizontalVerticalDrag)
        return LookAndFeel_V4::getSliderLayout (slider);

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, slider.getWidth(), 152 };
    layout.textBoxBounds = { 8, 171, slider.getWidth() - 16, 27 };
    return layout;
}
