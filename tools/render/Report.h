#pragma once

#include "Loudness.h"
#include "RenderOptions.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vedura::render
{

/** Peak and RMS of a stream of samples (all channels together). */
struct LevelStatistics
{
    double peak = 0.0;
    double sumOfSquares = 0.0;
    std::int64_t count = 0;

    void add (double sample) noexcept;
    /** Both in dBFS; silence (or no samples) gives -infinity. */
    double peakDb() const noexcept;
    double rmsDb() const noexcept;
};

/** Peak and RMS per window of 10 ms (all channels together), for the plot. */
class LevelTrack
{
public:
    static constexpr double windowSeconds = 0.01;

    struct Window
    {
        float peakDb = 0.0f; // dBFS; silence reads -200
        float rmsDb = 0.0f;
    };

    LevelTrack() = default;
    explicit LevelTrack (std::int64_t samplesPerWindow) : windowLength (samplesPerWindow) {}

    /** Adds one frame of `channels` samples. */
    void add (const double* frame, int channels);
    /** Closes a last, shorter window. */
    void finish();

    const std::vector<Window>& windows() const noexcept { return completed; }
    std::int64_t samplesPerWindow() const noexcept { return windowLength; }

private:
    std::int64_t windowLength = 480;
    std::int64_t frames = 0;
    LevelStatistics current; // the open window
    std::vector<Window> completed;
};

/** The published gain reduction after a block, at the time the block ends. */
struct GainReductionPoint
{
    double seconds = 0.0;
    float db = 0.0f;
};

/** What a render did, for the summary and the JSON file. */
struct RenderReport
{
    std::string inputPath;
    std::string outputPath;
    std::string outputFormat;        // "WAV" or "AIFF"
    double sampleRate = 0.0;
    int inputChannels = 0;
    int sidechainChannels = 0;       // 0: no side-chain bus
    std::int64_t inputSamples = 0;
    std::int64_t outputSamples = 0;  // written to the output file
    int latencySamples = 0;
    std::vector<std::string> qualities; // the quality modes asked for, in the order they were in effect
    std::vector<std::string> settings;  // "Name value unit" of the other parameters at the start
    RenderOptions options;
    LevelStatistics input;
    LevelStatistics output;
    LoudnessFigures inputLoudness;   // the input as read
    LoudnessFigures outputLoudness;  // the output as written, after conversion to its sample format
    double maximumGainReductionDb = 0.0;
    double meanGainReductionDb = 0.0; // weighted by block length
    std::int64_t clippedSamples = 0;  // integer formats only: samples beyond full scale
    double elapsedSeconds = 0.0;
    // Kept only when a plot is asked for.
    LevelTrack inputLevels, outputLevels;
    std::vector<GainReductionPoint> gainReduction;
    // The finished meters (their short-term tracks, and the gating blocks an album's figures need).
    std::shared_ptr<LoudnessMeter> inputMeter, outputMeter;

    double outputSeconds() const noexcept { return sampleRate > 0.0 ? (double) outputSamples / sampleRate : 0.0; }
    /** Seconds of audio rendered per second of wall-clock time. */
    double realTimeFactor() const noexcept { return elapsedSeconds > 0.0 ? outputSeconds() / elapsedSeconds : 0.0; }
};

/** The summary as JSON text (silent levels are null). */
std::string summaryJson (const RenderReport& report);

/** A loudness figure as a JSON number, or null where there is none. */
nlohmann::json figureJson (const LoudnessFigure& figure);

/** The loudness figures as JSON fields ("integratedLufs", ...; null where there is no value). */
nlohmann::json loudnessJson (const LoudnessFigures& loudness);

/** The summary as a few lines for the terminal. */
std::string summaryText (const RenderReport& report);

/** "-inf" for silence, otherwise the value with two decimals. */
std::string decibelsText (double value);

} // namespace vedura::render
