#include "PanelStyle.h"

const juce::String& panelTypefaceName()
{
    // The font list is scanned once; FreeType matches family names exactly,
    // so the name is taken as the system spells it.
    static const juce::String name = []
    {
        const auto families = juce::Font::findAllTypefaceNames();

        for (const char* wanted : { "Bahnschrift", "OSP-DIN" })
            for (const auto& family : families)
                if (family.equalsIgnoreCase (wanted))
                    return family;

        return juce::Font::getDefaultSansSerifFontName();
    }();

    return name;
}

juce::Font panelFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions (panelTypefaceName(), height, bold ? juce::Font::bold : juce::Font::plain));
}

void drawPanelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                    juce::Colour colour, juce::Justification justification, bool bold)
{
    g.setColour (colour);
    g.setFont (panelFont (height, bold));
    g.drawFittedText (text, area, justification, 1, 0.0f);
}
