#include "PanelStyle.h"

juce::Font panelFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions ("Bahnschrift", height, bold ? juce::Font::bold : juce::Font::plain));
}

void drawPanelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                    juce::Colour colour, juce::Justification justification, bool bold)
{
    g.setColour (colour);
    g.setFont (panelFont (height, bold));
    g.drawFittedText (text, area, justification, 1, 0.0f);
}
