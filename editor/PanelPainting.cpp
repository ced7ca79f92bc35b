// The front panel: artwork, legends, knob scales, status legend, the needle
// meter and the two level rows. Everything below the first transform is in
// the logical 1280 x 540 space (one unit = two artwork pixels; angles in
// radians clockwise from straight up).
#include "PluginEditor.h"
#include "PanelStyle.h"
#include "ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const juce::Colour panelBackground { 0xff18242a };

struct KnobLegend
{
    const char* name;
    const char* unit;
    int marks;
};

namespace table = vedura::parameters;

// Indexed like the knobs; ratio, attack and release have a mark for each of
// their selectable values.
constexpr KnobLegend knobLegends[] = {
    { "THRESHOLD", "dBFS", 11 },
    { "RATIO", "", (int) table::table[table::ratio].choices.size() },
    { "ATTACK", "milliseconds", (int) table::table[table::attack].choices.size() },
    { "RELEASE", "seconds", (int) table::table[table::release].choices.size() },
    { "MAKEUP", "dB", 9 },
};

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

// Drawn areas, in logical units, of what a tick can change. Each bounds every
// pixel its drawing may touch, antialiased edges included; paint skips a part
// whose area misses the clip region, so a partial repaint leaves exactly the
// pixels a full one would.

/** A legend's area with room for glyph overhang and antialiasing. */
juce::Rectangle<float> legendBounds (juce::Rectangle<int> area) noexcept
{
    return area.toFloat().expanded (3.0f);
}

/** The box around a line from a to b drawn with a thickness, edges included. */
juce::Rectangle<float> lineBounds (juce::Point<float> a, juce::Point<float> b, float thickness) noexcept
{
    return juce::Rectangle<float> (a, b).expanded (thickness * 0.5f + 1.0f);
}

const juce::Rectangle<int> needleReadoutArea { 1022, 367, 153, 24 };
const juce::Rectangle<int> meterUnitArea { 1080, 261, 36, 18 };
const juce::Rectangle<int> meterCaptionArea { 1020, 390, 157, 17 };
const juce::Rectangle<int> statusLegendArea { 862, 58, 135, 17 };
constexpr int levelRowY[] = { 439, 470 }; ///< IN, OUT

juce::Rectangle<int> knobNameArea (int knob) noexcept { return { (int) knobCentreX[knob] - 83, 136, 166, 25 }; }
juce::Rectangle<int> knobUnitArea (int knob) noexcept { return { (int) knobCentreX[knob] - 80, 160, 160, 16 }; }

/** A scale mark's tick: from the arc inwards by its length. */
juce::Line<float> scaleTick (const ScaleMark& mark)
{
    const float a = needleAngle ((float) mark.valueDb);
    const float s = std::sin (a);
    const float c = std::cos (a);
    return { meterPivotX + meterArcRadius * s, meterPivotY - meterArcRadius * c,
             meterPivotX + (meterArcRadius - mark.length) * s, meterPivotY - (meterArcRadius - mark.length) * c };
}

/** A major scale mark's label: centred on radius 96, the centre truncated to whole units. */
juce::Rectangle<int> scaleLabelArea (const ScaleMark& mark)
{
    const float a = needleAngle ((float) mark.valueDb);
    const int x = (int) (meterPivotX + 96.0f * std::sin (a));
    const int y = (int) (meterPivotY - 96.0f * std::cos (a));
    return { x - 13, y - 7, 26, 14 };
}
const juce::Rectangle<float> statusLampArea { 921.0f, 81.0f, 4.0f, 4.0f };

juce::Rectangle<int> levelLabelArea (int y) noexcept { return { 967, y - 2, 35, 16 }; }
juce::Rectangle<int> levelReadoutArea (int y) noexcept { return { 1157, y - 2, 58, 17 }; }
/** Lamp segment i of the row at y: a filled rectangle touches no pixel beyond it. */
juce::Rectangle<int> levelSegmentArea (int y, int i) noexcept { return { 1006 + 5 * i, y + 3, 3, 6 }; }
juce::Rectangle<float> levelSegmentBounds (int y, int i) noexcept { return levelSegmentArea (y, i).toFloat(); }

/** The ring of knob i's tick marks: radius 84, half the 1.2 thickness and an edge. */
juce::Rectangle<float> knobScaleBounds (int knob) noexcept
{
    return juce::Rectangle<float> (172.0f, 172.0f).withCentre ({ knobCentreX[knob], knobCentreY });
}

/** The dial arc with its stroke. */
const juce::Rectangle<float> dialArcBounds { meterPivotX - meterArcRadius - 2.0f, meterPivotY - meterArcRadius - 2.0f,
                                             2.0f * meterArcRadius + 4.0f, 80.0f };

/** The needle and its shadow at an angle: the shadow, 2 units thick, runs
    from 1.5 units right of and below the pivot to radius 124 plus that offset;
    the needle, 1.5 thick, from the pivot to radius 123. */
juce::Rectangle<float> needleBounds (float angle)
{
    const juce::Point<float> pivot (meterPivotX, meterPivotY), shadowOffset (1.5f, 1.5f);
    const auto tip = pivot + juce::Point<float> (std::sin (angle), -std::cos (angle)) * 124.0f;
    return lineBounds (pivot, tip, 2.0f).getUnion (lineBounds (pivot + shadowOffset, tip + shadowOffset, 2.0f));
}

/** The pivot cap over the needle's root. */
const juce::Rectangle<float> pivotCapArea { 1093.0f, 320.0f, 10.0f, 10.0f };

/** A rectangle in logical units as the window pixels that contain it, with one
    more pixel for the resampling edge at fractional scales. */
juce::Rectangle<int> windowArea (juce::Rectangle<float> logical, float scale) noexcept
{
    return (logical * scale).expanded (1.0f).getSmallestIntegerContainer();
}

/** Every drawing that an area a tick invalidates can reach: the dial with its
    arc, ticks, labels and pivot cap, the readouts, the lamp rows, the status
    legend and lamp, the knob legends. An invalidated area is grown until each
    drawing it touches lies wholly inside it, so no repaint boundary ever cuts
    a drawing: JUCE's software renderer does not draw a cut glyph, fractional
    rectangle or path exactly as it draws it whole (a pixel at the cut can come
    out one step off, and a path's edge table is shortened at the clip's
    right edge). */
const std::vector<juce::Rectangle<float>>& wholeDrawings()
{
    static const auto areas = []
    {
        std::vector<juce::Rectangle<float>> list { dialArcBounds, pivotCapArea.expanded (1.0f),
                                                   statusLampArea.expanded (1.0f) };
        for (const auto& mark : scaleMarks)
        {
            const auto tick = scaleTick (mark);
            list.push_back (lineBounds (tick.getStart(), tick.getEnd(), mark.thickness));
            if (mark.major)
                list.push_back (legendBounds (scaleLabelArea (mark)));
        }
        for (auto area : { meterUnitArea, needleReadoutArea, meterCaptionArea, statusLegendArea })
            list.push_back (legendBounds (area));
        for (int i = 0; i < 5; ++i)
        {
            list.push_back (legendBounds (knobNameArea (i)));
            list.push_back (legendBounds (knobUnitArea (i)));
        }
        for (int y : levelRowY)
        {
            list.push_back (legendBounds (levelLabelArea (y)));
            list.push_back (legendBounds (levelReadoutArea (y)));
            for (int i = 0; i < 27; ++i)
                list.push_back (levelSegmentBounds (y, i));
        }
        return list;
    }();
    return areas;
}

/** The needle readout: one decimal and the unit. */
juce::String needleReadoutText (float gainReductionDb)
{
    return juce::String (gainReductionDb, 1) + " dB";
}

/** The background fill in window pixels, then the scale to logical units,
    high-quality resampling (left in force) and the 2560 x 1080 picture
    stretched over the 1280 x 540 panel, if it decoded. */
void drawFascia (juce::Graphics& g, const juce::Image& fascia, int windowWidth)
{
    g.fillAll (panelBackground);
    g.addTransform (juce::AffineTransform::scale ((float) windowWidth / (float) panelWidth));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (fascia.isValid())
        g.drawImage (fascia, juce::Rectangle<float> (0.0f, 0.0f, (float) panelWidth, (float) panelHeight),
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

/** The paint's context seen in logical units: draws a part only where its area
    meets the clip region. The test is made in window pixels, where the
    software renderer checks the region itself rather than its bounding box
    (several small dirty areas far apart are then each drawn alone). */
class VEDURAAudioProcessorEditor::PanelCanvas
{
public:
    PanelCanvas (juce::Graphics& context, float panelScale) : g (context), scale (panelScale) {}

    /** Runs drawPart (g) in logical units if logicalArea can be seen. */
    template <typename DrawPart>
    void draw (juce::Rectangle<float> logicalArea, DrawPart&& drawPart)
    {
        const auto pixels = windowArea (logicalArea, scale);
        if (! g.clipRegionIntersects (pixels))
            return;

        // The part's own area as the clip keeps a path's edge table to the
        // part instead of the whole region being painted.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (pixels);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        drawPart (g);
    }

    /** A legend drawn with drawPanelText, if it can be seen. */
    void legend (const juce::String& text, juce::Rectangle<int> area, float height, juce::Colour colour,
                 juce::Justification justification, bool bold = false)
    {
        draw (legendBounds (area), [&] (juce::Graphics& lg) { drawPanelText (lg, text, area, height, colour, justification, bold); });
    }

private:
    juce::Graphics& g;
    const float scale;
};

void VEDURAAudioProcessorEditor::paint (juce::Graphics& g)
{
    const float scale = (float) getWidth() / (float) panelWidth;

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
    }
    else
    {
        juce::Graphics::ScopedSaveState state (g);
        drawFascia (g, fasciaImage, getWidth());
    }

    PanelCanvas canvas (g, scale);
    const auto centredLeft = juce::Justification::centredLeft;
    const auto centred = juce::Justification::centred;

    // Header.
    canvas.legend ("TOQ", { 54, 43, 91, 46 }, 42.0f, inkBright, centredLeft, true);
    canvas.draw ({ 162.0f, 49.0f, 3.0f, 37.0f }, [] (juce::Graphics& lg)
    {
        lg.setColour (inkMuted.withAlpha (0.8f));
        lg.fillRect (163, 50, 1, 35);
    });
    canvas.legend ("BUS", { 184, 44, 104, 45 }, 41.0f, inkBright, centredLeft);
    canvas.legend ("STEREO BUS COMPRESSOR", { 327, 54, 392, 23 }, 18.0f, inkBright, centredLeft);
    canvas.legend ("PRECISION VCA  /  MAGNETIC SIGNAL PATH", { 328, 78, 420, 16 }, 10.5f, inkMuted, centredLeft);

    // Status legend: follows the key at once, and a bypass the host applies
    // while the key is off.
    const bool bypassed = isBypassShown();
    canvas.legend (bypassed ? "BYPASSED" : "LINKED STEREO", statusLegendArea, 11.0f, inkMuted, centred);
    canvas.draw (statusLampArea.expanded (1.0f), [bypassed] (juce::Graphics& lg)
    {
        lg.setColour (bypassed ? inkMuted.withAlpha (0.4f) : ledGreen);
        lg.fillEllipse (statusLampArea);
    });

    // Knob legends and scales; a disabled knob's marks are dimmed.
    for (int i = 0; i < 5; ++i)
    {
        const auto& legend = knobLegends[i];
        const float cx = knobCentreX[i];
        canvas.legend (legend.name, knobNameArea (i), 17.0f, inkBright, centred);
        canvas.legend (legend.unit, knobUnitArea (i), 10.5f, inkMuted, centred);

        const int n = legend.marks;
        const bool enabled = knobs[(size_t) i].isEnabled();
        if (n > 0)
            canvas.draw (knobScaleBounds (i), [n, cx, enabled] (juce::Graphics& lg)
            {
                lg.setColour (inkMuted.withAlpha (enabled ? 0.8f : 0.3f));

                for (int j = 0; j < n; ++j)
                {
                    // 1.5 pi of sweep from 1.25 pi (seven-thirty) to 2.75 pi (half past four).
                    const float a = (float) j * 4.712389f / (float) (n - 1) + 3.926991f;
                    const float s = std::sin (a);
                    const float c = std::cos (a);
                    lg.drawLine (cx + 78.0f * s, knobCentreY - 78.0f * c, cx + 84.0f * s, knobCentreY - 84.0f * c, 1.2f);
                }
            });
    }

    // Section captions and rules of the bottom strip.
    canvas.legend ("SIDECHAIN HPF", { 72, 435, 133, 18 }, 10.5f, inkMuted, centredLeft);
    canvas.legend ("PARALLEL BLEND", { 235, 435, 156, 18 }, 10.5f, inkMuted, centredLeft);
    canvas.legend ("PROCESSING", { 421, 435, 150, 18 }, 10.5f, inkMuted, centredLeft);
    canvas.legend ("SIGNAL OPTIONS", { 609, 435, 260, 18 }, 10.5f, inkMuted, centredLeft);

    for (int x : { 219, 401, 590, 948 })
        canvas.draw ({ (float) x - 1.0f, 437.0f, 3.0f, 53.0f }, [x] (juce::Graphics& lg)
        {
            lg.setColour (inkMuted.withAlpha (0.25f));
            lg.drawVerticalLine (x, 438.0f, 489.0f);
        });

    drawGainReductionMeter (canvas);
    drawLevelRow (canvas, levelRowY[0], "IN", meterLevelDb[0], meterPeakDb[0]);
    drawLevelRow (canvas, levelRowY[1], "OUT", meterLevelDb[1], meterPeakDb[1]);

    // Footer.
    canvas.legend ("dBFS", { 1170, 492, 45, 12 }, 8.5f, inkMuted, juce::Justification::centredRight);
    canvas.legend ("DOV OVEZI REVIZOVUDOZ", { 53, 513, 330, 13 }, 8.5f, inkMuted.withAlpha (0.6f), centredLeft);
    canvas.legend ("BUS / 01", { 1135, 513, 92, 13 }, 8.5f, inkMuted.withAlpha (0.6f), juce::Justification::centredRight);
}

void VEDURAAudioProcessorEditor::drawGainReductionMeter (PanelCanvas& canvas)
{
    const auto centred = juce::Justification::centred;
    canvas.legend ("GAIN REDUCTION", { 1006, 164, 184, 19 }, 12.0f, inkMeter, centred);

    canvas.draw (dialArcBounds, [this] (juce::Graphics& g)
    {
        // The stroke's outline depends only on the device scale: built once per size.
        const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (! juce::exactlyEqual (dialArc.pixelScale, pixelScale) || dialArc.outline.isEmpty())
        {
            juce::Path arc;
            arc.addCentredArc (meterPivotX, meterPivotY, meterArcRadius, meterArcRadius, 0.0f, -0.91f, 0.91f, true);
            dialArc.outline.clear();
            juce::PathStrokeType (0.7f).createStrokedPath (dialArc.outline, arc, {}, pixelScale);
            dialArc.pixelScale = pixelScale;
        }
        g.setColour (inkMeter.withAlpha (0.8f));
        g.fillPath (dialArc.outline);
    });

    // Ticks hang inwards from the arc; labels sit on radius 96, their centres
    // truncated to whole units.
    for (const auto& mark : scaleMarks)
    {
        const auto tick = scaleTick (mark);
        canvas.draw (lineBounds (tick.getStart(), tick.getEnd(), mark.thickness), [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (mark.argb));
            g.drawLine (tick, mark.thickness);
        });

        if (mark.major)
            canvas.legend (juce::String (mark.valueDb), scaleLabelArea (mark), 10.0f, inkMeter, centred);
    }

    canvas.legend ("dB", meterUnitArea, 11.0f, inkMeter.withAlpha (0.7f), centred);

    const float a = needleAngle (grNeedleDb);
    canvas.draw (needleBounds (a), [a] (juce::Graphics& g)
    {
        const float s = std::sin (a);
        const float c = std::cos (a);

        // Shadow: one unit longer than the needle, offset 1.5 units right and down.
        g.setColour (juce::Colours::black.withAlpha (0.14f));
        g.drawLine (1099.5f, 326.5f, meterPivotX + 124.0f * s + 1.5f, meterPivotY - 124.0f * c + 1.5f, 2.0f);

        g.setColour (juce::Colour (0xff873e2f));
        g.drawLine (meterPivotX, meterPivotY, meterPivotX + 123.0f * s, meterPivotY - 123.0f * c, 1.5f);
    });

    canvas.draw (pivotCapArea.expanded (1.0f), [] (juce::Graphics& g)
    {
        g.setColour (inkMeter);
        g.fillEllipse (pivotCapArea);
    });

    canvas.legend (needleReadoutText (grNeedleDb), needleReadoutArea, 17.0f, inkBright, centred);
    canvas.legend ("GAIN REDUCTION", meterCaptionArea, 9.0f, inkMuted, centred);
}

VEDURAAudioProcessorEditor::LevelRowDisplay VEDURAAudioProcessorEditor::levelRowDisplay (float levelDb, float peakDb)
{
    LevelRowDisplay row;
    row.readout = levelDb <= -99.0f ? juce::String ("--") : juce::String (levelDb, 1);
    row.hot = levelDb > -0.1f;

    // 27 segments over -60..0 dBFS; the held peak lights one more segment
    // while it is above -60.
    const float fill = std::min (std::max ((levelDb + 60.0f) / 60.0f, 0.0f), 1.0f) * 27.0f;
    const int peakIndex = std::min (std::max ((int) ((peakDb + 60.0f) / 60.0f * 27.0f), 0), 26);

    for (int i = 0; i < 27; ++i)
        if (fill > (float) i || (i == peakIndex && peakDb > -60.0f))
            row.litSegments |= 1u << i;

    return row;
}

void VEDURAAudioProcessorEditor::drawLevelRow (PanelCanvas& canvas, int y, const juce::String& label, float levelDb,
                                               float peakDb)
{
    const auto row = levelRowDisplay (levelDb, peakDb);

    canvas.legend (label, levelLabelArea (y), 10.0f, inkMuted, juce::Justification::centredLeft);
    canvas.legend (row.readout, levelReadoutArea (y), 12.0f, row.hot ? ledAmber : inkBright,
                   juce::Justification::centredRight);

    for (int i = 0; i < 27; ++i)
        canvas.draw (levelSegmentBounds (y, i), [&] (juce::Graphics& g)
        {
            const bool lit = (row.litSegments >> i) & 1u;
            g.setColour (segmentColour (i).withAlpha (lit ? 0.85f : 0.12f));
            g.fillRect (levelSegmentArea (y, i));
        });
}

//==============================================================================
bool VEDURAAudioProcessorEditor::isBypassShown() const
{
    return processorRef.bypassActive.load() || bypassButton.getToggleState();
}

VEDURAAudioProcessorEditor::PanelDisplay VEDURAAudioProcessorEditor::currentDisplay() const
{
    PanelDisplay display;
    display.needleAngle = needleAngle (grNeedleDb);
    display.needleReadout = needleReadoutText (grNeedleDb);
    for (size_t m = 0; m < 2; ++m)
        display.levelRows[m] = levelRowDisplay (meterLevelDb[m], meterPeakDb[m]);
    display.bypassed = isBypassShown();
    for (size_t i = 0; i < knobs.size(); ++i)
        display.knobEnabled[i] = knobs[i].isEnabled();
    return display;
}

void VEDURAAudioProcessorEditor::repaintChangedAreas()
{
    const auto now = currentDisplay();
    const auto& before = shownDisplay;

    // One box per thing that changed: the renderer's cost grows with the number
    // of rectangles in the clip region far more than with their area.
    std::vector<juce::Rectangle<float>> changed;

    if (! juce::exactlyEqual (now.needleAngle, before.needleAngle))
    {
        changed.push_back (needleBounds (before.needleAngle).getUnion (needleBounds (now.needleAngle)));
    }

    if (now.needleReadout != before.needleReadout)
        changed.push_back (legendBounds (needleReadoutArea));

    for (size_t m = 0; m < 2; ++m)
    {
        const auto& row = now.levelRows[m];
        const auto& was = before.levelRows[m];

        if (const auto segments = row.litSegments ^ was.litSegments; segments != 0)
        {
            juce::Rectangle<float> box;
            for (int i = 0; i < 27; ++i)
                if ((segments >> i) & 1u)
                    box = box.getUnion (levelSegmentBounds (levelRowY[m], i));
            changed.push_back (box);
        }

        if (row.readout != was.readout || row.hot != was.hot)
            changed.push_back (legendBounds (levelReadoutArea (levelRowY[m])));
    }

    if (now.bypassed != before.bypassed)
        changed.push_back (legendBounds (statusLegendArea).getUnion (statusLampArea.expanded (1.0f)));

    for (size_t i = 0; i < knobs.size(); ++i)
        if (now.knobEnabled[i] != before.knobEnabled[i])
            changed.push_back (knobScaleBounds ((int) i));

    shownDisplay = now;

    if (changed.empty())
        return;

    // Each box in window pixels, grown until every glyph or lamp segment it
    // touches lies wholly inside it.
    const float scale = (float) getWidth() / (float) panelWidth;

    for (const auto& area : changed)
    {
        auto box = windowArea (area, scale);

        for (bool grown = true; grown;)
        {
            grown = false;
            for (const auto& drawing : wholeDrawings())
                if (const auto pixels = windowArea (drawing, scale); box.intersects (pixels) && ! box.contains (pixels))
                {
                    box = box.getUnion (pixels);
                    grown = true;
                }
        }

        repaint (box);
    }
}

void VEDURAAudioProcessorEditor::setFasciaCacheEnabledForTesting (bool enabled)
{
    fasciaCache = {};
    fasciaCache.enabled = enabled;
    repaint();
}
