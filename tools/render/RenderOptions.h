#pragma once

#include "RenderErrors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vedura::render
{

enum class Precision { doublePrecision, singlePrecision };
enum class SampleFormat { float32, float64, int24, int16 };

/** A parameter value by ID, as the plain (denormalised) value the processor reads:
    dBFS, dB or percent, a choice index, or 0/1 for a switch. */
struct ParameterWrite
{
    std::string id;
    float value = 0.0f;
};

/** A raw write made before the first block that starts at or after `sample`. */
struct TimedWrite
{
    std::int64_t sample = 0;
    ParameterWrite write;
};

/** From the first block that starts at or after `sample`, blocks go through the
    host's bypassed-block call (`bypassed`) or the normal one. */
struct HostBypassSwitch
{
    std::int64_t sample = 0;
    bool bypassed = false;
};

/** Everything the command line asks for, already validated as far as that is
    possible without opening any file. */
struct RenderOptions
{
    std::string inputPath;
    std::string outputPath;

    /** The musical options, in layout order; set through the parameters, as a
        host's automation would. Applied after --state. */
    std::vector<ParameterWrite> settings;
    /** --set, in command-line order; applied after the musical options. */
    std::vector<ParameterWrite> rawWrites;
    /** --set-at, in command-line order. */
    std::vector<TimedWrite> timedWrites;
    /** --reset-at, in command-line order. */
    std::vector<std::int64_t> resets;
    /** --host-bypass-at, in command-line order. */
    std::vector<HostBypassSwitch> hostBypass;

    int blockSize = 512;
    std::string sidechainPath;
    std::string statePath;
    std::string saveStatePath;
    std::string jsonPath;
    std::string metersPath;
    /** --plot: the picture's file; with plotBesideOutput it is chosen per output. */
    std::string plotPath;
    bool plotBesideOutput = false;
    bool keepLatency = false;
    double tailSeconds = 0.0;
    Precision precision = Precision::doublePrecision;
    SampleFormat format = SampleFormat::float32;
    bool overwrite = false;
    bool forceProgress = false;
    bool quiet = false;

    /** Several inputs at once (-o OUTDIR IN1 IN2 ...): inputPath and outputPath
        are then filled per file. */
    std::vector<std::string> batchInputs;
    std::string outputDirectory;
    int jobs = 0; // 0: one per core

    bool isBatch() const noexcept { return ! outputDirectory.empty(); }
};

/** What the command line asked for: a render, the help text, or nothing (with
    the one-line reason). */
struct ParseResult
{
    enum class Action { render, showHelp, showVersion, reject };

    Action action = Action::reject;
    RenderOptions options;
    std::string text; // the help or version text, or the error message for reject
};

/** The program's name, as its messages begin. */
inline constexpr const char* programName = "vedura-render";

/** Parses the arguments after the program name. Never throws. */
ParseResult parseCommandLine (const std::vector<std::string>& arguments);

/** The --help text: every option with an example. */
std::string helpText();


/** The picture's name beside an output: the output's name with the extension .png. */
std::string plotPathBeside (const std::string& outputPath);

/** Name of a sample format as given to --format ("f32", "f64", "s24", "s16"). */
const char* formatName (SampleFormat format) noexcept;

} // namespace vedura::render
