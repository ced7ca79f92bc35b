/*
 * Renders an input audio file through the processor offline, block by block as a host would, and
 * writes the stereo output plus any requested meter CSV, saved state, JSON summary and plot.
 * `render` first checks every destination and the output container, opens the input and optional
 * side-chain, then, under one process-wide mutex, builds the processor, applies state, settings
 * and raw writes, sets the side-chain bus, works out the render length from input, latency and
 * tail, and prepares it. `runBlocks` then drives `BlockRunner` in float or double. Each block
 * applies the due events, feeds input and side-chain, and gathers statistics into the report while
 * loudness is measured on a background thread. Every destination is a PendingFile, and each is
 * committed only after all of them have been written.
 */
#include "Renderer.h"

#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "SavedState.h"

#include "AudioFile.h"
#include "PendingFile.h"
#include "Plot.h"
#include "Paths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include <unistd.h>

namespace vedura::render
{
namespace fs = std::filesystem;

namespace
{

// Makes the path absolute and lexically normal, which folds "." and ".." without touching the
// disk, so a file that does not exist yet still gets a full path. It then converts the path to
// UTF-8 for JUCE.
juce::File juceFile (const std::string& path)
{
    return juce::File (juce::String::fromUTF8 (toText (fs::absolute (toPath (path)).lexically_normal()).c_str()));
}

// First asks the file system whether both names reach the same existing file, which catches links.
// When that fails, for example because a destination does not exist yet, it compares weakly
// canonical absolute paths, so "out/../a.wav" and "a.wav" still match. Errors are collected in a
// code and never thrown.
bool samePath (const std::string& first, const std::string& second)
{
    const auto a = toPath (first), b = toPath (second);
    std::error_code error;
    if (fs::equivalent (a, b, error))
        return true;
    return fs::weakly_canonical (fs::absolute (a), error) == fs::weakly_canonical (fs::absolute (b), error);
}

/** Refuses destinations that are a source, repeat each other, or exist without --overwrite. */
void checkDestinations (const RenderOptions& options)
{
    // Pairs a path with the option name used in error messages; an empty path means the option was
    // not given.
    struct Named
    {
        const char* what;
        std::string path;
    };
    const std::vector<Named> sources { { "the input", options.inputPath },
                                       { "the side-chain file", options.sidechainPath },
                                       { "the state file", options.statePath } };
    const std::vector<Named> destinations { { "OUTPUT", options.outputPath },
                                            { "--save-state", options.saveStatePath },
                                            { "--json", options.jsonPath },
                                            { "--meters", options.metersPath },
                                            { "--plot", options.plotPath } };

    // Each destination is compared only with earlier ones, so each pair is checked once. With
    // OUTPUT and --json both "a.wav", the check at i = 2 matches j = 0 and reports "--json and
    // OUTPUT name the same file a.wav".
    for (size_t i = 0; i < destinations.size(); ++i)
    {
        const auto& destination = destinations[i];
        if (destination.path.empty())
            continue;
        for (const auto& source : sources)
            if (! source.path.empty() && samePath (destination.path, source.path))
                throw UsageError (std::string (destination.what) + " " + destination.path + " is " + source.what
                                  + "; it is never overwritten");
        for (size_t j = 0; j < i; ++j)
            if (! destinations[j].path.empty() && samePath (destination.path, destinations[j].path))
                throw UsageError (std::string (destination.what) + " and " + destinations[j].what + " name the same file "
                                  + destination.path);

        // File-system errors are swallowed, so a query that fails reads as "not a folder" or "does
        // not exist".
        std::error_code error;
        if (fs::is_directory (toPath (destination.path), error))
            throw UsageError (std::string (destination.what) + " " + destination.path + " is a folder");
        // symlink_status looks at the link itself, so a dangling symbolic link also counts as an
        // existing file.
        if (fs::exists (fs::symlink_status (toPath (destination.path), error)) && ! options.overwrite)
            throw UsageError (destination.path + " exists (use --overwrite to replace it)");
    }
}

void loadState (VEDURAAudioProcessor& processor, const std::string& path)
{
    juce::MemoryBlock block;
    if (! juceFile (path).loadFileAsData (block))
        throw RenderFailure ("--state " + path + ": cannot read it");
    // The processor's own reader decides, so a file it would ignore is refused here.
    if (! vedura::state::readStateBlock (block.getData(), block.getSize(), vedura::state::rootTag).has_value())
        throw RenderFailure ("--state " + path + " is not a saved VED-URA state");
    // Only reached once the same bytes parsed under the root tag, so the processor is never handed
    // a block its reader rejects.
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// A function-local static, so every render in the process shares one lock. It serialises
// construction, setup, state capture and deletion of processors.
std::mutex& processorLifecycle()
{
    static std::mutex lock;
    return lock;
}

// Deletes under the same lock, so a processor destroyed at the end of one render, or while an
// exception unwinds, never overlaps another render building or saving its own.
struct ProcessorDeleter
{
    void operator() (VEDURAAudioProcessor* processor) const
    {
        const std::scoped_lock lock (processorLifecycle());
        delete processor;
    }
};

/** Sets a parameter from its plain value through the host interface. */
void setPlain (VEDURAAudioProcessor& processor, const ParameterWrite& write)
{
    // Ids are expected to name existing parameters. convertTo0to1 maps the plain value into the
    // normalised range that setValueNotifyingHost takes, so the parameter, its listeners and its
    // atomic value all update.
    auto* parameter = processor.parameters.getParameter (write.id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (write.value));
}

/** Writes the raw value the processor reads, unclamped. A finite value also goes
    through the parameter first, so that the parameter (and a saved state) follow it. */
void writeRaw (VEDURAAudioProcessor& processor, const ParameterWrite& write)
{
    // A non-finite value skips the parameter, so the parameter keeps its previous value and only
    // the atomic the processor reads gets the new one.
    if (std::isfinite (write.value))
        setPlain (processor, write);
    // Stored after setPlain so that the raw value is the last one written. If a parameter's range
    // ends at 20 and the write asks for 30, the parameter shows 20 while the processor reads 30.
    processor.parameters.getRawParameterValue (write.id)->store (write.value);
}

/** "Name value unit" of every parameter but quality, as the host would show them. */
std::vector<std::string> settingsText (VEDURAAudioProcessor& processor)
{
    std::vector<std::string> texts;
    // Walks allIds in order and skips quality, because quality can change during the render and is
    // recorded block by block in report.qualities instead.
    for (const auto* id : vedura::parameters::allIds)
    {
        if (std::string (id) == vedura::ids::quality)
            continue;
        auto* parameter = processor.parameters.getParameter (id);
        // Names are limited to 64 characters, and the label is added only when it is non-empty, so
        // unitless parameters get no trailing space.
        auto text = parameter->getName (64) + " " + parameter->getCurrentValueAsText();
        if (parameter->getLabel().isNotEmpty())
            text += " " + parameter->getLabel();
        texts.push_back (text.toStdString());
    }
    return texts;
}

/** Checks that an event falls on a block of the render. */
void checkEventSample (std::int64_t sample, std::int64_t totalSamples, int blockSize, const char* option)
{
    // Events take effect at the first block starting at or after their sample, so an event past
    // the last block start would never fire. For 1000 samples in blocks of 256, blocks start at 0,
    // 256, 512 and 768: lastBlockStart is (999 / 256) * 256 = 768, so 768 passes and 769 is
    // refused. When the render is empty the bound is -1, which refuses even sample 0.
    const std::int64_t lastBlockStart = totalSamples > 0 ? ((totalSamples - 1) / blockSize) * blockSize : -1;
    if (sample > lastBlockStart)
        throw UsageError (std::string (option) + " " + std::to_string (sample) + ": no block starts at or after that sample (the render is "
                          + std::to_string (totalSamples) + " samples long in blocks of " + std::to_string (blockSize) + ")");
}

// Builds one CSV row in the column order of the header written in render, from the processor's
// atomic meters as they stand after the block.
std::string meterRow (std::int64_t blockIndex, std::int64_t start, const VEDURAAudioProcessor& processor)
{
    char row[160];
    std::snprintf (row, sizeof (row), "%lld,%lld,%.6g,%.6g,%.6g,%d\n", (long long) blockIndex, (long long) start,
                   (double) processor.gainReductionDb.load(), (double) processor.inputLevelDb.load(),
                   (double) processor.outputLevelDb.load(), processor.bypassActive.load() ? 1 : 0);
    return row;
}

/** A host's block buffer in one sample type: filled from the file's samples and
    processed in place, so the float or the double processBlock runs. */
template <typename Sample>
class BlockRunner
{
public:
    // The buffer is sized once for a full block and reused for every block.
    BlockRunner (int channels, int blockSize) : buffer (channels, blockSize) {}

    /** Fills the main inputs (and side-chain channels) and processes n samples. */
    void process (VEDURAAudioProcessor& processor, const juce::AudioBuffer<double>& input, int n, bool bypassed)
    {
        // Copies every channel of the buffer, so the input must have at least as many channels;
        // runBlocks builds both with the same count.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* destination = buffer.getWritePointer (c);
            const auto* source = input.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                destination[i] = static_cast<Sample> (source[i]);
        }

        // Wraps the first n samples of the same memory without copying. A short last block is
        // therefore passed as n samples, and processing in place leaves the result in buffer for
        // output().
        juce::AudioBuffer<Sample> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    /** Output channel c, sample i. */
    double output (int channel, int index) const noexcept { return static_cast<double> (buffer.getSample (channel, index)); }

private:
    juce::AudioBuffer<Sample> buffer;
    juce::MidiBuffer midi;
};

/** Reads `count` frames of a file into channels [first, first + file channels) of `buffer`. */
void readInto (AudioFileReader& file, std::vector<double>& interleaved, juce::AudioBuffer<double>& buffer, int first, int count)
{
    const int channels = file.channels();
    // The caller's scratch vector is resized on each call, so its allocation is reused across
    // blocks. Frame i of channel c sits at i * channels + c; for stereo, frame 3 of the right
    // channel is index 7.
    interleaved.resize ((size_t) (count * channels));
    file.read (interleaved.data(), count);
    for (int c = 0; c < channels; ++c)
    {
        auto* destination = buffer.getWritePointer (first + c);
        for (int i = 0; i < count; ++i)
            destination[i] = interleaved[(size_t) (i * channels + c)];
    }
}

/** The block loop, as a host runs it: the events due, the input and side-chain
    samples, the processor call, the meters and the output past the skipped latency. */
template <typename Sample>
void runBlocks (VEDURAAudioProcessor& processor, const RenderOptions& options, const RenderFeedback& feedback,
                AudioFileReader& input, AudioFileReader* sidechain, std::int64_t totalSamples, std::int64_t skippedSamples,
                AudioFileWriter& writer, BufferedText* meters, BackgroundMeasurement& measuring, RenderReport& report)
{
    const int blockSize = options.blockSize;
    const int sidechainChannels = report.sidechainChannels;
    // The main stereo pair plus the side-chain channels, matching the bus layout that render sets.
    const int channels = 2 + sidechainChannels;
    const std::int64_t inputLength = input.frames();
    const std::int64_t sidechainLength = sidechain != nullptr ? sidechain->frames() : 0;

    BlockRunner<Sample> runner (channels, blockSize);
    juce::AudioBuffer<double> incoming (channels, blockSize);
    // written holds one block of interleaved stereo output. stored holds the same samples
    // converted to the stored integer format for metering.
    std::vector<double> interleaved, written ((size_t) (2 * blockSize)), stored (written.size());

    // Each event has a done flag, so it fires once, in the first block starting at or after its
    // sample, and the lists need not be sorted. When several bypass changes fall due in the same
    // block, the last in list order wins.
    std::vector<bool> writesDone (options.timedWrites.size()), resetsDone (options.resets.size()),
        bypassDone (options.hostBypass.size());
    bool hostBypassed = false;
    double gainReductionSum = 0.0;
    const bool integerOutput = options.format == SampleFormat::int24 || options.format == SampleFormat::int16;
    const bool doubleOutput = options.format == SampleFormat::float64;
    const bool plotting = ! options.plotPath.empty();
    double pointStartSeconds = 0.0;

    auto* qualityParameter = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (vedura::ids::quality));
    // -1 matches no index, so the first block always records its quality. After that a mode is
    // appended only when it changes.
    int lastQuality = -1;

    std::int64_t blockIndex = 0;
    // Blocks start at multiples of blockSize; only the last can be short.
    for (std::int64_t start = 0; start < totalSamples; start += blockSize, ++blockIndex)
    {
        if (feedback.cancelRequested != nullptr && feedback.cancelRequested->load())
            throw RenderFailure ("interrupted; nothing was written");

        // For 1000 total samples in blocks of 256, the block at 768 gets n = 232.
        const int n = (int) std::min<std::int64_t> (blockSize, totalSamples - start);

        // Events due at this block: writes, then resets, then the bypass call.
        for (size_t i = 0; i < options.timedWrites.size(); ++i)
            if (! writesDone[i] && start >= options.timedWrites[i].sample)
            {
                writeRaw (processor, options.timedWrites[i].write);
                writesDone[i] = true;
            }
        for (size_t i = 0; i < options.resets.size(); ++i)
            if (! resetsDone[i] && start >= options.resets[i])
            {
                processor.reset();
                resetsDone[i] = true;
            }
        for (size_t i = 0; i < options.hostBypass.size(); ++i)
            if (! bypassDone[i] && start >= options.hostBypass[i].sample)
            {
                hostBypassed = options.hostBypass[i].bypassed;
                bypassDone[i] = true;
            }

        // Read after the events, so a timed write to quality is reported from the block it takes
        // effect in.
        const int quality = processor.getQualityIndex();
        if (quality != lastQuality)
        {
            report.qualities.push_back (qualityParameter->choices[quality].toStdString());
            lastQuality = quality;
        }

        // Input: the file's samples, silence past its end; mono feeds both sides.
        incoming.clear();
        // With a 1000-sample input, 64 samples of latency and no tail, the render is 1064 samples
        // long. The block at 768 has n = 256 but takes 232 file frames, leaving 24 of silence from
        // clear(). The block at 1024 has n = 40 and takes none.
        const int fromInput = (int) std::clamp<std::int64_t> (inputLength - start, 0, n);
        if (fromInput > 0)
        {
            readInto (input, interleaved, incoming, 0, fromInput);
            const int inputChannels = input.channels();
            // The loudness and level statistics see only the file's frames, never the silent
            // padding.
            measuring.add (*report.inputMeter, interleaved.data(), fromInput, inputChannels);
            for (int i = 0; i < fromInput; ++i)
            {
                const double* frame = interleaved.data() + (size_t) (i * inputChannels);
                for (int c = 0; c < inputChannels; ++c)
                    report.input.add (frame[c]);
                if (plotting)
                    report.inputLevels.add (frame, inputChannels);
            }
            // With a mono file readInto fills channel 0 only, and this copies it to channel 1.
            if (input.channels() == 1)
                incoming.copyFrom (1, 0, incoming, 0, 0, fromInput);
        }
        // The side-chain fills channels from 2 on; a shorter side-chain leaves silence, and a
        // longer one is cut off at the render's end.
        const int fromSidechain = (int) std::clamp<std::int64_t> (sidechainLength - start, 0, n);
        if (fromSidechain > 0)
            readInto (*sidechain, interleaved, incoming, 2, fromSidechain);

        runner.process (processor, incoming, n, hostBypassed);

        // The processor gives one reduction per block, so the sum is weighted by n to make the
        // mean a per-sample average.
        const float gainReduction = processor.gainReductionDb.load();
        report.maximumGainReductionDb = std::max (report.maximumGainReductionDb, (double) gainReduction);
        gainReductionSum += (double) gainReduction * n;
        if (meters != nullptr)
            meters->append (meterRow (blockIndex, start, processor));
        if (plotting)
        {
            // Small blocks are merged into points at least 10 ms apart (the most
            // reduction among them), so that a long render stays small.
            const double seconds = (double) (start + n) / report.sampleRate;
            auto& points = report.gainReduction;
            if (! points.empty() && seconds - pointStartSeconds < LevelTrack::windowSeconds)
            {
                points.back().seconds = seconds;
                points.back().db = std::max (points.back().db, gainReduction);
            }
            else
            {
                points.push_back ({ seconds, gainReduction });
                pointStartSeconds = seconds;
            }
        }

        // Output: everything after the skipped latency, as the file holds it
        // (narrowed to float unless the file holds doubles).
        const int first = (int) std::clamp<std::int64_t> (skippedSamples - start, 0, n);
        const int count = n - first;
        if (count > 0)
        {
            for (int i = 0; i < count; ++i)
            {
                double* const frame = &written[(size_t) (2 * i)];
                for (int c = 0; c < 2; ++c)
                {
                    const double raw = runner.output (c, first + i);
                    // Statistics and the clip count see the value the file stores, not the wider
                    // value the processor produced.
                    const double sample = doubleOutput ? raw : (double) static_cast<float> (raw);
                    frame[c] = sample;
                    report.output.add (sample);
                    // Only integer formats clip; each channel sample over full scale counts once.
                    if (integerOutput && std::abs (sample) > 1.0)
                        ++report.clippedSamples;
                }
                if (plotting)
                    report.outputLevels.add (frame, 2);
            }
            writer.write (written.data(), count);
            if (integerOutput)
            {
                // Measured as the file holds it.
                for (size_t i = 0; i < (size_t) (2 * count); ++i)
                    stored[i] = sampleAsStored (written[i], options.format);
                measuring.add (*report.outputMeter, stored.data(), count, 2);
            }
            else
            {
                measuring.add (*report.outputMeter, written.data(), count, 2);
            }
            report.outputSamples += count;
        }

        // Progress runs against totalSamples, latency padding and tail included.
        if (feedback.progress)
            feedback.progress (start + n, totalSamples, report.sampleRate);
    }

    // Averages over every processed sample, including the latency padding and the tail.
    report.meanGainReductionDb = totalSamples > 0 ? gainReductionSum / (double) totalSamples : 0.0;
}

} // namespace

RenderReport render (const RenderOptions& options, const RenderFeedback& feedback)
{
    checkDestinations (options);
    // The container is chosen from the output path and checked against the sample format before
    // any input is opened.
    const auto container = containerFor (options.outputPath, "OUTPUT");
    checkContainerHolds (container, options.format, "OUTPUT");

    AudioFileReader input (options.inputPath, "INPUT");
    std::unique_ptr<AudioFileReader> sidechain;
    if (! options.sidechainPath.empty())
    {
        sidechain = std::make_unique<AudioFileReader> (options.sidechainPath, "--sidechain");
        // The side-chain is read frame for frame beside the input without resampling, so the rates
        // must match exactly.
        if (sidechain->sampleRate() != input.sampleRate())
            throw RenderFailure ("--sidechain " + options.sidechainPath + " runs at " + std::to_string ((long) sidechain->sampleRate())
                                 + " Hz but the input at " + std::to_string ((long) input.sampleRate()) + " Hz");
    }

    RenderReport report;
    report.options = options;
    report.inputPath = options.inputPath;
    report.outputPath = options.outputPath;
    report.outputFormat = containerName (container);
    report.sampleRate = input.sampleRate();
    report.inputChannels = input.channels();
    report.sidechainChannels = sidechain != nullptr ? sidechain->channels() : 0;
    report.inputSamples = input.frames();
    // At 48 kHz and a 10 ms window that is 480 frames; the floor of 1 keeps very low rates
    // producing windows.
    const auto windowSamples = std::max<std::int64_t> (1, std::llround (report.sampleRate * LevelTrack::windowSeconds));
    report.inputLevels = LevelTrack (windowSamples);
    report.outputLevels = LevelTrack (windowSamples);
    report.inputMeter = std::make_shared<LoudnessMeter> (report.inputChannels, report.sampleRate);
    // The output is always stereo, so its meter has two channels whatever the input has.
    report.outputMeter = std::make_shared<LoudnessMeter> (2, report.sampleRate);

    // Set up the processor as a host does: state, parameters, buses, then prepare.
    // Renders of a batch run side by side; the framework's objects are built and
    // torn down one at a time.
    std::unique_ptr<VEDURAAudioProcessor, ProcessorDeleter> processor;
    const bool doublePrecision = options.precision == Precision::doublePrecision;
    const std::int64_t tailSamples = std::llround (options.tailSeconds * report.sampleRate);
    std::int64_t skippedSamples = 0, totalSamples = 0;
    {
        const std::scoped_lock lock (processorLifecycle());
        processor.reset (new VEDURAAudioProcessor());
        // State comes first, plain settings override it, and raw writes go last so they win over
        // both.
        if (! options.statePath.empty())
            loadState (*processor, options.statePath);
        for (const auto& setting : options.settings)
            setPlain (*processor, setting);
        for (const auto& write : options.rawWrites)
            writeRaw (*processor, write);
        // Captured before any timed write, so these are the settings the render starts from.
        report.settings = settingsText (*processor);

        if (sidechain != nullptr)
        {
            auto layout = processor->getBusesLayout();
            // Input bus 1 is the side-chain. A mono file asks for mono, and any other channel
            // count asks for stereo.
            layout.inputBuses.getReference (1) = report.sidechainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            if (! processor->setBusesLayout (layout))
                throw RenderFailure ("the processor refused a side-chain bus of " + std::to_string (report.sidechainChannels) + " channels");
        }

        report.latencySamples = processor->getLatencySamples();
        // With --keep-latency nothing is dropped. Otherwise, a 1000-sample input with 64 samples
        // of latency and a 0.5 s tail at 48 kHz runs 1000 + 64 + 24000 = 25064 samples and writes
        // 25000.
        skippedSamples = options.keepLatency ? 0 : report.latencySamples;
        const auto described = "INPUT " + options.inputPath;
        // Sums the lengths through checkedSampleSum, which names the input in any error it raises.
        totalSamples = checkedSampleSum (checkedSampleSum (report.inputSamples, skippedSamples, described), tailSamples, described);

        // Every event is checked against the final length before any block runs, so a bad time
        // fails before any output is written.
        for (const auto& write : options.timedWrites)
            checkEventSample (write.sample, totalSamples, options.blockSize, "--set-at");
        for (const auto sample : options.resets)
            checkEventSample (sample, totalSamples, options.blockSize, "--reset-at");
        for (const auto& change : options.hostBypass)
            checkEventSample (change.sample, totalSamples, options.blockSize, "--host-bypass-at");

        // Offline mode, precision and rate are set first, and prepareToPlay comes last, as a host
        // does.
        processor->setNonRealtime (true);
        processor->setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
        processor->setRateAndBufferSizeDetails (report.sampleRate, options.blockSize);
        processor->prepareToPlay (report.sampleRate, options.blockSize);
    }

    // Destinations: written under temporary names, renamed at the very end.
    PendingFile audioFile (toPath (options.outputPath));
    std::optional<PendingFile> metersFile, stateFile, jsonFile, plotFile;
    // The writer writes to the temporary file behind audioFile, always as two channels.
    AudioFileWriter writer (audioFile.fileDescriptor(), options.outputPath, container, options.format, report.sampleRate, 2);

    std::optional<BufferedText> meters;
    if (! options.metersPath.empty())
    {
        metersFile.emplace (toPath (options.metersPath));
        meters.emplace (*metersFile);
        // Header row in the column order meterRow writes.
        meters->append ("block,startSample,gainReductionDb,inputLevelDb,outputLevelDb,bypassActive\n");
    }

    // Loudness is measured on a thread beside the block loop; the render's time includes waiting for it.
    BackgroundMeasurement measuring;
    // Timing starts after setup and ends after the background measurement has finished.
    const auto started = std::chrono::steady_clock::now();
    // The template argument decides whether the float or the double processBlock runs.
    if (doublePrecision)
        runBlocks<double> (*processor, options, feedback, input, sidechain.get(), totalSamples, skippedSamples, writer,
                           meters ? &*meters : nullptr, measuring, report);
    else
        runBlocks<float> (*processor, options, feedback, input, sidechain.get(), totalSamples, skippedSamples, writer,
                          meters ? &*meters : nullptr, measuring, report);

    writer.close(); // completes the file's header
    // Waits for the background thread before the meters are finished and read.
    measuring.finish();
    report.elapsedSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    // Closes the last, partial window of each level track.
    report.inputLevels.finish();
    report.outputLevels.finish();
    report.inputMeter->finish();
    report.outputMeter->finish();
    report.inputLoudness = report.inputMeter->figures();
    report.outputLoudness = report.outputMeter->figures();

    if (meters)
        meters->flush();
    if (! options.saveStatePath.empty())
    {
        juce::MemoryBlock block;
        {
            const std::scoped_lock lock (processorLifecycle());
            // The state is read under the lifecycle lock, like the rest of the framework work.
            processor->getStateInformation (block);
        }
        stateFile.emplace (toPath (options.saveStatePath));
        stateFile->writeBytes (block.getData(), block.getSize());
    }
    if (! options.jsonPath.empty())
    {
        const auto text = summaryJson (report) + "\n";
        jsonFile.emplace (toPath (options.jsonPath));
        jsonFile->writeBytes (text.data(), text.size());
    }
    if (! options.plotPath.empty())
    {
        // Drawn from the completed report, so every figure it uses is already final.
        const auto png = plotPng (report);
        plotFile.emplace (toPath (options.plotPath));
        plotFile->writeBytes (png.data(), png.size());
    }

    if (report.clippedSamples > 0 && feedback.warning)
        feedback.warning (std::to_string (report.clippedSamples) + " samples clipped in the " + formatName (options.format)
                          + " output (f32 keeps them)");

    // Reached only when everything above succeeded. An exception anywhere earlier leaves every
    // PendingFile uncommitted. The audio is committed first, then the side files in a fixed order.
    audioFile.commit (options.overwrite);
    for (auto* file : { &metersFile, &stateFile, &jsonFile, &plotFile })
        if (file->has_value())
            (*file)->commit (options.overwrite);

    return report;
}

} // namespace vedura::render
