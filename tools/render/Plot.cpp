/*
 * Draws a render report as a PNG: a title line, a time axis shared by both panels, a
 * gain-reduction panel, and a level panel with input and output peak/RMS bands and short-term
 * loudness lines. Time maps to the pixel columns between PlotLayout::left and right, each column
 * covering duration/columns seconds, and each track is reduced per column to its highest value
 * there. plotPng serialises all drawing under one process-wide mutex, paints into a software ARGB
 * image and encodes it with JUCE's PNG writer into the returned bytes.
 */
#include "Plot.h"

#include "Text.h"
#include "Paths.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

namespace vedura::render
{
namespace
{
// Bottom of the level scale; quieter levels are clamped onto the bottom edge.
constexpr float minimumLevelDb = -60.0f;

juce::Colour colour (std::uint32_t argb) { return juce::Colour (argb); }

/** A time step for axis ticks that gives at most about 16 ticks. */
double tickStep (double durationSeconds)
{
    // The first step giving at most 16 intervals wins: for 45 s, 2 s gives 22.5 and 5 s gives 9,
    // so ticks fall at 0, 5, ..., 45. Beyond 7200 s × 16 the fixed 4-hour step is used.
    static constexpr double steps[] = { 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60,
                                        120, 300, 600, 900, 1800, 3600, 7200 };
    for (const auto step : steps)
        if (durationSeconds / step <= 16.0)
            return step;
    return 14400.0;
}

juce::String secondsLabel (double seconds, double step)
{
    // Enough decimals to tell ticks apart: a 0.05 s step gives two, so the tick at 0.15 s reads
    // "0.15".
    const int decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
    return juce::String (seconds, decimals);
}

/** For each column of the plot, the range of indexes of a track with one entry per `entrySeconds`. */
struct ColumnRange
{
    size_t first = 0, last = 0; // inclusive
    bool valid = false;
};

ColumnRange columnRange (int column, double durationSeconds, double entrySeconds, size_t entries)
{
    const int columns = PlotLayout::right - PlotLayout::left;
    // Column c covers [t0, t1). With 100 columns, 100 s and 0.5 s entries, column 3 has t0 = 3, t1
    // = 4, so first = 6 and last = ceil (8) − 1 = 7.
    const double t0 = durationSeconds * column / columns;
    const double t1 = durationSeconds * (column + 1) / columns;
    // No entries, or a zero entry length that would divide by zero, leaves the column empty.
    if (entries == 0 || entrySeconds <= 0.0)
        return {};
    const auto first = (size_t) std::floor (t0 / entrySeconds);
    // Columns past the end of the track stay invalid and are not drawn.
    if (first >= entries)
        return {};
    // The clamp keeps last between first and the final entry, so a column inside one long entry
    // still gets that entry.
    const auto last = std::clamp ((size_t) std::max (0.0, std::ceil (t1 / entrySeconds) - 1.0), first, entries - 1);
    return { first, last, true };
}

/** The levels of one track, column by column: the loudest window in each. */
struct ColumnLevels
{
    std::vector<float> peakDb, rmsDb;
    std::vector<bool> present;
};

ColumnLevels columnLevels (const LevelTrack& track, double sampleRate, double durationSeconds)
{
    const int columns = PlotLayout::right - PlotLayout::left;
    // Levels start far below the −60 dB floor so any real window wins the max; columns with no
    // window stay absent and are skipped when drawing.
    ColumnLevels result { std::vector<float> ((size_t) columns, -200.0f), std::vector<float> ((size_t) columns, -200.0f),
                          std::vector<bool> ((size_t) columns, false) };
    const auto& windows = track.windows();
    const double windowSeconds = (double) track.samplesPerWindow() / sampleRate;
    for (int c = 0; c < columns; ++c)
    {
        const auto range = columnRange (c, durationSeconds, windowSeconds, windows.size());
        if (! range.valid)
            continue;
        result.present[(size_t) c] = true;
        for (auto i = range.first; i <= range.last; ++i)
        {
            // Keeping the loudest window per column keeps short peaks visible when many windows
            // share one column.
            result.peakDb[(size_t) c] = std::max (result.peakDb[(size_t) c], windows[i].peakDb);
            result.rmsDb[(size_t) c] = std::max (result.rmsDb[(size_t) c], windows[i].rmsDb);
        }
    }
    return result;
}

/** The gain reduction column by column: the most within the column, or the value
    of the block that covers it. */
std::vector<float> columnGainReduction (const std::vector<GainReductionPoint>& points, double durationSeconds)
{
    const int columns = PlotLayout::right - PlotLayout::left;
    std::vector<float> result ((size_t) columns, 0.0f);
    // next only moves forward as columns advance in time, so the points must be sorted by seconds;
    // the walk is a single pass.
    size_t next = 0;
    for (int c = 0; c < columns; ++c)
    {
        const double t0 = durationSeconds * c / columns;
        const double t1 = durationSeconds * (c + 1) / columns;
        while (next < points.size() && points[next].seconds < t0)
            ++next;
        // Once every point lies before this column, it and all later columns keep 0 dB of
        // reduction.
        if (next == points.size())
            break;
        float value = points[next].db; // the block ending at or after t0 covers it
        for (auto i = next; i < points.size() && points[i].seconds < t1; ++i)
            value = std::max (value, points[i].db);
        // Negative values are clamped to 0 so the area never rises above the 0 dB top line.
        result[(size_t) c] = std::max (0.0f, value);
    }
    return result;
}

void drawText (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h, juce::Justification justification,
               float size = 14.0f)
{
    g.setFont (juce::FontOptions (size));
    // One line, squeezed horizontally down to 60% of its width before it is cut to fit the box.
    g.drawFittedText (text, x, y, w, h, justification, 1, 0.6f);
}

void drawGainPanel (juce::Graphics& g, const RenderReport& report, double duration)
{
    constexpr int top = PlotLayout::gainTop, bottom = PlotLayout::gainBottom, left = PlotLayout::left, right = PlotLayout::right;
    // The scale runs from 0 dB at the top down to the maximum reduction rounded up to a multiple
    // of 3 dB, at least 6: 7.2 dB gives ceil (2.4) × 3 = 9 dB, with lines at 0, 3, 6 and 9.
    const double most = std::max (6.0, std::ceil (report.maximumGainReductionDb / 3.0) * 3.0);
    const auto yFor = [&] (double db) { return (float) (top + (bottom - top) * std::clamp (db / most, 0.0, 1.0)); };

    const double step = most <= 12.0 ? 3.0 : most <= 24.0 ? 6.0 : 12.0;
    // The small tolerance keeps the last grid line at `most` from being lost to rounding.
    for (double db = 0.0; db <= most + 1.0e-9; db += step)
    {
        const float y = yFor (db);
        g.setColour (juce::Colours::white.withAlpha (db == 0.0 ? 0.45f : 0.12f));
        g.drawHorizontalLine ((int) y, (float) left, (float) right);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        drawText (g, db == 0.0 ? "0 dB" : juce::String (-db, 0), 4, (int) y - 8, left - 10, 16, juce::Justification::centredRight, 12.0f);
    }

    const auto values = columnGainReduction (report.gainReduction, duration);
    // The area starts at the top-left, follows the stepped value of each column and returns along
    // the top, filling from 0 dB down to the reduction; edge traces only the stepped outline.
    juce::Path area;
    area.startNewSubPath ((float) left, (float) top);
    juce::Path edge;
    for (size_t c = 0; c < values.size(); ++c)
    {
        const float x0 = (float) (left + (int) c), y = yFor (values[c]);
        area.lineTo (x0, y);
        area.lineTo (x0 + 1.0f, y);
        if (c == 0)
            edge.startNewSubPath (x0, y);
        else
            edge.lineTo (x0, y);
        edge.lineTo (x0 + 1.0f, y);
    }
    area.lineTo ((float) right, (float) top);
    area.closeSubPath();
    g.setColour (colour (plotColours::gainReduction));
    g.fillPath (area);
    g.setColour (colour (plotColours::gainReductionEdge));
    g.strokePath (edge, juce::PathStrokeType (1.5f));

    g.setColour (juce::Colours::white.withAlpha (0.85f));
    drawText (g, juce::String::formatted ("Gain reduction (dB): max %.1f, mean %.1f", report.maximumGainReductionDb,
                                          report.meanGainReductionDb),
              left + 8, bottom + 2, 600, 20, juce::Justification::centredLeft, 13.0f);
}

void drawLevelPanel (juce::Graphics& g, const RenderReport& report, double duration)
{
    constexpr int top = PlotLayout::levelTop, bottom = PlotLayout::levelBottom, left = PlotLayout::left, right = PlotLayout::right;
    const auto input = columnLevels (report.inputLevels, report.sampleRate, duration);
    const auto output = columnLevels (report.outputLevels, report.sampleRate, duration);

    // Starting at 0 keeps 0 dBFS on the scale even for quiet material.
    float loudest = 0.0f;
    for (const auto* levels : { &input, &output })
        for (const auto peak : levels->peakDb)
            loudest = std::max (loudest, peak);
    // The top is the loudest peak rounded up to 6 dB, at most 48: a peak of 3.2 dBFS gives 6.
    const float highest = std::min (48.0f, std::ceil (loudest / 6.0f) * 6.0f);
    // Maps minimumLevelDb to the panel's bottom and `highest` to its top, clamping outside values
    // to the edges.
    const auto yFor = [&] (float db)
    { return (float) bottom - (float) (bottom - top) * (std::clamp (db, minimumLevelDb, highest) - minimumLevelDb) / (highest - minimumLevelDb); };

    // Lines every 12 dB down from the top: with a 6 dB top they fall at 6, −6, ..., −54, so 0 dB
    // is marked only when the top is a multiple of 12.
    for (float db = highest; db >= minimumLevelDb - 1.0e-3f; db -= 12.0f)
    {
        const float y = yFor (db);
        g.setColour (juce::Colours::white.withAlpha (db == 0.0f ? 0.45f : 0.12f));
        g.drawHorizontalLine ((int) y, (float) left, (float) right);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        drawText (g, juce::String ((int) db) + (db == 0.0f ? " dBFS" : ""), 4, (int) y - 8, left - 10, 16,
                  juce::Justification::centredRight, 12.0f);
    }

    for (const auto& [levels, argb] : { std::pair { &input, plotColours::input }, std::pair { &output, plotColours::output } })
    {
        // A light band from RMS up to peak, and the RMS as a line along its lower edge.
        std::vector<float> xs, peaks, rmss;
        // Absent columns are left out, so the band and line join straight across gaps to the next
        // present column.
        for (size_t c = 0; c < levels->peakDb.size(); ++c)
            if (levels->present[c])
            {
                xs.push_back ((float) (left + (int) c));
                peaks.push_back (yFor (levels->peakDb[c]));
                rmss.push_back (yFor (levels->rmsDb[c]));
            }
        if (xs.empty())
            continue;
        juce::Path band, rms;
        band.startNewSubPath (xs.front(), peaks.front());
        rms.startNewSubPath (xs.front(), rmss.front());
        for (size_t i = 0; i < xs.size(); ++i)
        {
            band.lineTo (xs[i], peaks[i]);
            band.lineTo (xs[i] + 1.0f, peaks[i]);
            // The RMS line runs through the middle of each column.
            rms.lineTo (xs[i] + 0.5f, rmss[i]);
        }
        // Walking back right to left along the RMS values closes the band below its peak edge.
        for (size_t i = xs.size(); i-- > 0;)
        {
            band.lineTo (xs[i] + 1.0f, rmss[i]);
            band.lineTo (xs[i], rmss[i]);
        }
        band.closeSubPath();
        g.setColour (colour (argb).withAlpha (0.4f));
        g.fillPath (band);
        g.setColour (colour (argb));
        g.strokePath (rms, juce::PathStrokeType (1.6f));
    }

    // Short-term loudness (LUFS on the same scale), a point at the end of every 3 s window.
    struct Loudness
    {
        const char* label;
        const LoudnessMeter* meter;
        LoudnessFigure integrated;
        std::uint32_t argb;
    };
    const Loudness loudness[] { { "input", report.inputMeter.get(), report.inputLoudness.integrated, plotColours::inputShortTerm },
                                { "output", report.outputMeter.get(), report.outputLoudness.integrated, plotColours::outputShortTerm } };
    for (const auto& stream : loudness)
    {
        // A meter that is missing, or one whose short-term track is empty because no whole 3 s
        // window was measured, adds no line.
        if (stream.meter == nullptr || stream.meter->shortTermTrack().empty())
            continue;
        const auto& track = stream.meter->shortTermTrack();
        juce::Path line;
        for (size_t i = 0; i < track.size(); ++i)
        {
            // Each point sits in the column of the time its window ends, at the column's centre.
            const float x = (float) PlotLayout::columnAt (stream.meter->shortTermSeconds (i), duration) + 0.5f;
            if (i == 0)
                line.startNewSubPath (x, yFor (track[i]));
            else
                line.lineTo (x, yFor (track[i]));
        }
        g.setColour (colour (stream.argb));
        g.strokePath (line, juce::PathStrokeType (2.0f));
    }

    // Legend: the levels on the first row, the loudness on the second.
    int x = left + 8;
    for (const auto& [label, argb] : { std::pair { "input", plotColours::input }, std::pair { "output", plotColours::output } })
    {
        g.setColour (colour (argb).withAlpha (0.4f));
        g.fillRect (x, top + 8, 22, 8);
        g.setColour (colour (argb));
        g.fillRect (x, top + 15, 22, 2);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        drawText (g, juce::String (label) + ": RMS (line) and peak (top of the band) per 10 ms, dBFS", x + 28, top + 4, 420, 20,
                  juce::Justification::centredLeft, 13.0f);
        // Each legend entry takes 460 pixels, so input and output sit side by side.
        x += 460;
    }
    x = left + 8;
    for (const auto& stream : loudness)
    {
        g.setColour (colour (stream.argb));
        g.fillRect (x, top + 31, 22, 2);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        // loudnessText gives "too short" or "silent" in place of a number when there is no
        // integrated figure.
        const auto text = juce::String (stream.label) + ": short-term loudness (3 s), LUFS; integrated "
                          + juce::String (loudnessText (stream.integrated, "LUFS"));
        drawText (g, text, x + 28, top + 22, 420, 20, juce::Justification::centredLeft, 13.0f);
        x += 460;
    }
}

void drawTimeAxis (juce::Graphics& g, double duration)
{
    const double step = tickStep (duration);
    // Ticks run from 0 until they pass the duration; the tolerance keeps a tick that lands exactly
    // on the end.
    for (int i = 0;; ++i)
    {
        const double seconds = i * step;
        if (seconds > duration + 1.0e-9)
            break;
        const int x = PlotLayout::columnAt (seconds, duration);
        g.setColour (juce::Colours::white.withAlpha (0.10f));
        g.drawVerticalLine (x, (float) PlotLayout::gainTop, (float) PlotLayout::gainBottom);
        g.drawVerticalLine (x, (float) PlotLayout::levelTop, (float) PlotLayout::levelBottom);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.drawVerticalLine (x, (float) PlotLayout::levelBottom, (float) PlotLayout::levelBottom + 6.0f);
        drawText (g, secondsLabel (seconds, step), x - 40, PlotLayout::levelBottom + 8, 80, 16, juce::Justification::centred, 12.0f);
    }
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    drawText (g, "time (s)", PlotLayout::left, PlotLayout::height - 28, PlotLayout::right - PlotLayout::left, 20,
              juce::Justification::centred, 13.0f);
}

} // namespace

int PlotLayout::columnAt (double seconds, double durationSeconds) noexcept
{
    // The negated test also sends a NaN or non-positive duration to the left edge.
    if (! (durationSeconds > 0.0))
        return left;
    const double fraction = std::clamp (seconds / durationSeconds, 0.0, 1.0);
    // The min keeps seconds == duration in the last column rather than one past the right edge.
    return std::min (right - 1, left + (int) std::floor (fraction * (right - left)));
}

std::vector<std::uint8_t> plotPng (const RenderReport& report)
{
    // The font and image caches are shared by every thread of the process.
    static std::mutex drawing;
    const std::scoped_lock lock (drawing);

    // The longer of input and output, at least one sample: 96000 samples at 48000 Hz make 2 s;
    // without a sample rate the axis spans 1 s.
    const double duration = report.sampleRate > 0.0
                                ? std::max<double> ((double) std::max (report.inputSamples, report.outputSamples), 1.0) / report.sampleRate
                                : 1.0;

    // Created cleared, in software so drawing needs no display.
    juce::Image image (juce::Image::ARGB, PlotLayout::width, PlotLayout::height, true, juce::SoftwareImageType());
    {
        // The Graphics lives only in this block, so it is gone before the image is encoded.
        juce::Graphics g (image);
        g.fillAll (colour (plotColours::background));

        const auto name = toText (toPath (report.inputPath).filename());
        const auto title = name + "  \xc2\xb7  " + joined (report.qualities, ", then ") + "  \xc2\xb7  " + joined (report.settings, "  \xc2\xb7  ");
        g.setColour (juce::Colours::white);
        // The title is UTF-8 text, so it is converted with fromUTF8 to keep file names and
        // settings intact.
        drawText (g, juce::String::fromUTF8 (title.c_str()), 12, 8, PlotLayout::width - 24, 24, juce::Justification::centredLeft, 16.0f);

        drawTimeAxis (g, duration);
        drawGainPanel (g, report, duration);
        drawLevelPanel (g, report, duration);
    }

    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    png.writeImageToStream (image, stream);
    // The encoded bytes are copied out of the stream, which is freed when the function returns.
    const auto* bytes = static_cast<const std::uint8_t*> (stream.getData());
    return { bytes, bytes + stream.getDataSize() };
}

} // namespace vedura::render
