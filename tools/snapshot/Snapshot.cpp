// vedura-snapshot: paints the plug-in's editor for a given processor state and
// meter display into a PNG, with JUCE's software renderer, without a window
// or an audio device.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SavedState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Paints the editor into a PNG: parseArguments turns argv into Options, raising UsageError for
// help (empty message) and for every bad argument, then main initialises JUCE, builds the
// processor, restores a saved state, applies each --set in order, sizes the editor with frozen
// meters, takes a snapshot and writes it. A bad command line or an unknown or out-of-range --set
// exits 2, an unreadable state or unwritable output exits 1, and help or success exits 0.
constexpr int usageError = 2;
constexpr int runError = 1;

const char* const usageText =
    R"(usage: vedura-snapshot [options] OUTPUT.png

Paints the VED-URA editor into OUTPUT.png with JUCE's software renderer, without
a window or an audio device. An existing OUTPUT.png is overwritten.

  --width N          window width in pixels, 960 to 1920 (default 1280);
                     the height is N * 1080 / 2560, rounded down
  --state FILE       restore a saved state (the bytes of getStateInformation)
  --set ID=VALUE     set parameter ID to a plain value (repeatable; applied
                     after --state): dB, ms or % as the parameter shows it,
                     an item index for choices, 0 or 1 for switches
  --gr DB            needle position in dB of gain reduction (default 0)
  --in DB            IN level in dBFS (default -100, no signal)
  --in-peak DB       IN held peak in dBFS (default: the IN level)
  --out DB           OUT level in dBFS (default -100)
  --out-peak DB      OUT held peak in dBFS (default: the OUT level)
  -h, --help         show this text

Exit status: 0 written, 1 a file could not be read or written, 2 bad usage.
)";

struct Options
{
    int width = 1280;
    juce::String statePath;
    std::vector<std::pair<juce::String, double>> settings;
    float grDb = 0.0f;
    float inDb = -100.0f;
    // Unset means the peak equals the level, resolved with value_or when the meters are set.
    std::optional<float> inPeakDb;
    float outDb = -100.0f;
    std::optional<float> outPeakDb;
    juce::String outputPath;
};

// An empty message means help was asked for, not an error.
struct UsageError
{
    std::string message;
};

// The whole text must be a finite number: "12dB" stops strtod at "d" and is refused, as are "inf"
// and "nan"; empty text is refused before strtod.
std::optional<double> parseNumber (const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    if (end != text.c_str() + text.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

Options parseArguments (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        // Any argument of two or more characters starting with "-" is an option, so a lone "-" is
        // taken as the output path.
        if (arg.size() > 1 && arg[0] == '-' && arg != "-h" && arg != "--help")
        {
            static const std::string valued[] = { "--width", "--state", "--set", "--gr",
                                                  "--in", "--in-peak", "--out", "--out-peak" };
            if (std::find (std::begin (valued), std::end (valued), arg) == std::end (valued))
                throw UsageError { arg + ": unknown option (see --help)" };
            // Every option takes the next argument as its value even if it starts with "-", so
            // "--in -6" sets the IN level to -6.
            if (i + 1 >= argc)
                throw UsageError { arg + ": missing value" };
            const std::string value = argv[++i];

            // Both bounds are inclusive; the error names the range through juce::String
            // formatting.
            auto number = [&] (double low, double high) {
                const auto parsed = parseNumber (value);
                if (! parsed || *parsed < low || *parsed > high)
                    throw UsageError { arg + " " + value + ": expected a number from " + juce::String (low).toStdString()
                                       + " to " + juce::String (high).toStdString() };
                return *parsed;
            };

            // Only --out-peak is left in the valued list, so the final else handles it.
            if (arg == "--width")
            {
                const double w = number (960, 1920);
                // 1280.5 passes the range check but is refused here.
                if (w != std::floor (w))
                    throw UsageError { arg + " " + value + ": expected a whole number of pixels" };
                options.width = (int) w;
            }
            else if (arg == "--state")
                options.statePath = juce::String (value);
            else if (arg == "--set")
            {
                // Splits at the first "=": "threshold=-12" gives the ID "threshold" and -12; a
                // missing "=", an empty ID or a value that is not a number is refused.
                const auto eq = value.find ('=');
                const auto parsed = eq == std::string::npos ? std::nullopt : parseNumber (value.substr (eq + 1));
                if (eq == 0 || ! parsed)
                    throw UsageError { arg + " " + value + ": expected ID=VALUE with a numeric VALUE" };
                options.settings.emplace_back (juce::String (value.substr (0, eq)), *parsed);
            }
            else if (arg == "--gr")
                options.grDb = (float) number (0, 20);
            else if (arg == "--in")
                options.inDb = (float) number (-100, 24);
            else if (arg == "--in-peak")
                options.inPeakDb = (float) number (-100, 24);
            else if (arg == "--out")
                options.outDb = (float) number (-100, 24);
            else
                options.outPeakDb = (float) number (-100, 24);
        }
        else if (arg == "-h" || arg == "--help")
            throw UsageError {};
        else if (options.outputPath.isNotEmpty())
            throw UsageError { arg + ": only one output file may be given" };
        else
            options.outputPath = juce::String (arg);
    }

    if (options.outputPath.isEmpty())
        throw UsageError { "OUTPUT.png: missing (see --help)" };

    return options;
}

/** Restores a saved state file; returns an error text, or an empty string. */
juce::String restoreState (VEDURAAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return "--state " + file.getFullPathName() + ": cannot be read";

    // The processor's own reader decides, so a file it would ignore is refused here
    // and the bytes never reach the framework's XML reader.
    if (! vedura::state::readStateBlock (bytes.getData(), bytes.getSize(), vedura::state::rootTag).has_value())
        return "--state " + file.getFullPathName() + ": not a VED-URA saved state";

    // Reached only for bytes the processor's own reader accepted.
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    return {};
}

/** Sets one parameter from its plain value; returns an error text, or an empty string. */
juce::String applySetting (VEDURAAudioProcessor& processor, const juce::String& id, double plain)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        return "--set " + id + ": no such parameter";

    const auto& range = parameter->getNormalisableRange();
    // The check is in plain units against the parameter's range, ends included, before mapping to
    // 0 to 1 for the host-notifying set.
    if (plain < range.start || plain > range.end)
        return "--set " + id + "=" + juce::String (plain) + ": outside " + juce::String (range.start) + " to "
               + juce::String (range.end);

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) plain));
    return {};
}

// Returns the status so callers can write "return fail (...)".
int fail (int status, const juce::String& message)
{
    std::fprintf (stderr, "vedura-snapshot: %s\n", message.toRawUTF8());
    return status;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    try
    {
        // Arguments are parsed before JUCE starts, so help and usage errors need no JUCE
        // initialisation.
        options = parseArguments (argc, argv);
    }
    catch (const UsageError& error)
    {
        if (error.message.empty())
        {
            std::fputs (usageText, stdout);
            return 0;
        }
        return fail (usageError, error.message);
    }

    // The processor's parameter tree needs JUCE's message manager, which this initialiser
    // provides.
    juce::ScopedJuceInitialiser_GUI juce;
    VEDURAAudioProcessor processor;

    // Relative paths resolve against the working directory; the state is restored before the
    // settings so each --set overrides it.
    if (options.statePath.isNotEmpty())
        if (const auto error = restoreState (processor, juce::File::getCurrentWorkingDirectory().getChildFile (options.statePath));
            error.isNotEmpty())
            return fail (runError, error);

    // Settings apply in command-line order, so a later --set of the same ID wins; a failure here
    // is a usage error.
    for (const auto& [id, value] : options.settings)
        if (const auto error = applySetting (processor, id, value); error.isNotEmpty())
            return fail (usageError, error);

    // The editor lives only in the inner scope; the image outlives it.
    juce::Image image;
    {
        VEDURAAudioProcessorEditor editor (processor);
        editor.stopTimer(); // nothing may move the meters between here and the paint
        // Height is width * 1080 / 2560 rounded down: 960 gives 405, 1280 gives 540, 1920 gives
        // 810.
        editor.setSize (options.width, options.width * 1080 / 2560);
        editor.setMeterDisplayForTesting (options.grDb, options.inDb, options.inPeakDb.value_or (options.inDb),
                                          options.outDb, options.outPeakDb.value_or (options.outDb));
        image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (options.outputPath);
    // juce::FileOutputStream opens an existing file at its end, so the old file is deleted for the
    // new PNG to replace it rather than be appended to.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    // Either a stream that did not open or a failed encoding exits with runError.
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return fail (runError, output.getFullPathName() + ": cannot be written");

    return 0;
}
