#include "PluginEditor.h"
#include "PanelStyle.h"
#include "VeduraBinaryData.h"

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

HardwareLookAndFeel::~HardwareLookAndFeel() = default;

void HardwareLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                                bool highlighted, bool down)
{
    LookAndFeel_V4::drawButtonBackground (g, button, background, highlighted, down);
}

void HardwareLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
}

void HardwareLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                        int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

juce::Font HardwareLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return LookAndFeel_V4::getComboBoxFont (box);
}

void HardwareLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                            float startAngle, float endAngle, juce::Slider& slider)
{
    LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, pos, startAngle, endAngle, slider);
}

juce::Label* HardwareLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    return LookAndFeel_V4::createSliderTextBox (slider);
}

juce::Slider::SliderLayout HardwareLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout (slider);
}
