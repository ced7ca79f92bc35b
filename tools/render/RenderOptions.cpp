/*
 * Turns the tool's arguments into a ParseResult by building a CLI11 app, where each option binds
 * to a string and is checked by a validator built on the same small parsers. parseCommandLine
 * first rewrites a bare --plot into a hidden flag, then parses, then runs CommandLine::checkFiles
 * for the rules CLI11 cannot express, and only then calls CommandLine::collect. collect converts
 * the stored strings into RenderOptions and dereferences the parsers' optionals without checking
 * them. It relies on the validators, or on the string defaults, having already accepted every text
 * it reads, so the order parse, then checkFiles, then collect must be kept. checkWrite,
 * checkTimedWrite and checkHostBypass both validate (with a null result) and fill (with a result
 * pointer), which keeps acceptance and conversion in step.
 */
#include "RenderOptions.h"
#include "ParameterTable.h"

#include "Text.h"
#include "Paths.h"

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
namespace fs = std::filesystem;

namespace
{
namespace table = vedura::parameters;
namespace ids = vedura::ids;
using table::allIds;

// Upper bound for any parsed sample index, 2^40 = 1,099,511,627,776; at 768000 Hz that is about
// 1.43 million seconds.
constexpr std::int64_t maximumSample = std::int64_t { 1 } << 40;

std::string lowercase (std::string text)
{
    // Each char is cast to unsigned char first because std::tolower on a negative char value is
    // undefined; only ASCII letters change in the default C locale.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

/** The whole text as a number (strtod's syntax, so "nan" and "inf" count), or nothing. */
std::optional<double> parseNumber (const std::string& text)
{
    // strtod would skip leading whitespace, so " 5" is refused here; trailing whitespace fails the
    // end check below.
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return std::nullopt;
    // errno is cleared so that a stale ERANGE from an earlier call cannot refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // The parse must consume the whole text, so "12dB" or "" is refused; a value that overflows,
    // such as "1e999", sets ERANGE and is refused too.
    if (end != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;
    return value;
}

/** The whole text as a sample index (0 .. 2^40), or nothing. */
std::optional<std::int64_t> parseSample (const std::string& text)
{
    // Digits only, so no sign, space or '+': "-1" and "+3" are refused, while "007" is accepted as
    // 7.
    if (text.empty() || ! std::all_of (text.begin(), text.end(), [] (unsigned char c) { return std::isdigit (c) != 0; }))
        return std::nullopt;
    errno = 0;
    const long long value = std::strtoll (text.c_str(), nullptr, 10);
    // ERANGE catches texts too long for long long; the cap then refuses anything above 2^40.
    if (errno == ERANGE || value > maximumSample)
        return std::nullopt;
    return value;
}

std::string formatNumber (double value)
{
    // Default stream formatting, six significant digits: -40 gives "-40" and 0.3 gives "0.3",
    // which is how ranges appear in help and errors.
    std::ostringstream out;
    out << value;
    return out.str();
}

/** The index of the choice that `text` names: a spelling matched without regard
    to case, or a number equal to a numeric spelling ("0.30" names "0.3"). */
std::optional<int> choiceIndex (const std::vector<std::string>& spellings, const std::string& text)
{
    // Only the given text is lowercased and the spellings are compared unchanged. The first
    // spelling that matches wins.
    const auto wanted = lowercase (text);
    const auto number = parseNumber (wanted);
    for (size_t i = 0; i < spellings.size(); ++i)
    {
        const auto choiceNumber = parseNumber (spellings[i]);
        // The numeric comparison needs both sides to parse and the given number to be finite, so
        // "nan" or "inf" can only match by spelling. "0.30" parses to 0.3 and matches the spelling
        // "0.3".
        if (wanted == spellings[i] || (number && choiceNumber && std::isfinite (*number) && *number == *choiceNumber))
            return (int) i;
    }
    return std::nullopt;
}

CLI::Validator choiceValidator (std::vector<std::string> spellings, const std::string& unit)
{
    // The message list, for example spellings {"a", "b"} with unit "ms", gives "a, b (ms)".
    auto listed = joined (spellings, ", ") + (unit.empty() ? "" : " (" + unit + ")");
    // A CLI11 validator returns an empty string to accept and a message to refuse; the empty
    // description keeps CLI11 from adding its own text to the help.
    return CLI::Validator (
        [spellings, listed] (std::string& text) -> std::string
        { return choiceIndex (spellings, text) ? "" : "'" + text + "' is not one of " + listed; },
        "");
}

/** A continuous option: a finite number within [minimum, maximum]. */
CLI::Validator rangeValidator (double minimum, double maximum, const std::string& unit)
{
    // For --tail, rangeValidator (0.0, 3600.0, "s") builds "0 to 3600 s".
    const auto range = formatNumber (minimum) + " to " + formatNumber (maximum) + (unit.empty() ? "" : " " + unit);
    return CLI::Validator (
        [minimum, maximum, range] (std::string& text) -> std::string
        {
            const auto number = parseNumber (text);
            // nan and inf get through parseNumber, so finiteness is checked here separately.
            if (! number || ! std::isfinite (*number))
                return "'" + text + "' is not a number (" + range + ")";
            // Both ends are inclusive: with the --tail range, 3600 passes and 3600.5 is refused.
            if (*number < minimum || *number > maximum)
                return text + " is out of range (" + range + ")";
            return {};
        },
        "");
}

// Built once at static initialisation, for the unknown-parameter message.
const std::string idList = joined (std::vector<std::string> (allIds.begin(), allIds.end()), ", ");

/** "ID=VALUE" with a known ID and any number, including nan and inf. */
std::string checkWrite (const std::string& text, ParameterWrite* result)
{
    // The split is at the first '=': "mix=42.5" gives id "mix" and value 42.5, while "mix=1=2"
    // leaves "1=2", which fails to parse.
    const auto equals = text.find ('=');
    if (equals == std::string::npos)
        return "'" + text + "' is not ID=VALUE";
    const auto id = text.substr (0, equals);
    const auto valueText = text.substr (equals + 1);
    if (table::find (id) == nullptr)
        return "unknown parameter '" + id + "' (IDs: " + idList + ")";
    // The value is lowercased so that "NaN" and "INF" are accepted as well as "nan" and "inf".
    const auto value = parseNumber (lowercase (valueText));
    if (! value)
        return "'" + valueText + "' is not a number";
    // A null result means validation only. collect passes a real pointer, and because the
    // validator already accepted the text, every entry gets filled.
    if (result != nullptr)
        *result = { id, static_cast<float> (*value) };
    return {};
}

/** "SAMPLE:REST", with REST checked by `checkRest`. */
template <typename CheckRest>
std::string checkTimed (const std::string& text, const char* form, CheckRest checkRest)
{
    // The split is at the first colon: "96000:ratio=2" gives sample 96000 and the rest "ratio=2".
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
        // Exactly "0" or "1"; words such as "true" or "on" are refused.
        if (rest != "0" && rest != "1")
            return "'" + rest + "' is not 0 or 1";
        if (result != nullptr)
            *result = { *parseSample (text.substr (0, text.find (':'))), rest == "1" };
        return {};
    });
}

// Takes a plain function pointer, so only capture-free lambdas or functions can be passed in.
CLI::Validator validatorOf (std::string (*check) (const std::string&))
{
    return CLI::Validator ([check] (std::string& text) { return check (text); }, "");
}

std::string checkExistingFile (const std::string& path)
{
    // The error_code overloads keep filesystem failures from throwing; if exists fails it reports
    // false, which gives "no such file".
    std::error_code error;
    if (! std::filesystem::exists (toPath (path), error))
        return "no such file: " + path;
    if (std::filesystem::is_directory (toPath (path), error))
        return path + " is a folder, not a file";
    return {};
}

/** A choice parameter's command-line spellings, in index order. */
std::vector<std::string> spellingsOf (table::Index index)
{
    // Spellings keep the table's order, so a spelling's position is the choice index that collect
    // writes as the parameter value.
    std::vector<std::string> spellings;
    for (const auto& choice : table::table[index].choices)
        spellings.emplace_back (choice.spelling);
    return spellings;
}

/** "a, b or c". */
std::string listedWithOr (const std::vector<std::string>& items)
{
    // Zero or one item is returned as is; {"1", "2", "4"} becomes "1, 2 or 4".
    if (items.size() < 2)
        return joined (items, "");
    return joined (std::vector<std::string> (items.begin(), items.end() - 1), ", ") + " or " + items.back();
}

/** A number parameter's range as the help states it: "-40 to 12". */
std::string rangeOf (table::Index index)
{
    const auto& p = table::table[index];
    return formatNumber (p.minimum) + " to " + formatNumber (p.maximum);
}

CLI::Validator rangeValidator (table::Index index)
{
    const auto& p = table::table[index];
    return rangeValidator (p.minimum, p.maximum, p.unit);
}

// The choices of each choice option, in index order.
const std::vector<std::string> ratioChoices = spellingsOf (table::ratio);
const std::vector<std::string> attackChoices = spellingsOf (table::attack);
const std::vector<std::string> releaseChoices = spellingsOf (table::release);
const std::vector<std::string> scHpfChoices = spellingsOf (table::scHpf);
const std::vector<std::string> qualityChoices = spellingsOf (table::quality);
// Position matters: collect maps index 1 ("float") to single precision.
const std::vector<std::string> precisionChoices { "double", "float" };
// Position matters: this order must match the formats array in collect.
const std::vector<std::string> formatChoices { "f32", "f64", "s24", "s16" };


// Hidden flag that parseCommandLine substitutes for --plot when no .png name follows it.
constexpr const char* plotBesideFlag = "--plot-beside-output"; // what a bare --plot becomes

/** CLI11's help, with the tool's two forms as its usage lines. */
class HelpFormatter : public CLI::Formatter
{
public:
    std::string make_usage (const CLI::App*, std::string) const override
    {
        // Both arguments are ignored; the two fixed usage lines replace CLI11's generated ones.
        return "\nUsage: vedura-render [OPTIONS] INPUT OUTPUT\n"
               "  or:  vedura-render [OPTIONS] -o OUTDIR INPUT...\n";
    }

    /** An option group as a titled list, which manual page generators read as a section. */
    std::string make_expanded (const CLI::App* group) const override
    {
        const auto& description = group->get_description();
        // Heading such as "Settings (Musical values, applied after --state):".
        auto text = "\n" + group->get_group() + (description.empty() ? "" : " (" + description + ")") + ":\n";
        for (const auto* option : group->get_options())
            if (option != group->get_help_ptr() && ! option->get_group().empty()) // hidden ones have no group
                text += make_option (option, false);
        return text;
    }

    std::string make_positionals (const CLI::App* app) const override
    {
        // Option groups are child apps that also reach this method; returning nothing for them
        // prints the positionals only once.
        if (app->get_parent() != nullptr) // an option group
            return {};
        return "\nPositionals:\n"
               "  INPUT                           File to render: WAV, AIFF, FLAC, W64, RF64, CAF, Ogg Vorbis or Opus;\n"
               "                                  with -o, one or more\n"
               "  OUTPUT                          File to write; its extension (.wav, .aif, .aiff, .flac, .w64, .rf64,\n"
               "                                  .caf) picks its type\n";
    }
};

bool hasPngExtension (const std::string& path)
{
    // Case-insensitive, so "GR.PNG" counts as a PNG name.
    return lowercase (toText (toPath (path).extension())) == ".png";
}

/** Every option of the tool, bound to the strings it fills. */
struct CommandLine
{
    CLI::App app { "vedura-render renders audio files through the VED-URA bus compressor, exactly as a plug-in host would.",
                   programName };

    // Every positional goes into files; checkFiles decides what they mean from whether -o was
    // given.
    std::vector<std::string> files;
    std::string outputDirectory, jobs, plot;
    bool plotBeside = false;
    std::string threshold, ratio, attack, release, makeup, mix, scHpf, quality;
    bool autoRelease = false, noise = false, bypass = false;
    std::vector<std::string> sets, setsAt, resetsAt, hostBypassAt;
    // Defaults are strings that pass their own parsers, because collect dereferences the parse
    // results even when an option was not given.
    std::string block = "512", tail = "0", precision = "double", format = "f32";
    std::string sidechain, state, saveState, json, meters;
    bool keepLatency = false, overwrite = false, progress = false, quiet = false;

    CommandLine()
    {
        app.formatter (std::make_shared<HelpFormatter>());
        // Sets the column where option descriptions start in the help.
        app.get_formatter()->column_width (34);
        app.set_version_flag ("--version", std::string (programName) + " " + JucePlugin_VersionString);

        app.add_option ("FILES", files, "INPUT OUTPUT, or with -o the INPUTs")->type_name ("FILE...");
        app.add_option ("-o,--output-dir", outputDirectory, "Render every INPUT into this folder under its own name; the folder is "
                                                            "created if needed  (e.g. -o mastered)")
            ->type_name ("OUTDIR");
        app.add_option ("--jobs", jobs, "With -o: files rendered at the same time, 1 to 256; default one per core  (e.g. --jobs 2)")
            ->check (validatorOf ([] (const std::string& t) -> std::string
                                  {
                                      const auto n = parseSample (t);
                                      // Uses parseSample's digits-only rule, then 1 to 256: "0"
                                      // and "300" are refused.
                                      return n && *n >= 1 && *n <= 256 ? "" : "'" + t + "' is not a number of jobs (1 to 256)";
                                  }))
            ->type_name ("N");

        auto* group = app.add_option_group ("Settings", "Musical values, applied after --state");
        const auto choices = [] (const std::vector<std::string>& spellings) { return joined (spellings, "|"); };
        const auto unitOf = [] (table::Index index) { return std::string (table::table[index].unit); };
        group->add_option ("--threshold", threshold, "Threshold in dBFS, " + rangeOf (table::threshold) + "  (e.g. --threshold -18)")
            ->check (rangeValidator (table::threshold))->type_name ("DB");
        group->add_option ("--ratio", ratio, "Ratio " + listedWithOr (ratioChoices) + " (:1)  (e.g. --ratio 4)")
            ->check (choiceValidator (ratioChoices, unitOf (table::ratio)))->type_name (choices (ratioChoices));
        group->add_option ("--attack", attack, "Attack in ms  (e.g. --attack 3)")
            ->check (choiceValidator (attackChoices, unitOf (table::attack)))->type_name (choices (attackChoices));
        group->add_option ("--release", release, "Release in seconds  (e.g. --release 0.6)")
            ->check (choiceValidator (releaseChoices, unitOf (table::release)))->type_name (choices (releaseChoices));
        group->add_flag ("--auto-release", autoRelease, "Program-dependent release on");
        group->add_option ("--makeup", makeup, "Makeup gain in dB, " + rangeOf (table::makeup) + "  (e.g. --makeup 2.5)")
            ->check (rangeValidator (table::makeup))->type_name ("DB");
        group->add_option ("--mix", mix, "Parallel mix in percent, " + rangeOf (table::mix) + "  (e.g. --mix 70)")
            ->check (rangeValidator (table::mix))->type_name ("PERCENT");
        group->add_option ("--sc-hpf", scHpf, "Side-chain high-pass in Hz  (e.g. --sc-hpf 90)")
            ->check (choiceValidator (scHpfChoices, unitOf (table::scHpf)))->type_name (choices (scHpfChoices));
        group->add_option ("--quality", quality, "Oversampling 2x, 4x or 32x  (e.g. --quality render)")
            ->check (choiceValidator (qualityChoices, unitOf (table::quality)))->type_name (choices (qualityChoices));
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
                                      // Same digits-only rule, here limited to 1 to 65536 samples.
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
        io->add_option ("--format", format, "Output samples: 32- or 64-bit float (cannot clip; not FLAC) or 24- or 16-bit "
                                            "integer; default f32  (e.g. --format s24)")
            ->check (choiceValidator (formatChoices, ""))->type_name ("f32|f64|s24|s16");
        io->add_flag ("--overwrite", overwrite, "Replace existing output files (never the input)");

        auto* feedback = app.add_option_group ("Feedback");
        auto* progressFlag = feedback->add_flag ("--progress", progress, "Show the progress bar even when stderr is no terminal");
        // Giving --quiet together with --progress is a parse error.
        feedback->add_flag ("--quiet", quiet, "Print nothing but errors")->excludes (progressFlag);
        feedback->add_option ("--json", json, "Write the summary as JSON; with -o, one record per file  (e.g. --json summary.json)")->type_name ("FILE");
        feedback->add_option ("--meters", meters, "Write the four meter values of every block as CSV  (e.g. --meters meters.csv)")->type_name ("FILE");
        feedback->add_option ("--plot", plot, "Draw gain reduction and levels over time as a 1600 x 600 PNG; without FILE (and "
                                              "always with -o) beside each output as NAME.png  (e.g. --plot gr.png)")
            ->type_name ("[FILE.png]");
        // An empty group hides the flag from help; it is reached only through the --plot rewrite.
        feedback->add_flag (plotBesideFlag, plotBeside)->group ("");

        app.footer (
            "Files: read and written through libsndfile. INPUT may be WAV (8- to 32-bit integer, 32- or 64-bit float),\n"
            "AIFF or AIFC, FLAC, W64, RF64, CAF, Ogg Vorbis or Opus, mono or stereo, at 8000 to 768000 Hz; a stream\n"
            "whose header gives no length is read to its end. A file that ends before the length its header declares,\n"
            "MPEG audio (MP3: its length is only estimated) and what libsndfile cannot read are refused. OUTPUT is\n"
            "32-bit float by default (--format f32); FLAC holds s24 or s16 only.\n"
            "With -o OUTDIR, every INPUT is rendered to OUTDIR under its own name, --jobs at a time, each by its own\n"
            "processor; a failed file leaves nothing and does not stop the others. --json then writes one record per\n"
            "file; --meters and --save-state are for single renders.\n"
            "\n"
            "Output: aligned with the input and as long as it (the 248-sample latency is removed and the end flushed),\n"
            "plus --tail; with --keep-latency the output is the processor's raw stream for the input's samples\n"
            "(plus --tail), starting 248 samples late. Mono input is processed as dual mono and written as stereo.\n"
            "Order: --state, then the settings, then --set, then prepareToPlay; at a block boundary the --set-at\n"
            "writes come first (in the order given), then --reset-at, then that block's bypass call.\n"
            "Output files are written beside their destination and renamed when complete; existing ones are kept\n"
            "unless --overwrite. Exit codes: 0 done, 1 failure while running (with -o: any file failed), 2 bad usage.\n"
            "\n"
            "Examples:\n"
            "  vedura-render mix.wav mix-glued.wav --threshold -18 --ratio 4 --attack 10 --auto-release --makeup 2\n"
            "  vedura-render song.wav song-master.aiff --state master.state --quality render --format s24 --json song.json\n"
            "  vedura-render drums.wav drums-sc.wav --sidechain kick.wav --set externalSc=1 --sc-hpf 60 --mix 60\n"
            "  vedura-render in.wav automated.wav --set-at 48000:threshold=-24 --host-bypass-at 96000:1 --meters gr.csv\n"
            "  vedura-render -o mastered --jobs 2 --quality render --format s24 --plot --json album.json *.wav");
    }

    /** The checks CLI11 cannot make: the files for the form used, and --plot. */
    std::string checkFiles() const
    {
        // The form is decided only by whether -o was given, not by how many files there are.
        const bool batch = app.count ("--output-dir") > 0;
        if (files.empty())
            return "INPUT is required";
        if (! batch && files.size() == 1)
            return "OUTPUT is required";
        // Example: "a.wav b.wav c.wav" without -o is refused, naming c.wav.
        if (! batch && files.size() > 2)
            return "'" + files[2] + "': more than two files given; render one as INPUT OUTPUT, or several with -o OUTDIR INPUT...";
        // In the single form only files[0] must exist, because the output need not exist yet.
        for (size_t i = 0; i < (batch ? files.size() : 1); ++i)
            if (auto message = checkExistingFile (files[i]); ! message.empty())
                return "INPUT: " + message;
        if (batch)
        {
            std::error_code error;
            // A folder that does not exist yet is accepted, since the run creates it; an empty
            // name or an existing non-folder is refused.
            if (outputDirectory.empty() || (fs::exists (toPath (outputDirectory), error) && ! fs::is_directory (toPath (outputDirectory), error)))
                return "--output-dir: '" + outputDirectory + "' is not a folder";
            for (const auto* option : { "--meters", "--save-state" })
                if (app.count (option) > 0)
                    return std::string (option) + ": writes one file for a single render; not available with -o";
            // plot is non-empty only when a file name reached CLI11, so this refuses "--plot
            // x.png" with -o.
            if (! plot.empty())
                return "--plot: with -o each picture goes beside its output as NAME.png; give --plot without a file name";
        }
        // "--plot=gr.txt" is not rewritten, because the argument is not exactly "--plot", so its
        // extension is checked here.
        if (! plot.empty() && ! hasPngExtension (plot))
            return "--plot: '" + plot + "' is not a .png file name";
        return {};
    }

    RenderOptions collect() const
    {
        // Precondition: parsing and checkFiles succeeded; the dereferences below depend on it.
        RenderOptions o;
        if (app.count ("--output-dir") > 0)
        {
            o.batchInputs = files;
            o.outputDirectory = outputDirectory;
            // No --jobs leaves 0, which RenderOptions reads as one job per core.
            o.jobs = jobs.empty() ? 0 : (int) *parseSample (jobs);
        }
        else
        {
            o.inputPath = files[0];
            o.outputPath = files[1];
        }
        o.plotPath = plot;
        // Set by the hidden flag or by a --plot that kept no file. In batch the path stays empty
        // and is chosen per output; in single form it is derived here, so "--plot" with "out.wav"
        // gives "out.png".
        o.plotBesideOutput = (plotBeside || app.count ("--plot") > 0) && plot.empty();
        if (o.plotBesideOutput && ! o.isBatch())
            o.plotPath = plotPathBeside (o.outputPath);

        // An empty string means the option was not given, so nothing is written and the value from
        // --state or the default stands.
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
        // A switch is written only when its flag is given, and then always as 1.
        const auto addSwitch = [&o] (const char* id, bool on)
        {
            if (on)
                o.settings.push_back ({ id, 1.0f });
        };
        // These writes follow the parameter layout order that RenderOptions::settings documents,
        // not the command-line order.
        addNumber (ids::threshold, threshold);
        addChoice (ids::ratio, ratioChoices, ratio);
        addChoice (ids::attack, attackChoices, attack);
        addChoice (ids::release, releaseChoices, release);
        addSwitch (ids::autoRelease, autoRelease);
        addNumber (ids::makeup, makeup);
        addSwitch (ids::bypass, bypass);
        addNumber (ids::mix, mix);
        addChoice (ids::scHpf, scHpfChoices, scHpf);
        addChoice (ids::quality, qualityChoices, quality);
        addSwitch (ids::noise, noise);

        for (const auto& text : sets)
            checkWrite (text, &o.rawWrites.emplace_back());
        for (const auto& text : setsAt)
            checkTimedWrite (text, &o.timedWrites.emplace_back());
        for (const auto& text : resetsAt)
            o.resets.push_back (*parseSample (text));
        for (const auto& text : hostBypassAt)
            checkHostBypass (text, &o.hostBypass.emplace_back());

        // The cast to int is safe because the validator allowed at most 65536.
        o.blockSize = static_cast<int> (*parseSample (block));
        o.tailSeconds = *parseNumber (tail);
        o.sidechainPath = sidechain;
        o.statePath = state;
        o.saveStatePath = saveState;
        o.jsonPath = json;
        o.metersPath = meters;
        o.keepLatency = keepLatency;
        o.precision = *choiceIndex (precisionChoices, precision) == 1 ? Precision::singlePrecision : Precision::doublePrecision;
        // Indexed by position in formatChoices, so "s24" at index 2 maps to int24.
        constexpr SampleFormat formats[] = { SampleFormat::float32, SampleFormat::float64, SampleFormat::int24, SampleFormat::int16 };
        o.format = formats[*choiceIndex (formatChoices, format)];
        o.overwrite = overwrite;
        o.forceProgress = progress;
        o.quiet = quiet;
        return o;
    }
};
} // namespace

// CLI11 errors become a reject result holding CLI11's message instead of propagating.
ParseResult parseCommandLine (const std::vector<std::string>& arguments)
{
    CommandLine commandLine;
    ParseResult result;

    try
    {
        // --plot takes a file name only when one follows that ends in .png (or is
        // joined to it with '='), so that "--plot IN1 IN2" leaves the inputs to be inputs.
        std::vector<std::string> given;
        for (size_t i = 0; i < arguments.size(); ++i)
        {
            // A following argument counts as a file only if it is non-empty and does not start
            // with '-'.
            const bool fileFollows = i + 1 < arguments.size() && ! arguments[i + 1].empty() && arguments[i + 1].front() != '-';
            // "--plot a.wav b.wav" becomes the hidden flag followed by the two positionals, while
            // "--plot gr.png" passes through so CLI11 gives gr.png to --plot.
            if (arguments[i] == "--plot" && ! (fileFollows && hasPngExtension (arguments[i + 1])))
                given.push_back (plotBesideFlag);
            else
                given.push_back (arguments[i]);
        }
        // CLI11 takes the arguments in reverse order when given a vector.
        std::vector<std::string> reversed (given.rbegin(), given.rend());
        // CLI11 signals help and version by throwing CallForHelp and CallForVersion, which derive
        // from ParseError, so the catch clauses below must keep that order.
        commandLine.app.parse (reversed);
        if (auto message = commandLine.checkFiles(); ! message.empty())
        {
            result.action = ParseResult::Action::reject;
            result.text = message;
            return result;
        }
        result.action = ParseResult::Action::render;
        result.options = commandLine.collect();
    }
    catch (const CLI::CallForHelp&)
    {
        result.action = ParseResult::Action::showHelp;
        // The help comes from the same app that was parsed, so it matches the accepted options.
        result.text = commandLine.app.help();
    }
    catch (const CLI::CallForVersion& e)
    {
        result.action = ParseResult::Action::showVersion;
        // what() holds the string given to set_version_flag.
        result.text = std::string (e.what()) + "\n";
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
    // A fresh CommandLine builds exactly the app that parseCommandLine uses, so the help text is
    // the same.
    return CommandLine().app.help();
}

std::string plotPathBeside (const std::string& outputPath)
{
    // replace_extension swaps or adds the extension: "mix.wav" gives "mix.png" and "mix" gives
    // "mix.png".
    return toText (toPath (outputPath).replace_extension (".png"));
}

const char* formatName (SampleFormat format) noexcept
{
    switch (format)
    {
        case SampleFormat::int24: return "s24";
        case SampleFormat::int16: return "s16";
        case SampleFormat::float64: return "f64";
        case SampleFormat::float32: break;
    }
    // float32 breaks out of the switch to reach this return, and so does any value outside the
    // four enumerators.
    return "f32";
}

} // namespace vedura::render
