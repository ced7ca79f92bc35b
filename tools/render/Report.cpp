/*
 * Accumulates level statistics and windowed level tracks during a render, then formats the
 * finished RenderReport as indented JSON or as aligned text lines. LevelStatistics keeps a peak, a
 * sum of squares and a count. LevelTrack groups frames into fixed-length windows and appends a
 * peak and RMS pair in decibels for each, with finish flushing a partial window. summaryJson and
 * summaryText read the same report: undefined or non-finite figures become JSON null, and
 * non-finite levels print as "-inf".
 */
#include "Report.h"

#include "Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vedura::render
{

void LevelStatistics::add (double sample) noexcept
{
    // Samples of all channels go into one peak and one sum, so the RMS covers the channels
    // together.
    peak = std::max (peak, std::abs (sample));
    sumOfSquares += sample * sample;
    ++count;
}

double LevelStatistics::peakDb() const noexcept
{
    // Silence gives minus infinity, which the JSON writes as null and the text as "-inf".
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
}

double LevelStatistics::rmsDb() const noexcept
{
    // Ten times the log of the mean square equals twenty times the log of the RMS; a full-scale
    // sine, with mean square 0.5, gives about -3.01 dB.
    return sumOfSquares > 0.0 && count > 0 ? 10.0 * std::log10 (sumOfSquares / (double) count) : -HUGE_VAL;
}

void LevelTrack::add (const double* frame, int channels)
{
    for (int c = 0; c < channels; ++c)
        current.add (frame[c]);
    // Windows are counted in frames: a 480-frame window of stereo closes after 960 samples.
    if (++frames == windowLength)
        finish();
}

void LevelTrack::finish()
{
    // An empty window is never appended, so calling finish twice, or at a window boundary, adds
    // nothing.
    if (frames == 0)
        return;
    // Values at or below 1e-10, which is exactly -200 dB, are floored there so every plot point
    // stays a finite float.
    const auto decibels = [] (double value) { return (float) (value > 1.0e-10 ? 20.0 * std::log10 (value) : -200.0); };
    completed.push_back ({ decibels (current.peak), decibels (std::sqrt (current.sumOfSquares / (double) current.count)) });
    frames = 0;
    current = {};
}

namespace
{

nlohmann::json levelJson (const LevelStatistics& level, const LoudnessFigures& loudness)
{
    // JSON has no infinity, so a silent stream's peak and RMS become null.
    const auto decibels = [] (double value) { return std::isfinite (value) ? nlohmann::json (value) : nlohmann::json(); };
    auto json = loudnessJson (loudness);
    json["peakDb"] = decibels (level.peakDb());
    json["rmsDb"] = decibels (level.rmsDb());
    return json;
}

/** The loudness figures of one stream for the summary, with the change from the input where there is one. */
std::string loudnessLine (const LoudnessFigures& loudness, const LoudnessFigure& change)
{
    auto text = "integrated " + loudnessText (loudness.integrated, "LUFS");
    if (change.defined())
    {
        char changeText[32];
        // Shown only when a change is defined, as on the output line; a change of -3.24 prints "
        // (-3.2 LU)".
        std::snprintf (changeText, sizeof (changeText), " (%+.1f LU)", change.value);
        text += changeText;
    }
    return text + ", range " + loudnessText (loudness.range, "LU") + ", true peak " + loudnessText (loudness.truePeak, "dBTP", 2)
           + ", max momentary " + loudnessText (loudness.maxMomentary, "LUFS") + ", max short-term "
           + loudnessText (loudness.maxShortTerm, "LUFS");
}

} // namespace

nlohmann::json figureJson (const LoudnessFigure& figure)
{
    return figure.defined() ? nlohmann::json (figure.value) : nlohmann::json();
}

nlohmann::json loudnessJson (const LoudnessFigures& loudness)
{
    return { { "integratedLufs", figureJson (loudness.integrated) },
             { "loudnessRangeLu", figureJson (loudness.range) },
             { "truePeakDbtp", figureJson (loudness.truePeak) },
             { "maxMomentaryLufs", figureJson (loudness.maxMomentary) },
             { "maxShortTermLufs", figureJson (loudness.maxShortTerm) } };
}

std::string decibelsText (double value)
{
    if (! std::isfinite (value))
        return "-inf";
    char text[32];
    // Two decimals; non-finite values, such as the level of silence, print "-inf" instead.
    std::snprintf (text, sizeof (text), "%.2f", value);
    return text;
}

std::string summaryJson (const RenderReport& report)
{
    const auto& o = report.options;
    nlohmann::json json {
        { "input", report.inputPath },
        { "output", report.outputPath },
        { "outputFormat", report.outputFormat },
        { "sampleFormat", formatName (o.format) },
        { "sampleRate", report.sampleRate },
        { "inputChannels", report.inputChannels },
        { "sidechainChannels", report.sidechainChannels },
        { "inputSamples", report.inputSamples },
        { "outputSamples", report.outputSamples },
        { "durationSeconds", report.outputSeconds() },
        { "quality", report.qualities },
        { "precision", o.precision == Precision::doublePrecision ? "double" : "float" },
        { "blockSize", o.blockSize },
        { "latencySamples", report.latencySamples },
        { "latencyRemoved", ! o.keepLatency },
        { "tailSeconds", o.tailSeconds },
        { "inputLevel", levelJson (report.input, report.inputLoudness) },
        { "outputLevel", levelJson (report.output, report.outputLoudness) },
        { "loudnessChangeLu", figureJson (loudnessChange (report.inputLoudness, report.outputLoudness)) },
        { "maximumGainReductionDb", report.maximumGainReductionDb },
        { "meanGainReductionDb", report.meanGainReductionDb },
        { "clippedSamples", report.clippedSamples },
        { "elapsedSeconds", report.elapsedSeconds },
        { "realTimeFactor", report.realTimeFactor() },
    };
    // quality holds the modes in the order the render used them, and dump(2) indents by two
    // spaces.
    return json.dump (2);
}

std::string summaryText (const RenderReport& report)
{
    const auto& o = report.options;
    char line[512];
    std::string text;
    // add appends whatever line holds at that moment, so each snprintf must come before its add.
    // Text longer than the 512-byte buffer is cut short.
    const auto add = [&text, &line] { text += line; };

    std::snprintf (line, sizeof (line), "rendered        %s -> %s (%s, %s)\n", report.inputPath.c_str(), report.outputPath.c_str(),
                   report.outputFormat.c_str(), formatName (o.format));
    add();
    std::snprintf (line, sizeof (line), "duration        %.3f s at %.0f Hz, %s input%s\n", report.outputSeconds(), report.sampleRate,
                   report.inputChannels == 1 ? "mono" : "stereo",
                   report.sidechainChannels == 0 ? "" : report.sidechainChannels == 1 ? ", mono side-chain" : ", stereo side-chain");
    add();
    // Several quality modes read as a sequence, such as "a, then b".
    std::snprintf (line, sizeof (line), "mode            %s, %s precision, blocks of %d, latency %s\n",
                   joined (report.qualities, ", then ").c_str(), o.precision == Precision::doublePrecision ? "double" : "float",
                   o.blockSize, o.keepLatency ? "kept" : "removed");
    add();
    std::snprintf (line, sizeof (line), "input           peak %s dBFS, RMS %s dBFS\n", decibelsText (report.input.peakDb()).c_str(),
                   decibelsText (report.input.rmsDb()).c_str());
    add();
    std::snprintf (line, sizeof (line), "output          peak %s dBFS, RMS %s dBFS\n", decibelsText (report.output.peakDb()).c_str(),
                   decibelsText (report.output.rmsDb()).c_str());
    add();
    text += "input loudness  " + loudnessLine (report.inputLoudness, {}) + "\n";
    text += "output loudness " + loudnessLine (report.outputLoudness, loudnessChange (report.inputLoudness, report.outputLoudness)) + "\n";
    std::snprintf (line, sizeof (line), "gain reduction  max %.2f dB, mean %.2f dB\n", report.maximumGainReductionDb,
                   report.meanGainReductionDb);
    add();
    std::snprintf (line, sizeof (line), "speed           %.2f s of audio in %.2f s: %.1fx real time\n", report.outputSeconds(),
                   report.elapsedSeconds, report.realTimeFactor());
    add();
    // The plot line appears only when a plot was requested.
    if (! o.plotPath.empty())
    {
        std::snprintf (line, sizeof (line), "plot            %s\n", o.plotPath.c_str());
        add();
    }
    return text;
}

} // namespace vedura::render
