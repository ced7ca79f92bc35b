#include "PanelStyle.h"

#include <vector>

const juce::String& panelTypefaceName()
{
    // The font list is scanned once; FreeType matches family names exactly,
    // so the name is taken as the system spells it.
    static const juce::String name = []
    {
        const auto families = juce::Font::findAllTypefaceNames();

       #if JUCE_WINDOWS
        // DirectWrite joins the font's family and style names: "OSP-DIN DIN".
        const auto wantedFamilies = { "Bahnschrift", "OSP-DIN", "OSP-DIN DIN" };
       #else
        const auto wantedFamilies = { "Bahnschrift", "OSP-DIN" };
       #endif

        for (const char* wanted : wantedFamilies)
            for (const auto& family : families)
                if (family.equalsIgnoreCase (wanted))
                    return family;

        return juce::Font::getDefaultSansSerifFontName();
    }();

    return name;
}

juce::Font panelFont (float height, bool bold)
{
    // The panel uses a dozen heights. Each font is built once and handed out as
    // copies, which share the typeface it resolved, so a paint builds none.
    // Fonts are values and only the message thread paints.
    struct Built
    {
        float height;
        bool bold;
        juce::Font font;
    };
    static std::vector<Built> built;

    for (const auto& b : built)
        if (juce::exactlyEqual (b.height, height) && b.bold == bold)
            return b.font;

    juce::Font font (juce::FontOptions (panelTypefaceName(), height, bold ? juce::Font::bold : juce::Font::plain));
    built.push_back ({ height, bold, font });
    return font;
}

void drawPanelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                    juce::Colour colour, juce::Justification justification, bool bold)
{
    g.setColour (colour);
    g.setFont (panelFont (height, bold));
    g.drawFittedText (text, area, justification, 1, 0.0f);
}
