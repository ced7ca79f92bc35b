// The tool's command line: what it accepts, what it refuses, and how it says so.
#include "RenderFixture.h"
#include "RenderOptions.h"

#include <cmath>

using namespace vedura::render;

namespace
{
// Replaces each argument written whole as {name} with pathOf (name) and keeps the rest, so
// {in.wav} becomes the file in the test folder while --plot={gr.png} passes unchanged, braces and
// all; an argument needs more than the two braces, so {} and an empty string stay as they are.
std::vector<std::string> substituted (const std::vector<std::string>& arguments, const std::function<std::string (const std::string&)>& pathOf)
{
    std::vector<std::string> result;
    for (const auto& argument : arguments)
        result.push_back (argument.size() > 2 && argument.front() == '{' && argument.back() == '}'
                              ? pathOf (argument.substr (1, argument.size() - 2))
                              : argument);
    return result;
}
} // namespace

class CommandLineTest : public RenderFixture
{
protected:
    // Writes the files the cases refer to: in.wav of 2400 frames, exists.wav as an output already
    // there, three.wav with three channels, one file at 44100 Hz, and, through libsndfile as float
    // WAV, one file below 8000 Hz and one above 768000 Hz, the limits the tool accepts.
    void SetUp() override
    {
        // The base set-up runs first, since the files below are written into its folder.
        RenderFixture::SetUp();
        writeAudio ("in.wav", impulseAt (2400, 100));
        writeAudio ("exists.wav", impulseAt (10, 1));
        writeAudio ("three.wav", impulseAt (100, 1, 3));
        auto slow = impulseAt (100, 1);
        slow.sampleRate = 44100.0;
        writeAudio ("rate44.wav", slow);
        for (const auto& [name, rate] : { std::pair { "rate4k.wav", 4000.0 }, std::pair { "rate1M.wav", 1000000.0 } })
        {
            auto audio = impulseAt (100, 1);
            audio.sampleRate = rate;
            writeWithLibsndfile (name, audio, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        }
        // A .wav name over plain text, then two state files that are not a saved state: a lone XML
        // element, and hang.state, 21 bytes given with their length.
        folder.getChildFile ("text.wav").replaceWithText ("not audio at all");
        folder.getChildFile ("garbage.state").replaceWithText ("<VEDURA_STATE/>");
        // The framework's XML reader never returned from this one.
        folder.getChildFile ("hang.state").replaceWithData ("\x56\x43\x32\x21\x0c\x00\x00\x00<A><?\xc3?></A>", 21);
    }
};

// Every case expects its exit status, a message containing the given text, one prefixed line on
// standard error, nothing on standard output, and no out.wav, batch folder or out.png afterwards.
TEST_F (CommandLineTest, EachBadArgumentGetsItsOwnOneLineMessage)
{
    struct Case
    {
        std::vector<std::string> arguments; // {name} is a file in the test folder
        int exitCode;
        // Only part of the message; the case passes as long as this text appears anywhere in the
        // line.
        std::string message;
    };
    // Status 2 marks usage errors, 1 failures while running. The --set-at 2561 case traces the
    // block rule: a render of 2648 samples in blocks of 512 has blocks starting at 0, 512, 1024,
    // 1536, 2048 and 2560, so 2561 lies after the last start and is refused.
    const Case cases[] = {
        // Usage: the command line itself.
        { {}, 2, "INPUT is required" },
        { { "{in.wav}" }, 2, "OUTPUT is required" },
        { { "{missing.wav}", "{out.wav}" }, 2, "INPUT: no such file: " },
        { { "{in.wav}", "{out.wav}", "--threshold", "13" }, 2, "--threshold: 13 is out of range (-40 to 12 dBFS)" },
        { { "{in.wav}", "{out.wav}", "--threshold", "loud" }, 2, "--threshold: 'loud' is not a number (-40 to 12 dBFS)" },
        { { "{in.wav}", "{out.wav}", "--threshold", "nan" }, 2, "--threshold: 'nan' is not a number" },
        { { "{in.wav}", "{out.wav}", "--ratio", "3" }, 2, "--ratio: '3' is not one of 2, 4, 10 (:1)" },
        { { "{in.wav}", "{out.wav}", "--attack", "5" }, 2, "--attack: '5' is not one of 0.1, 0.3, 1, 3, 10, 30 (ms)" },
        { { "{in.wav}", "{out.wav}", "--release", "2" }, 2, "--release: '2' is not one of 0.1, 0.3, 0.6, 1.2 (s)" },
        { { "{in.wav}", "{out.wav}", "--makeup", "24.5" }, 2, "--makeup: 24.5 is out of range (0 to 24 dB)" },
        { { "{in.wav}", "{out.wav}", "--mix", "101" }, 2, "--mix: 101 is out of range (0 to 100 %)" },
        { { "{in.wav}", "{out.wav}", "--sc-hpf", "45" }, 2, "--sc-hpf: '45' is not one of off, 30, 60, 90, 120, 180 (Hz)" },
        { { "{in.wav}", "{out.wav}", "--quality", "ultra" }, 2, "--quality: 'ultra' is not one of studio, master, render" },
        { { "{in.wav}", "{out.wav}", "--set", "gain=1" }, 2, "--set: unknown parameter 'gain' (IDs: threshold, ratio, attack, release, autoRelease, makeup, bypass, mix, scHpf, quality, noise, externalSc)" },
        { { "{in.wav}", "{out.wav}", "--set", "threshold" }, 2, "--set: 'threshold' is not ID=VALUE" },
        { { "{in.wav}", "{out.wav}", "--set", "threshold=x" }, 2, "--set: 'x' is not a number" },
        { { "{in.wav}", "{out.wav}", "--set-at", "96000" }, 2, "--set-at: '96000' is not SAMPLE:ID=VALUE" },
        { { "{in.wav}", "{out.wav}", "--set-at", "1.5:ratio=1" }, 2, "--set-at: '1.5' is not a sample index (a whole number from 0)" },
        { { "{in.wav}", "{out.wav}", "--reset-at", "soon" }, 2, "--reset-at: 'soon' is not a sample index" },
        { { "{in.wav}", "{out.wav}", "--host-bypass-at", "0:on" }, 2, "--host-bypass-at: 'on' is not 0 or 1" },
        { { "{in.wav}", "{out.wav}", "--block", "0" }, 2, "--block: '0' is not a block size (1 to 65536 samples)" },
        { { "{in.wav}", "{out.wav}", "--tail", "-1" }, 2, "--tail: -1 is out of range (0 to 3600 s)" },
        { { "{in.wav}", "{out.wav}", "--precision", "half" }, 2, "--precision: 'half' is not one of double, float" },
        { { "{in.wav}", "{out.wav}", "--format", "s8" }, 2, "--format: 's8' is not one of f32, f64, s24, s16" },
        { { "{in.wav}", "{out.wav}", "{other.wav}" }, 2, "other.wav': more than two files given" },
        { { "{in.wav}", "{out.wav}", "--plot", "gr.jpg" }, 2, "'gr.jpg': more than two files given; render one as INPUT OUTPUT, or several with -o OUTDIR INPUT..." },
        { { "{in.wav}", "{out.wav}", "--plot=gr.jpg" }, 2, "--plot: 'gr.jpg' is not a .png file name" },
        { { "-o", "{batch}", "{in.wav}", "--plot={gr.png}" }, 2, "--plot: with -o each picture goes beside its output as NAME.png" },
        { { "-o", "{batch}", "{in.wav}", "--meters", "{m.csv}" }, 2, "--meters: writes one file for a single render; not available with -o" },
        { { "-o", "{batch}", "{in.wav}", "--save-state", "{s.state}" }, 2, "--save-state: writes one file for a single render" },
        { { "-o", "{exists.wav}", "{in.wav}" }, 2, "is not a folder" },
        { { "-o", "{batch}" }, 2, "INPUT is required" },
        { { "-o", "{batch}", "{in.wav}", "{missing.wav}" }, 2, "INPUT: no such file: " },
        { { "-o", "{batch}", "{in.wav}", "--jobs", "0" }, 2, "--jobs: '0' is not a number of jobs (1 to 256)" },
        { { "{in.wav}", "{out.wav}", "--sidechain", "{missing.wav}" }, 2, "--sidechain: no such file: " },
        { { "{in.wav}", "{out.wav}", "--progress", "--quiet" }, 2, "--progress excludes --quiet" },
        { { "{in.wav}", "{out.wav}", "--loud" }, 2, "The following argument was not expected: --loud" },
        // Usage: what the files make impossible.
        { { "{in.wav}", "{in.wav}", "--overwrite" }, 2, "is the input; it is never overwritten" },
        { { "{in.wav}", "{exists.wav}" }, 2, "exists.wav exists (use --overwrite to replace it)" },
        { { "{in.wav}", "{out.wav}", "--json", "{exists.wav}" }, 2, "exists.wav exists (use --overwrite to replace it)" },
        { { "{in.wav}", "{out.wav}", "--save-state", "{out.wav}" }, 2, "--save-state and OUTPUT name the same file" },
        { { "{in.wav}", "{out.mp3}" }, 2, "unknown file type '.mp3' (use .wav, .aif, .aiff, .flac, .w64, .rf64 or .caf)" },
        { { "{in.wav}", "{out.flac}" }, 2, "--format f32: FLAC holds integer samples only (use --format s24 or s16, or a .wav output)" },
        { { "{in.wav}", "{out.flac}", "--format", "f64" }, 2, "--format f64: FLAC holds integer samples only" },
        { { "{in.wav}", "{out.wav}", "--plot", "{m.png}", "--meters", "{m.png}" }, 2, "--plot and --meters name the same file" },
        { { "{in.wav}", "{out.wav}", "--set-at", "2561:ratio=0" }, 2, "--set-at 2561: no block starts at or after that sample (the render is 2648 samples long in blocks of 512)" },
        { { "{in.wav}", "{out.wav}", "--keep-latency", "--reset-at", "2049" }, 2, "--reset-at 2049: no block starts at or after that sample" },
        // Failures while running.
        { { "{text.wav}", "{out.wav}" }, 1, "text.wav: cannot read it as audio (" },
        { { "{rate4k.wav}", "{out.wav}" }, 1, "rate4k.wav runs at 4000 Hz; the sample rate must be 8000 Hz to 768000 Hz" },
        { { "{rate1M.wav}", "{out.wav}" }, 1, "rate1M.wav runs at 1000000 Hz; the sample rate must be 8000 Hz to 768000 Hz" },
        { { "{in.wav}", "{out.wav}", "--sidechain", "{rate1M.wav}" }, 1, "--sidechain " },
        { { "{three.wav}", "{out.wav}" }, 1, "has 3 channels; only mono and stereo are supported" },
        { { "{in.wav}", "{out.wav}", "--sidechain", "{rate44.wav}" }, 1, "runs at 44100 Hz but the input at 48000 Hz" },
        { { "{in.wav}", "{out.wav}", "--sidechain", "{three.wav}" }, 1, "has 3 channels" },
        { { "{in.wav}", "{out.wav}", "--state", "{in.wav}" }, 1, "is not a saved VED-URA state" },
        { { "{in.wav}", "{out.wav}", "--state", "{garbage.state}" }, 1, "is not a saved VED-URA state" },
        { { "{in.wav}", "{out.wav}", "--state", "{hang.state}" }, 1, "is not a saved VED-URA state" },
        { { "{in.wav}", "{nofolder/out.wav}" }, 1, "cannot write " },
    };

    for (const auto& c : cases)
    {
        // Cases name files as {name}, turned into full paths here, while the trace shows the case
        // as written.
        const auto arguments = substituted (c.arguments, [this] (const std::string& name) { return path (name); });
        std::string shown;
        for (const auto& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE (shown);

        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        // rfind from position 0 matches only at the very beginning, so this checks the prefix.
        EXPECT_EQ (result.err.rfind ("vedura-render: ", 0), 0u) << result.err;
        EXPECT_EQ (lineCount (result.err), 1u) << result.err;
        EXPECT_TRUE (result.out.empty()) << result.out;
        // Nothing is written even by the cases that fail while running.
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        EXPECT_FALSE (folder.getChildFile ("batch").exists());
        EXPECT_FALSE (folder.getChildFile ("out.png").exists());
    }
}

// Each musical option becomes one setting with the parameter's plain value. Numbers in a range
// pass as given, choices become their position in the list (ratio 2, 4, 10 gives 10 as 2; attack
// 30 ms gives 5), and flags become 1.
TEST_F (CommandLineTest, MusicalValuesBecomePlainParameterValues)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string id;
        float value;
    };
    // Case and spelling of a choice do not matter: OFF and Render are accepted, and 0.30 matches
    // 0.3 as a number.
    const Case cases[] = {
        { { "--threshold", "-18.5" }, "threshold", -18.5f },
        { { "--threshold", "12" }, "threshold", 12.0f },
        { { "--ratio", "2" }, "ratio", 0.0f },
        { { "--ratio", "10" }, "ratio", 2.0f },
        { { "--attack", "0.1" }, "attack", 0.0f },
        { { "--attack", "0.30" }, "attack", 1.0f },
        { { "--attack", "30" }, "attack", 5.0f },
        { { "--release", "1.2" }, "release", 3.0f },
        { { "--auto-release" }, "autoRelease", 1.0f },
        { { "--makeup", "0" }, "makeup", 0.0f },
        { { "--mix", "42.5" }, "mix", 42.5f },
        { { "--sc-hpf", "OFF" }, "scHpf", 0.0f },
        { { "--sc-hpf", "180" }, "scHpf", 5.0f },
        { { "--quality", "studio" }, "quality", 0.0f },
        { { "--quality", "Render" }, "quality", 2.0f },
        { { "--noise" }, "noise", 1.0f },
        { { "--bypass" }, "bypass", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.front());
        auto arguments = c.arguments;
        arguments.insert (arguments.begin(), { path ("in.wav"), path ("out.wav") });
        // parseCommandLine alone, without running the tool, so only the parsed options are
        // checked.
        const auto parsed = parseCommandLine (arguments);
        ASSERT_EQ (parsed.action, ParseResult::Action::render) << parsed.text;
        ASSERT_EQ (parsed.options.settings.size(), 1u);
        EXPECT_EQ (parsed.options.settings[0].id, c.id);
        EXPECT_EQ (parsed.options.settings[0].value, c.value);
    }
}

// --set values are kept as parsed, whether out of range, NaN or infinite. Timed writes keep the
// order given rather than being sorted by sample, so 96000 stays before 0. This parse accepts
// 96000 even though in.wav holds 2400 frames.
TEST_F (CommandLineTest, RawWritesKeepTheirOrderAndReachTheProcessorUnclamped)
{
    const auto parsed = parseCommandLine ({ path ("in.wav"), path ("out.wav"), "--set", "threshold=1e3", "--set", "mix=nan",
                                            "--set", "ratio=-inf", "--set-at", "96000:quality=0", "--set-at", "0:bypass=0.7",
                                            "--reset-at", "4800", "--host-bypass-at", "512:1", "--host-bypass-at", "1024:0" });
    // A failed parse leaves its message in text, shown when the assertion fails.
    ASSERT_EQ (parsed.action, ParseResult::Action::render) << parsed.text;
    const auto& o = parsed.options;

    ASSERT_EQ (o.rawWrites.size(), 3u);
    EXPECT_EQ (o.rawWrites[0].id, "threshold");
    EXPECT_EQ (o.rawWrites[0].value, 1000.0f);
    EXPECT_EQ (o.rawWrites[1].id, "mix");
    EXPECT_TRUE (std::isnan (o.rawWrites[1].value));
    EXPECT_EQ (o.rawWrites[2].value, -INFINITY);

    ASSERT_EQ (o.timedWrites.size(), 2u);
    EXPECT_EQ (o.timedWrites[0].sample, 96000);
    EXPECT_EQ (o.timedWrites[0].write.id, "quality");
    EXPECT_EQ (o.timedWrites[1].sample, 0);
    EXPECT_EQ (o.timedWrites[1].write.value, 0.7f);

    ASSERT_EQ (o.resets.size(), 1u);
    EXPECT_EQ (o.resets[0], 4800);
    ASSERT_EQ (o.hostBypass.size(), 2u);
    // 512:1 is read as bypassed, 1024:0 as not.
    EXPECT_TRUE (o.hostBypass[0].bypassed);
    EXPECT_EQ (o.hostBypass[1].sample, 1024);
    EXPECT_FALSE (o.hostBypass[1].bypassed);
}

TEST_F (CommandLineTest, DefaultsAreAHostsUsualSetup)
{
    const auto parsed = parseCommandLine ({ path ("in.wav"), path ("out.wav") });
    ASSERT_EQ (parsed.action, ParseResult::Action::render) << parsed.text;
    const auto& o = parsed.options;
    EXPECT_TRUE (o.settings.empty());
    // The 512-sample default is the block size that the --set-at message in the first test names.
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_EQ (o.precision, Precision::doublePrecision);
    EXPECT_EQ (o.format, SampleFormat::float32);
    EXPECT_FALSE (o.keepLatency);
    EXPECT_FALSE (o.overwrite);
    EXPECT_EQ (o.tailSeconds, 0.0);
}

// Each option that takes a value must carry an example on its line. From the option's first
// occurrence followed by a space up to the end of the line holding the next e.g., the text must
// contain e.g. and the option; flags need only appear.
TEST_F (CommandLineTest, HelpShowsEveryOptionWithAnExample)
{
    const auto result = run ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.err.empty());

    for (const char* option : { "--threshold", "--ratio", "--attack", "--release", "--makeup", "--mix", "--sc-hpf", "--quality",
                                "--set", "--set-at", "--reset-at", "--host-bypass-at", "--block", "--sidechain", "--state",
                                "--save-state", "--tail", "--precision", "--format", "--json", "--meters" })
    {
        const auto at = result.out.find (std::string (option) + " ");
        ASSERT_NE (at, std::string::npos) << option;
        // If no e.g. follows, both finds give npos and substr takes the rest of the text, so the
        // check fails unless the example is there.
        const auto lineEnd = result.out.find ("\n", result.out.find ("e.g.", at));
        EXPECT_NE (result.out.substr (at, lineEnd - at).find (std::string ("e.g. ") + option), std::string::npos) << option;
    }
    for (const char* flag : { "--auto-release", "--noise", "--bypass", "--keep-latency", "--overwrite", "--progress", "--quiet" })
        EXPECT_NE (result.out.find (flag), std::string::npos) << flag;
    // Besides the options, the help names the input and output formats, the float output, the
    // sample-rate range and examples of the batch options.
    for (const char* text : { "padded with silence", "WAV", "AIFF", "FLAC", "W64", "RF64", "CAF", "Ogg Vorbis", "Opus", "MPEG",
                              "64-bit float", "8000 to 768000 Hz",
                              "e.g. -o mastered", "e.g. --jobs 2", "e.g. --plot gr.png" })
        EXPECT_NE (result.out.find (text), std::string::npos) << text;
}

// --version prints exactly the program name, a space, the version string and a newline; --help
// starts with a one-line description and carries both usage forms and a --version line.
TEST_F (CommandLineTest, HelpAndVersionSuitAManualPageGenerator)
{
    // help2man reads the version line and the usage and option lines of --help.
    const auto version = run ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.out, std::string ("vedura-render ") + JucePlugin_VersionString + "\n");

    const auto help = run ({ "--help" });
    EXPECT_EQ (help.out.rfind ("vedura-render renders audio files", 0), 0u) << help.out;
    EXPECT_NE (help.out.find ("\nUsage: vedura-render [OPTIONS] INPUT OUTPUT\n  or:  vedura-render [OPTIONS] -o OUTDIR INPUT...\n"),
               std::string::npos);
    EXPECT_NE (help.out.find ("\n  --version "), std::string::npos);
}

// Tells a single render from a batch and finds where the picture goes. --plot with no value,
// wherever it stands, puts NAME.png beside the output; a named picture, uppercase extension
// included, is used as given; and --output-dir acts as -o and may follow the input.
TEST_F (CommandLineTest, TheTwoFormsAndThePlotNames)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> inputs; // batch inputs; empty for a single render
        std::string plotPath;            // for a single render
        bool plotBesideOutput;
    };
    const Case cases[] = {
        { { "{in.wav}", "{out.wav}" }, {}, "", false },
        { { "{in.wav}", "{out.wav}", "--plot" }, {}, "{out.png}", true },
        { { "--plot", "{in.wav}", "{out.wav}" }, {}, "{out.png}", true },
        { { "{in.wav}", "{out.wav}", "--plot", "{gr.PNG}" }, {}, "{gr.PNG}", false },
        { { "{in.wav}", "{out.wav}", "--plot=gr.png" }, {}, "gr.png", false },
        { { "-o", "{batch}", "{in.wav}", "{exists.wav}" }, { "{in.wav}", "{exists.wav}" }, "", false },
        { { "-o", "{batch}", "--plot", "{in.wav}", "{exists.wav}" }, { "{in.wav}", "{exists.wav}" }, "", true },
        { { "{in.wav}", "--output-dir", "{batch}", "--plot" }, { "{in.wav}" }, "", true },
    };
    // --plot=gr.png keeps gr.png unchanged, because only an argument that is {name} as a whole is
    // replaced.
    const auto pathOf = [this] (const std::string& name) { return path (name); };
    for (const auto& c : cases)
    {
        std::string shown;
        for (const auto& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE (shown);
        const auto parsed = parseCommandLine (substituted (c.arguments, pathOf));
        ASSERT_EQ (parsed.action, ParseResult::Action::render) << parsed.text;
        // For a single render the expected batch inputs are empty, and substituting an empty list
        // gives an empty one.
        EXPECT_EQ (parsed.options.batchInputs, substituted (c.inputs, pathOf));
        EXPECT_EQ (parsed.options.isBatch(), ! c.inputs.empty());
        // Only a single render has a plotPath to check; an empty expected name stays empty through
        // substituted.
        if (c.inputs.empty())
            EXPECT_EQ (parsed.options.plotPath, substituted ({ c.plotPath }, pathOf)[0]);
        EXPECT_EQ (parsed.options.plotBesideOutput, c.plotBesideOutput);
    }
}
