// The front panel: artwork, legends, knob scales, status legend, the needle
// meter and the two level rows. Everything below the first transform is in
// the logical 1280 x 540 space (one unit = two artwork pixels; angles in
// radians clockwise from straight up).
#include "PluginEditor.h"
#include "PanelStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour panelBackground { 0xff18242a };

struct KnobLegend
{
    const char* name;
    const char* unit;
    int marks;
};

// Indexed like the knobs; the mark counts of ratio, attack and release are
// their numbers of selectable values.
constexpr KnobLegend knobLegends[] = {
    { "THRESHOLD", "dBFS", 11 },
    { "RATIO", "", 3 },
    { "ATTACK", "milliseconds", 6 },
    { "RELEASE", "seconds", 4 },
    { "MAKEUP", "dB", 9 },
};
constexpr float knobCentreX[] = { 130.0f, 314.0f, 498.0f, 682.0f, 866.0f };
constexpr float knobCentreY = 262.0f;

constexpr float meterPivotX = 1098.0f;
constexpr float meterPivotY = 325.0f;
constexpr float meterArcRadius = 121.0f;

/** Needle and scale angle for a gain reduction in dB: 1.82 (d / 20)^0.68 - 0.91,
    in single precision. d is clamped to 0..20, so the angle stays within
    -0.91 (0 dB) to +0.91 (20 dB); the exponent spreads the low end. */
float needleAngle (float gainReductionDb) noexcept
{
    const float d = std::min (std::max (gainReductionDb, 0.0f), 20.0f);
    return 1.82f * std::pow (d / 20.0f, 0.68f) - 0.91f;
}

struct ScaleMark
{
    int valueDb;
    bool major;
    float length;
    float thickness;
    juce::uint32 argb;
};

constexpr juce::uint32 inkMeterArgb = 0xff283633;
constexpr juce::uint32 redZoneArgb = 0xff944b35;

constexpr ScaleMark scaleMarks[] = {
    { 0, true, 11.0f, 1.3f, inkMeterArgb },
    { 1, false, 6.0f, 0.7f, inkMeterArgb },
    { 2, true, 11.0f, 1.3f, inkMeterArgb },
    { 3, false, 6.0f, 0.7f, inkMeterArgb },
    { 4, true, 11.0f, 1.3f, inkMeterArgb },
    { 5, false, 6.0f, 0.7f, inkMeterArgb },
    { 6, true, 11.0f, 1.3f, inkMeterArgb },
    { 8, false, 6.0f, 0.7f, inkMeterArgb },
    { 10, true, 11.0f, 1.3f, inkMeterArgb },
    { 15, false, 6.0f, 0.7f, redZoneArgb },
    { 20, true, 11.0f, 1.3f, redZoneArgb },
};

/** The background fill in window pixels, then the scale to logical units,
    high-quality resampling (left in force) and the 2560 x 1080 picture
    stretched over the 1280 x 540 panel, if it decoded. */
void drawFascia (juce::Graphics& g, const juce::Image& fascia, int windowWidth)
{
    g.fillAll (panelBackground);
    g.addTransform (juce::AffineTransform::scale ((float) windowWidth / 1280.0f));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (fascia.isValid())
        g.drawImage (fascia, juce::Rectangle<float> (0.0f, 0.0f, 1280.0f, 540.0f),
                     juce::RectanglePlacement::stretchToFit, false);
}

/** Colour of lamp segment i (0..26) of a level row. */
juce::Colour segmentColour (int i) noexcept
{
    if (i <= 21)
        return ledGreen;
    if (i <= 24)
        return juce::Colour (0xffc3d8a9);
    return ledAmber;
}
} // namespace

void VEDURAAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The fill and the resampled fascia come from the cache wherever a
    // window pixel is a device pixel; the cache holds exactly what the direct
    // drawing would leave there.
    const bool useCache = fasciaCache.enabled && fasciaImage.isValid() && ! getLocalBounds().isEmpty()
                          && juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    if (useCache)
    {
        if (fasciaCache.source != fasciaImage || fasciaCache.pixels.getBounds() != getLocalBounds())
        {
            fasciaCache.source = fasciaImage;
            fasciaCache.pixels = juce::Image (juce::Image::RGB, getWidth(), getHeight(), false);
            juce::Graphics cacheGraphics (fasciaCache.pixels);
            drawFascia (cacheGraphics, fasciaImage, getWidth());
        }
        g.drawImageAt (fasciaCache.pixels, 0, 0);
        g.addTransform (juce::AffineTransform::scale ((float) getWidth() / 1280.0f));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    }
    else
    {
        drawFascia (g, fasciaImage, getWidth());
    }

    // Header.
    drawPanelText (g, "TOQ", { 54, 43, 91, 46 }, 42.0f, inkBright, juce::Justification::centredLeft, true);
    g.setColour (inkMuted.withAlpha (0.8f));
    g.fillRect (163, 50, 1, 35);
    drawPanelText (g, "BUS", { 184, 44, 104, 45 }, 41.0f, inkBright, juce::Justification::centredLeft, false);
    drawPanelText (g, "STEREO BUS COMPRESSOR", { 327, 54, 392, 23 }, 18.0f, inkBright,
                   juce::Justification::centredLeft, false);
    drawPanelText (g, "PRECISION VCA  /  MAGNETIC SIGNAL PATH", { 328, 78, 420, 16 }, 10.5f, inkMuted,
                   juce::Justification::centredLeft, false);

    // Status legend: follows the key at once, and a bypass the host applies
    // while the key is off.
    const bool bypassed = processorRef.bypassActive.load() || bypassButton.getToggleState();
    drawPanelText (g, bypassed ? "BYPASSED" : "LINKED STEREO", { 862, 58, 135, 17 }, 11.0f, inkMuted,
                   juce::Justification::centred, false);
    g.setColour (bypassed ? inkMuted.withAlpha (0.4f) : ledGreen);
    g.fillEllipse (921.0f, 81.0f, 4.0f, 4.0f);

    // Knob legends and scales; a disabled knob's marks are dimmed.
    for (int i = 0; i < 5; ++i)
    {
        const auto& legend = knobLegends[i];
        const float cx = knobCentreX[i];
        const int icx = (int) cx;
        drawPanelText (g, legend.name, { icx - 83, 136, 166, 25 }, 17.0f, inkBright,
                       juce::Justification::centred, false);
        drawPanelText (g, legend.unit, { icx - 80, 160, 160, 16 }, 10.5f, inkMuted,
                       juce::Justification::centred, false);

        const int n = legend.marks;
        if (n > 0)
        {
            g.setColour (inkMuted.withAlpha (knobs[(size_t) i].isEnabled() ? 0.8f : 0.3f));

            for (int j = 0; j < n; ++j)
            {
                // 1.5 pi of sweep from 1.25 pi (seven-thirty) to 2.75 pi (half past four).
                const float a = (float) j * 4.712389f / (float) (n - 1) + 3.926991f;
                const float s = std::sin (a);
                const float c = std::cos (a);
                g.drawLine (cx + 78.0f * s, knobCentreY - 78.0f * c, cx + 84.0f * s, knobCentreY - 84.0f * c, 1.2f);
            }
        }
    }

    // Section captions and rules of the bottom strip.
    drawPanelText (g, "SIDECHAIN HPF", { 72, 435, 133, 18 }, 10.5f, inkMuted, juce::Justification::centredLeft, false);
    drawPanelText (g, "PARALLEL BLEND", { 235, 435, 156, 18 }, 10.5f, inkMuted, juce::Justification::centredLeft,
                   false);
    drawPanelText (g, "PROCESSING", { 421, 435, 150, 18 }, 10.5f, inkMuted, juce::Justification::centredLeft, false);
    drawPanelText (g, "SIGNAL OPTIONS", { 609, 435, 260, 18 }, 10.5f, inkMuted, juce::Justification::centredLeft,
                   false);

    g.setColour (inkMuted.withAlpha (0.25f));
    for (int x : { 219, 401, 590, 948 })
        g.drawVerticalLine (x, 438.0f, 489.0f);

    drawGainReductionMeter (g);
    drawLevelRow (g, 439, "IN", meterLevelDb[0], meterPeakDb[0]);
    drawLevelRow (g, 470, "OUT", meterLevelDb[1], meterPeakDb[1]);

    // Footer.
    drawPanelText (g, "dBFS", { 1170, 492, 45, 12 }, 8.5f, inkMuted, juce::Justification::centredRight, false);
    drawPanelText (g, "DOV OVEZI REVIZOVUDOZ", { 53, 513, 330, 13 }, 8.5f, inkMuted.withAlpha (0.6f),
                   juce::Justification::centredLeft, false);
    drawPanelText (g, "BUS / 01", { 1135, 513, 92, 13 }, 8.5f, inkMuted.withAlpha (0.6f),
                   juce::Justification::centredRight, false);
}

void VEDURAAudioProcessorEditor::drawGainReductionMeter (juce::Graphics& g)
{
    drawPanelText (g, "GAIN REDUCTION", { 1006, 164, 184, 19 }, 12.0f, inkMeter, juce::Justification::centred, false);

    juce::Path arc;
    arc.addCentredArc (meterPivotX, meterPivotY, meterArcRadius, meterArcRadius, 0.0f, -0.91f, 0.91f, true);
    g.setColour (inkMeter.withAlpha (0.8f));
    g.strokePath (arc, juce::PathStrokeType (0.7f), juce::AffineTransform());

    // Ticks hang inwards from the arc; labels sit on radius 96, their centres
    // truncated to whole units.
    for (const auto& mark : scaleMarks)
    {
        const float a = needleAngle ((float) mark.valueDb);
        const float s = std::sin (a);
        const float c = std::cos (a);
        g.setColour (juce::Colour (mark.argb));
        g.drawLine (meterPivotX + meterArcRadius * s, meterPivotY - meterArcRadius * c,
                    meterPivotX + (meterArcRadius - mark.length) * s, meterPivotY - (meterArcRadius - mark.length) * c,
                    mark.thickness);

        if (mark.major)
        {
            const int x = (int) (meterPivotX + 96.0f * s);
            const int y = (int) (meterPivotY - 96.0f * c);
            drawPanelText (g, juce::String (mark.valueDb), { x - 13, y - 7, 26, 14 }, 10.0f, inkMeter,
                           juce::Justification::centred, false);
        }
    }

    drawPanelText (g, "dB", { 1080, 261, 36, 18 }, 11.0f, inkMeter.withAlpha (0.7f), juce::Justification::centred,
                   false);

    const float a = needleAngle (grNeedleDb);
    const float s = std::sin (a);
    const float c = std::cos (a);

    // Shadow: one unit longer than the needle, offset 1.5 units right and down.
    g.setColour (juce::Colours::black.withAlpha (0.14f));
    g.drawLine (1099.5f, 326.5f, meterPivotX + 124.0f * s + 1.5f, meterPivotY - 124.0f * c + 1.5f, 2.0f);

    g.setColour (juce::Colour (0xff873e2f));
    g.drawLine (meterPivotX, meterPivotY, meterPivotX + 123.0f * s, meterPivotY - 123.0f * c, 1.5f);

    g.setColour (inkMeter);
    g.fillEllipse (1093.0f, 320.0f, 10.0f, 10.0f);

    drawPanelText (g, juce::String (grNeedleDb, 1) + " dB", { 1022, 367, 153, 24 }, 17.0f, inkBright,
                   juce::Justification::centred, false);
    drawPanelText (g, "GAIN REDUCTION", { 1020, 390, 157, 17 }, 9.0f, inkMuted, juce::Justification::centred, false);
}

void VEDURAAudioProcessorEditor::drawLevelRow (juce::Graphics& g, int y, const juce::String& label, float levelDb,
                                               float peakDb)
{
    drawPanelText (g, label, { 967, y - 2, 35, 16 }, 10.0f, inkMuted, juce::Justification::centredLeft, false);

    const auto readout = levelDb <= -99.0f ? juce::String ("--") : juce::String (levelDb, 1);
    drawPanelText (g, readout, { 1157, y - 2, 58, 17 }, 12.0f, levelDb > -0.1f ? ledAmber : inkBright,
                   juce::Justification::centredRight, false);

    // 27 segments over -60..0 dBFS; the held peak lights one more segment
    // while it is above -60.
    const float fill = std::min (std::max ((levelDb + 60.0f) / 60.0f, 0.0f), 1.0f) * 27.0f;
    const int peakIndex = std::min (std::max ((int) ((peakDb + 60.0f) / 60.0f * 27.0f), 0), 26);

    for (int i = 0; i < 27; ++i)
    {
        const bool lit = fill > (float) i || (i == peakIndex && peakDb > -60.0f);
        g.setColour (segmentColour (i).withAlpha (lit ? 0.85f : 0.12f));
        g.fillRect (1006 + 5 * i, y + 3, 3, 6);
    }
}

void VEDURAAudioProcessorEditor::setFasciaCacheEnabledForTesting (bool enabled)
{
    fasciaCache = {};
    fasciaCache.enabled = enabled;
    repaint();
}
