#include "RenderOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

namespace vedura::render
{
namespace
{
// The twelve parameter IDs, in the order hosts list them.
constexpr std::array<const char*, 12> parameterIds { "threshold", "ratio", "attack", "release", "autoRelease", "makeup",
                                                     "bypass", "mix", "scHpf", "quality", "noise", "externalSc" };

constexpr std::int64_t maximumSample = std::int64_t { 1 } << 40;

std::string lowercase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

std::string joined (const std::vector<std::string>& items, const char* separator)
{
    std::string result;
    for (size_t i = 0; i < items.size(); ++i)
        result += (i == 0 ? "" : separator) + items[i];
    return result;
}

/** The whole text as a number (strtod's syntax, so "nan" and "inf" count), or nothing. */
std::optional<double> parseNumber (const std::string& text)
{
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;
    return value;
}

/** The whole text as a sample index (0 .. 2^40), or nothing. */
std::optional<std::int64_t> parseSample (const std::string& text)
{
    if (text.empty() || ! std::all_of (text.begin(), text.end(), [] (unsigned char c) { return std::isdigit (c) != 0; }))
        return std::nullopt;
    errno = 0;
    const long long value = std::strtoll (text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > maximumSample)
        return std::nullopt;
    return value;
}

std::string formatNumber (double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

/** The index of the choice that `text` names: a spelling matched without regard
    to case, or a number equal to a numeric spelling ("0.30" names "0.3"). */
std::optional<int> choiceIndex (const std::vector<std::string>& spellings, const std::string& text)
{
    const auto wanted = lowercase (text);
    const auto number = parseNumber (wanted);
    for (size_t i = 0; i < spellings.size(); ++i)
    {
        const auto choiceNumber = parseNumber (spellings[i]);
        if (wanted == spellings[i] || (number && choiceNumber && std::isfinite (*number) && *number == *choiceNumber))
            return (int) i;
    }
    return std::nullopt;
}

CLI::Validator choiceValidator (std::vector<std::string> spellings, const std::string& unit)
{
    auto listed = joined (spellings, ", ") + (unit.empty() ? "" : " (" + unit + ")");
    return CLI::Validator (
        [spellings, listed] (std::string& text) -> std::string
        { return choiceIndex (spellings, text) ? "" : "'" + text + "' is not one of " + listed; },
        "");
}

/** A continuous option: a finite number within [minimum, maximum]. */
CLI::Validator rangeValidator (double minimum, double maximum, const std::string& unit)
{
    const auto range = formatNumber (minimum) + " to " + formatNumber (maximum) + (unit.empty() ? "" : " " + unit);
    return CLI::Validator (
        [minimum, maximum, range] (std::string& text) -> std::string
        {
            const auto number = parseNumber (text);
            if (! number || ! std::isfinite (*number))
                return "'" + text + "' is not a number (" + range + ")";
            if (*number < minimum || *number > maximum)
                return text + " is out of range (" + range + ")";
            return {};
        },
        "");
}

const std::string idList = [] {
    std::vector<std::string> ids (parameterIds.begin(), parameterIds.end());
    return joined (ids, ", ");
}();

/** "ID=VALUE" with a known ID and any number, including nan and inf. */
std::string checkWrite (const std::string& text, ParameterWrite* result)
{
    const auto equals = text.find ('=');
    if (equals == std::string::npos)
        return "'" + text + "' is not ID=VALUE";
    const auto id = text.substr (0, equals);
    const auto valueText = text.substr (equals + 1);
    if (std::find (parameterIds.begin(), parameterIds.end(), id) == parameterIds.end())
        return "unknown parameter '" + id + "' (IDs: " + idList + ")";
    const auto value = parseNumber (lowercase (valueText));
    if (! value)
        return "'" + valueText + "' is not a number";
    if (result != nullptr)
        *result = { id, static_cast<float> (*value) };
    return {};
}

/** "SAMPLE:REST", with REST checked by `checkRest`. */
template <typename CheckRest>
std::string checkTimed (const std::string& text, const char* form, CheckRest checkRest)
{
    const auto colon = text.find (':');
    if (colon == std::string::npos)
        return "'" + text + "' is not " + form;
    if (! parseSample (text.substr (0, colon)))
        return "'" + text.substr (0, colon) + "' is not a sample index (a whole number from 0)";
    return checkRest (text.substr (colon + 1));
}

std::string checkTimedWrite (const std::string& text, TimedWrite* result)
{
    return checkTimed (text, "SAMPLE:ID=VALUE", [&] (const std::string& rest)
    {
        ParameterWrite write;
        auto message = checkWrite (rest, &write);
        if (message.empty() && result != nullptr)
            *result = { *parseSample (text.substr (0, text.find (':'))), write };
        return message;
    });
}

std::string checkHostBypass (const std::string& text, HostBypassSwitch* result)
{
    return checkTimed (text, "SAMPLE:0|1", [&] (const std::string& rest) -> std::string
    {
        if (rest != "0" && rest != "1")
            return "'" + rest + "' is not 0 or 1";
        if (result != nullptr)
            *result = { *parseSample (text.substr (0, text.find (':'))), rest == "1" };
        return {};
    });
}

CLI::Validator validatorOf (std::string (*check) (const std::string&))
{
    return CLI::Validator ([check] (std::string& text) { return check (text); }, "");
}

std::string checkExistingFile (const std::string& path)
{
    std::error_code error;
    if (! std::filesystem::exists (path, error))
        return "no such file: " + path;
    if (std::filesystem::is_directory (path, error))
        return path + " is a folder, not a file";
    return {};
}

// The choices of each choice option, in index order.
const std::vector<std::string> ratioChoices { "2", "4", "10" };
const std::vector<std::string> attackChoices { "0.1", "0.3", "1", "3", "10", "30" };
const std::vector<std::string> releaseChoices { "0.1", "0.3", "0.6", "1.2" };
const std::vector<std::string> scHpfChoices { "off", "30", "60", "90", "120", "180" };
const std::vector<std::string> qualityChoices { "studio", "master", "render" };
const std::vector<std::string> precisionChoices { "double", "float" };
const std::vector<std::string> formatChoices { "f32", "s24", "s16" };

/** Every option of the tool, bound to the strings it fills. */
struct CommandLine
{
    CLI::App app { "Renders an audio file through the VED-URA bus compressor, exactly as a plug-in host would.",
                   "vedura-render" };

    std::string input, output;
    std::string threshold, ratio, attack, release, makeup, mix, scHpf, quality;
    bool autoRelease = false, noise = false, bypass = false;
    std::vector<std::string> sets, setsAt, resetsAt, hostBypassAt;
    std::string block = "512", tail = "0", precision = "double", format = "f32";
    std::string sidechain, state, saveState, json, meters;
    bool keepLatency = false, overwrite = false, progress = false, quiet = false;

    CommandLine()
    {
        app.get_formatter()->column_width (34);

        app.add_option ("INPUT", input, "Audio file to render: WAV or AIFF (FLAC is not available in this build)")
            ->required()->check (validatorOf (checkExistingFile))->type_name ("FILE");
        app.add_option ("OUTPUT", output, "File to write; its extension (.wav, .aif, .aiff) picks the format")
            ->required()->type_name ("FILE");

        auto* group = app.add_option_group ("Settings", "Musical values, applied after --state");
        group->add_option ("--threshold", threshold, "Threshold in dBFS, -40 to 12  (e.g. --threshold -18)")
            ->check (rangeValidator (-40.0, 12.0, "dBFS"))->type_name ("DB");
        group->add_option ("--ratio", ratio, "Ratio 2, 4 or 10 (:1)  (e.g. --ratio 4)")
            ->check (choiceValidator (ratioChoices, ":1"))->type_name ("2|4|10");
        group->add_option ("--attack", attack, "Attack in ms  (e.g. --attack 3)")
            ->check (choiceValidator (attackChoices, "ms"))->type_name ("0.1|0.3|1|3|10|30");
        group->add_option ("--release", release, "Release in seconds  (e.g. --release 0.6)")
            ->check (choiceValidator (releaseChoices, "s"))->type_name ("0.1|0.3|0.6|1.2");
        group->add_flag ("--auto-release", autoRelease, "Program-dependent release on");
        group->add_option ("--makeup", makeup, "Makeup gain in dB, 0 to 24  (e.g. --makeup 2.5)")
            ->check (rangeValidator (0.0, 24.0, "dB"))->type_name ("DB");
        group->add_option ("--mix", mix, "Parallel mix in percent, 0 to 100  (e.g. --mix 70)")
            ->check (rangeValidator (0.0, 100.0, "%"))->type_name ("PERCENT");
        group->add_option ("--sc-hpf", scHpf, "Side-chain high-pass in Hz  (e.g. --sc-hpf 90)")
            ->check (choiceValidator (scHpfChoices, "Hz"))->type_name ("off|30|60|90|120|180");
        group->add_option ("--quality", quality, "Oversampling 2x, 4x or 32x  (e.g. --quality render)")
            ->check (choiceValidator (qualityChoices, ""))->type_name ("studio|master|render");
        group->add_flag ("--noise", noise, "Analogue noise on");
        group->add_flag ("--bypass", bypass, "Bypass parameter on");

        auto* raw = app.add_option_group ("Host-style access", "Raw parameter values by ID, exactly as a host writes them");
        raw->add_option ("--set", sets, "Raw value before prepareToPlay, unclamped; nan and inf allowed  (e.g. --set mix=42.5)")
            ->check (validatorOf ([] (const std::string& t) { return checkWrite (t, nullptr); }))
            ->type_name ("ID=VALUE")->expected (1)->take_all();
        raw->add_option ("--set-at", setsAt, "Raw value before the first block starting at or after SAMPLE  (e.g. --set-at 96000:ratio=2)")
            ->check (validatorOf ([] (const std::string& t) { return checkTimedWrite (t, nullptr); }))
            ->type_name ("SAMPLE:ID=VALUE")->expected (1)->take_all();
        raw->add_option ("--reset-at", resetsAt, "Call reset before the first block starting at or after SAMPLE  (e.g. --reset-at 48000)")
            ->check (validatorOf ([] (const std::string& t) -> std::string
                                  { return parseSample (t) ? "" : "'" + t + "' is not a sample index (a whole number from 0)"; }))
            ->type_name ("SAMPLE")->expected (1)->take_all();
        raw->add_option ("--host-bypass-at", hostBypassAt, "From that block on, use the host's bypassed-block call (1) or not (0)  (e.g. --host-bypass-at 0:1)")
            ->check (validatorOf ([] (const std::string& t) { return checkHostBypass (t, nullptr); }))
            ->type_name ("SAMPLE:0|1")->expected (1)->take_all();
        raw->add_option ("--block", block, "Block size in samples, 1 to 65536; default 512  (e.g. --block 64)")
            ->check (validatorOf ([] (const std::string& t) -> std::string
                                  {
                                      const auto n = parseSample (t);
                                      return n && *n >= 1 && *n <= 65536 ? "" : "'" + t + "' is not a block size (1 to 65536 samples)";
                                  }))
            ->type_name ("N");

        auto* io = app.add_option_group ("Files and processing");
        io->add_option ("--sidechain", sidechain, "Feed this file (mono or stereo, same rate) to the side-chain bus, sample-aligned; "
                                                  "a shorter file is padded with silence  (e.g. --sidechain kick.wav)")
            ->check (validatorOf (checkExistingFile))->type_name ("FILE");
        io->add_option ("--state", state, "Load a saved state (as the app's \"Save current state...\" writes it) first  (e.g. --state master.state)")
            ->check (validatorOf (checkExistingFile))->type_name ("FILE");
        io->add_option ("--save-state", saveState, "Write the final state, loadable in the app  (e.g. --save-state out.state)")->type_name ("FILE");
        io->add_flag ("--keep-latency", keepLatency, "Write the raw stream, 248 samples late, instead of the aligned output");
        io->add_option ("--tail", tail, "Append this much processed silence, 0 to 3600 s  (e.g. --tail 2)")
            ->check (rangeValidator (0.0, 3600.0, "s"))->type_name ("SECONDS");
        io->add_option ("--precision", precision, "Which processBlock runs; default double  (e.g. --precision float)")
            ->check (choiceValidator (precisionChoices, ""))->type_name ("double|float");
        io->add_option ("--format", format, "Output samples; default f32 (cannot clip; WAV only)  (e.g. --format s24)")
            ->check (choiceValidator (formatChoices, ""))->type_name ("f32|s24|s16");
        io->add_flag ("--overwrite", overwrite, "Replace existing output files (never the input)");

        auto* feedback = app.add_option_group ("Feedback");
        auto* progressFlag = feedback->add_flag ("--progress", progress, "Show the progress bar even when stderr is no terminal");
        feedback->add_flag ("--quiet", quiet, "Print nothing but errors")->excludes (progressFlag);
        feedback->add_option ("--json", json, "Write the summary as JSON  (e.g. --json summary.json)")->type_name ("FILE");
        feedback->add_option ("--meters", meters, "Write the four meter values of every block as CSV  (e.g. --meters meters.csv)")->type_name ("FILE");

        app.footer (
            "Output: aligned with the input and as long as it (the 248-sample latency is removed and the end flushed),\n"
            "plus --tail; with --keep-latency the output is the processor's raw stream for the input's samples\n"
            "(plus --tail), starting 248 samples late. Mono input is processed as dual mono and written as stereo.\n"
            "Order: --state, then the settings, then --set, then prepareToPlay; at a block boundary the --set-at\n"
            "writes come first (in the order given), then --reset-at, then that block's bypass call.\n"
            "Output files are written beside their destination and renamed when complete; existing ones are kept\n"
            "unless --overwrite. Exit codes: 0 done, 1 failure while running, 2 bad usage.\n"
            "\n"
            "Examples:\n"
            "  vedura-render mix.wav mix-glued.wav --threshold -18 --ratio 4 --attack 10 --auto-release --makeup 2\n"
            "  vedura-render song.wav song-master.aiff --state master.state --quality render --format s24 --json song.json\n"
            "  vedura-render drums.wav drums-sc.wav --sidechain kick.wav --set externalSc=1 --sc-hpf 60 --mix 60\n"
            "  vedura-render in.wav automated.wav --set-at 48000:threshold=-24 --host-bypass-at 96000:1 --meters gr.csv");
    }

    RenderOptions collect() const
    {
        RenderOptions o;
        o.inputPath = input;
        o.outputPath = output;

        const auto addNumber = [&o] (const char* id, const std::string& text)
        {
            if (! text.empty())
                o.settings.push_back ({ id, static_cast<float> (*parseNumber (text)) });
        };
        const auto addChoice = [&o] (const char* id, const std::vector<std::string>& choices, const std::string& text)
        {
            if (! text.empty())
                o.settings.push_back ({ id, static_cast<float> (*choiceIndex (choices, text)) });
        };
        const auto addSwitch = [&o] (const char* id, bool on)
        {
            if (on)
                o.settings.push_back ({ id, 1.0f });
        };
        addNumber ("threshold", threshold);
        addChoice ("ratio", ratioChoices, ratio);
        addChoice ("attack", attackChoices, attack);
        addChoice ("release", releaseChoices, release);
        addSwitch ("autoRelease", autoRelease);
        addNumber ("makeup", makeup);
        addSwitch ("bypass", bypass);
        addNumber ("mix", mix);
        addChoice ("scHpf", scHpfChoices, scHpf);
        addChoice ("quality", qualityChoices, quality);
        addSwitch ("noise", noise);

        for (const auto& text : sets)
            checkWrite (text, &o.rawWrites.emplace_back());
        for (const auto& text : setsAt)
            checkTimedWrite (text, &o.timedWrites.emplace_back());
        for (const auto& text : resetsAt)
            o.resets.push_back (*parseSample (text));
        for (const auto& text : hostBypassAt)
            checkHostBypass (text, &o.hostBypass.emplace_back());

        o.blockSize = static_cast<int> (*parseSample (block));
        o.tailSeconds = *parseNumber (tail);
        o.sidechainPath = sidechain;
        o.statePath = state;
        o.saveStatePath = saveState;
        o.jsonPath = json;
        o.metersPath = meters;
        o.keepLatency = keepLatency;
        o.precision = *choiceIndex (precisionChoices, precision) == 1 ? Precision::singlePrecision : Precision::doublePrecision;
        constexpr SampleFormat formats[] = { SampleFormat::float32, SampleFormat::int24, SampleFormat::int16 };
        o.format = formats[*choiceIndex (formatChoices, format)];
        o.overwrite = overwrite;
        o.forceProgress = progress;
        o.quiet = quiet;
        return o;
    }
};
} // namespace

ParseResult parseCommandLine (const std::vector<std::string>& arguments)
{
    CommandLine commandLine;
    ParseResult result;

    try
    {
        // CLI11 takes the arguments in reverse order when given a vector.
        std::vector<std::string> reversed (arguments.rbegin(), arguments.rend());
        commandLine.app.parse (reversed);
        result.action = ParseResult::Action::render;
        result.options = commandLine.collect();
    }
    catch (const CLI::CallForHelp&)
    {
        result.action = ParseResult::Action::showHelp;
        result.text = commandLine.app.help();
    }
    catch (const CLI::ParseError& e)
    {
        result.action = ParseResult::Action::reject;
        result.text = e.what();
    }
    return result;
}

std::string helpText()
{
    return CommandLine().app.help();
}

const char* formatName (SampleFormat format) noexcept
{
    switch (format)
    {
        case SampleFormat::int24: return "s24";
        case SampleFormat::int16: return "s16";
        case SampleFormat::float32: break;
    }
    return "f32";
}

} // namespace vedura::render
