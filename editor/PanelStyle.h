#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's logical space (one unit = two pixels of the artwork): the
    editor lays out and draws in it, scaled by window width / panelWidth. */
inline constexpr int panelWidth = 1280;
inline constexpr int panelHeight = 540;

/** The centres of the five knobs (threshold, ratio, attack, release, makeup). */
inline constexpr float knobCentreX[] = { 130.0f, 314.0f, 498.0f, 682.0f, 866.0f };
inline constexpr float knobCentreY = 262.0f;

// Panel palette, shared by the panel painting, the look-and-feel and the meters.
inline const juce::Colour inkBright { 0xffd7e0db }; ///< brand, knob names, readouts, text of active keys
inline const juce::Colour inkMuted { 0xff94a8ab };  ///< sub-titles, units, captions, marks, rules, idle keys
inline const juce::Colour inkMeter { 0xff283633 };  ///< everything printed on the cream meter face
inline const juce::Colour ledGreen { 0xff8bceb2 };  ///< lamps, focus rings, slider track, level segments
inline const juce::Colour ledAmber { 0xffedbb70 };  ///< active bypass lamp, top segments, hot level readout

/** The family every legend is set in. "Bahnschrift" where the system has it;
    otherwise the DIN-style "OSP-DIN" (Debian's fonts-opendin), and failing
    that the default sans-serif. Decided once, on first use. */
const juce::String& panelTypefaceName();

/** The panel typeface at a height in logical units, plain or bold. A family
    without a bold face is emboldened synthetically by the font engine. */
juce::Font panelFont (float height, bool bold);

/** One legend: colour, panel font, then a single fitted line in area with
    no minimum horizontal scale. Empty text or an empty area draws nothing. */
void drawPanelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                    juce::Colour colour, juce::Justification justification, bool bold);
