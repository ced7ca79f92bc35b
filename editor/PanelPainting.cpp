#include "PluginEditor.h"
#include "PanelStyle.h"

void VEDURAAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff18242a));
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / 1280.0f));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (fasciaImage.isValid())
        g.drawImage (fasciaImage, juce::Rectangle<float> (0.0f, 0.0f, 1280.0f, 540.0f),
                     juce::RectanglePlacement::stretchToFit, false);

    drawGainReductionMeter (g);
    drawLevelRow (g, 439, "IN", meterLevelDb[0], meterPeakDb[0]);
    drawLevelRow (g, 470, "OUT", meterLevelDb[1], meterPeakDb[1]);
}

void VEDURAAudioProcessorEditor::drawGainReductionMeter (juce::Graphics&) {}

void VEDURAAudioProcessorEditor::drawLevelRow (juce::Graphics&, int, const juce::String&, float, float) {}
