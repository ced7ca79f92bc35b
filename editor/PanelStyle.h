#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Panel palette, shared by the panel painting, the look-and-feel and the meters.
inline const juce::Colour inkBright { 0xffd7e0db };
inline const juce::Colour inkMuted { 0xff94a8ab };
inline const juce::Colour inkMeter { 0xff283633 };
inline const juce::Colour ledGreen { 0xff8bceb2 };
inline const juce::Colour ledAmber { 0xffedbb70 };

/** The panel typeface ("Bahnschrift") at a height in logical units. */
juce::Font panelFont (float height, bool bold);

/** One legend: colour, panel font, then a single fitted line in area. */
void drawPanelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                    juce::Colour colour, juce::Justification justification, bool bold);
