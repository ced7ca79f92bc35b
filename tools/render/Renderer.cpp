#include "Renderer.h"

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "SavedState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <unistd.h>

namespace vedura::render
{
namespace fs = std::filesystem;

void LevelStatistics::add (double sample) noexcept
{
    peak = std::max (peak, std::abs (sample));
    sumOfSquares += sample * sample;
    ++count;
}

double LevelStatistics::peakDb() const noexcept
{
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
}

double LevelStatistics::rmsDb() const noexcept
{
    return sumOfSquares > 0.0 && count > 0 ? 10.0 * std::log10 (sumOfSquares / (double) count) : -HUGE_VAL;
}

namespace
{
constexpr const char* stateTag = "VEDURA_STATE";

juce::File juceFile (const fs::path& path)
{
    return juce::File (fs::absolute (path).lexically_normal().string());
}

/** A file written beside its destination under a hidden temporary name and moved
    into place by commit(); if it is never committed, the destructor removes it. */
class PendingFile
{
public:
    explicit PendingFile (fs::path destination)
        : target (std::move (destination)), temporary (temporaryNameFor (target))
    {
    }

    ~PendingFile()
    {
        std::error_code ignored;
        if (! committed)
            fs::remove (temporary, ignored);
    }

    const fs::path& path() const noexcept { return temporary; }
    const fs::path& destination() const noexcept { return target; }

    void commit (bool replaceExisting)
    {
        std::error_code error;
        if (replaceExisting)
        {
            fs::rename (temporary, target, error);
        }
        else
        {
            // A hard link fails when the destination has appeared in the meantime,
            // so a file is never replaced without --overwrite.
            fs::create_hard_link (temporary, target, error);
            if (error == std::errc::file_exists)
                throw UsageError (target.string() + " exists (use --overwrite to replace it)");
            if (error)
            {
                // File systems without hard links.
                error.clear();
                if (fs::exists (target))
                    throw UsageError (target.string() + " exists (use --overwrite to replace it)");
                fs::rename (temporary, target, error);
            }
            else
            {
                std::error_code ignored;
                fs::remove (temporary, ignored);
            }
        }
        if (error)
            throw RenderFailure ("cannot write " + target.string() + ": " + error.message());
        committed = true;
    }

    void writeBytes (const void* data, size_t size) const
    {
        std::ofstream stream (temporary, std::ios::binary | std::ios::trunc);
        stream.write (static_cast<const char*> (data), (std::streamsize) size);
        stream.close();
        if (! stream)
            throw RenderFailure ("cannot write " + target.string() + " (is its folder writable?)");
    }

private:
    static fs::path temporaryNameFor (const fs::path& target)
    {
        static int counter = 0;
        return target.parent_path()
               / ("." + target.filename().string() + ".partial-" + std::to_string (::getpid()) + "-" + std::to_string (++counter));
    }

    fs::path target;
    fs::path temporary;
    bool committed = false;
};

bool samePath (const fs::path& a, const fs::path& b)
{
    std::error_code error;
    if (fs::equivalent (a, b, error))
        return true;
    return fs::weakly_canonical (fs::absolute (a), error) == fs::weakly_canonical (fs::absolute (b), error);
}

/** Refuses destinations that are a source, repeat each other, or exist without --overwrite. */
void checkDestinations (const RenderOptions& options)
{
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
                                            { "--meters", options.metersPath } };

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

        std::error_code error;
        if (fs::is_directory (destination.path, error))
            throw UsageError (std::string (destination.what) + " " + destination.path + " is a folder");
        if (fs::exists (destination.path, error) && ! options.overwrite)
            throw UsageError (destination.path + " exists (use --overwrite to replace it)");
    }
}

/** The output's file format from its extension. */
struct OutputFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    int bitsPerSample = 32;
};

OutputFormat outputFormatFor (const RenderOptions& options)
{
    auto extension = juce::File::createFileWithoutCheckingPath (options.outputPath).getFileExtension().toLowerCase();
    OutputFormat result;
    if (extension == ".wav")
        result.format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == ".aif" || extension == ".aiff")
        result.format = std::make_unique<juce::AiffAudioFormat>();
    else
        throw UsageError ("OUTPUT " + options.outputPath + ": unknown file type '" + extension.toStdString()
                          + "' (use .wav, .aif or .aiff)");

    result.bitsPerSample = options.format == SampleFormat::int16 ? 16 : options.format == SampleFormat::int24 ? 24 : 32;
    if (options.format == SampleFormat::float32 && extension != ".wav")
        throw UsageError ("--format f32: AIFF output holds integer samples only (use --format s24 or s16, or a .wav output)");
    return result;
}

std::unique_ptr<juce::AudioFormatReader> openAudio (juce::AudioFormatManager& formats, const std::string& path, const char* what)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juceFile (path)));
    if (reader == nullptr)
        throw RenderFailure (std::string (what) + " " + path + ": cannot read it as WAV or AIFF (FLAC is not available in this build)");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RenderFailure (std::string (what) + " " + path + " has " + std::to_string (reader->numChannels)
                             + " channels; only mono and stereo are supported");
    if (! (reader->sampleRate > 0.0))
        throw RenderFailure (std::string (what) + " " + path + " has no valid sample rate");
    return reader;
}

void loadState (VEDURAAudioProcessor& processor, const std::string& path)
{
    juce::MemoryBlock block;
    if (! juceFile (path).loadFileAsData (block))
        throw RenderFailure ("--state " + path + ": cannot read it");
    // The processor's own reader decides, so a file it would ignore is refused here.
    if (! vedura::state::readStateBlock (block.getData(), block.getSize(), stateTag).has_value())
        throw RenderFailure ("--state " + path + " is not a saved VED-URA state");
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Sets a parameter from its plain value through the host interface. */
void setPlain (VEDURAAudioProcessor& processor, const ParameterWrite& write)
{
    auto* parameter = processor.parameters.getParameter (write.id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (write.value));
}

/** Writes the raw value the processor reads, unclamped. A finite value also goes
    through the parameter first, so that the parameter (and a saved state) follow it. */
void writeRaw (VEDURAAudioProcessor& processor, const ParameterWrite& write)
{
    if (std::isfinite (write.value))
        setPlain (processor, write);
    processor.parameters.getRawParameterValue (write.id)->store (write.value);
}

/** Checks that an event falls on a block of the render. */
void checkEventSample (std::int64_t sample, std::int64_t totalSamples, int blockSize, const char* option)
{
    const std::int64_t lastBlockStart = totalSamples > 0 ? ((totalSamples - 1) / blockSize) * blockSize : -1;
    if (sample > lastBlockStart)
        throw UsageError (std::string (option) + " " + std::to_string (sample) + ": no block starts at or after that sample (the render is "
                          + std::to_string (totalSamples) + " samples long in blocks of " + std::to_string (blockSize) + ")");
}

std::string meterRow (std::int64_t blockIndex, std::int64_t start, const VEDURAAudioProcessor& processor)
{
    char row[160];
    std::snprintf (row, sizeof (row), "%lld,%lld,%.6g,%.6g,%.6g,%d\n", (long long) blockIndex, (long long) start,
                   (double) processor.gainReductionDb.load(), (double) processor.inputLevelDb.load(),
                   (double) processor.outputLevelDb.load(), processor.bypassActive.load() ? 1 : 0);
    return row;
}

/** A host's block buffer in one sample type: filled from the float input and
    processed in place, so the float or the double processBlock runs. */
template <typename Sample>
class BlockRunner
{
public:
    BlockRunner (int channels, int blockSize) : buffer (channels, blockSize) {}

    /** Fills the main inputs (and side-chain channels) from float data and processes n samples. */
    void process (VEDURAAudioProcessor& processor, const juce::AudioBuffer<float>& input, int n, bool bypassed)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* destination = buffer.getWritePointer (c);
            const auto* source = input.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                destination[i] = static_cast<Sample> (source[i]);
        }

        juce::AudioBuffer<Sample> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    /** Output channel c, sample i, narrowed to the file's float samples. */
    float output (int channel, int index) const noexcept { return static_cast<float> (buffer.getSample (channel, index)); }

private:
    juce::AudioBuffer<Sample> buffer;
    juce::MidiBuffer midi;
};

/** The block loop, as a host runs it: the events due, the input and side-chain
    samples, the processor call, the meters and the output past the skipped latency. */
template <typename Sample>
void runBlocks (VEDURAAudioProcessor& processor, const RenderOptions& options, const RenderFeedback& feedback,
                juce::AudioFormatReader& input, juce::AudioFormatReader* sidechain, std::int64_t totalSamples,
                std::int64_t skippedSamples, juce::AudioFormatWriter& writer, std::ostream* meters, RenderReport& report)
{
    const int blockSize = options.blockSize;
    const int sidechainChannels = report.sidechainChannels;
    const int channels = 2 + sidechainChannels;
    const std::int64_t inputLength = input.lengthInSamples;
    const std::int64_t sidechainLength = sidechain != nullptr ? sidechain->lengthInSamples : 0;

    BlockRunner<Sample> runner (channels, blockSize);
    juce::AudioBuffer<float> incoming (channels, blockSize);
    juce::AudioBuffer<float> written (2, blockSize);

    std::vector<bool> writesDone (options.timedWrites.size()), resetsDone (options.resets.size()),
        bypassDone (options.hostBypass.size());
    bool hostBypassed = false;
    double gainReductionSum = 0.0;
    const bool integerOutput = options.format != SampleFormat::float32;

    auto* qualityParameter = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (vedura::ids::quality));
    int lastQuality = -1;

    std::int64_t blockIndex = 0;
    for (std::int64_t start = 0; start < totalSamples; start += blockSize, ++blockIndex)
    {
        if (feedback.cancelRequested != nullptr && feedback.cancelRequested->load())
            throw RenderFailure ("interrupted; nothing was written");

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

        const int quality = processor.getQualityIndex();
        if (quality != lastQuality)
        {
            report.qualities.push_back (qualityParameter->choices[quality].toStdString());
            lastQuality = quality;
        }

        // Input: the file's samples, silence past its end; mono feeds both sides.
        incoming.clear();
        const int fromInput = (int) std::clamp<std::int64_t> (inputLength - start, 0, n);
        if (fromInput > 0)
        {
            if (! input.read (incoming.getArrayOfWritePointers(), (int) input.numChannels, start, fromInput))
                throw RenderFailure ("INPUT " + options.inputPath + ": read error");
            for (int c = 0; c < (int) input.numChannels; ++c)
                for (int i = 0; i < fromInput; ++i)
                    report.input.add (incoming.getSample (c, i));
            if (input.numChannels == 1)
                incoming.copyFrom (1, 0, incoming, 0, 0, fromInput);
        }
        const int fromSidechain = (int) std::clamp<std::int64_t> (sidechainLength - start, 0, n);
        if (fromSidechain > 0)
        {
            float* sideChannels[2] = { incoming.getWritePointer (2), sidechainChannels > 1 ? incoming.getWritePointer (3) : nullptr };
            if (! sidechain->read (sideChannels, sidechainChannels, start, fromSidechain))
                throw RenderFailure ("--sidechain " + options.sidechainPath + ": read error");
        }

        runner.process (processor, incoming, n, hostBypassed);

        const float gainReduction = processor.gainReductionDb.load();
        report.maximumGainReductionDb = std::max (report.maximumGainReductionDb, (double) gainReduction);
        gainReductionSum += (double) gainReduction * n;
        if (meters != nullptr)
            *meters << meterRow (blockIndex, start, processor);

        // Output: everything after the skipped latency.
        const int first = (int) std::clamp<std::int64_t> (skippedSamples - start, 0, n);
        const int count = n - first;
        if (count > 0)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                {
                    const float sample = runner.output (c, first + i);
                    written.setSample (c, i, sample);
                    report.output.add (sample);
                    if (integerOutput && std::abs (sample) > 1.0f)
                        ++report.clippedSamples;
                }
            if (! writer.writeFromAudioSampleBuffer (written, 0, count))
                throw RenderFailure ("OUTPUT " + options.outputPath + ": write error (disk full?)");
            report.outputSamples += count;
        }

        if (feedback.progress)
            feedback.progress (start + n, totalSamples, report.sampleRate);
    }

    report.meanGainReductionDb = totalSamples > 0 ? gainReductionSum / (double) totalSamples : 0.0;
}

nlohmann::json levelJson (const LevelStatistics& level)
{
    const auto decibels = [] (double value) { return std::isfinite (value) ? nlohmann::json (value) : nlohmann::json(); };
    return { { "peakDb", decibels (level.peakDb()) }, { "rmsDb", decibels (level.rmsDb()) } };
}

std::string decibelsText (double value)
{
    if (! std::isfinite (value))
        return "-inf";
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", value);
    return text;
}

std::string joinedQualities (const std::vector<std::string>& qualities)
{
    std::string text;
    for (size_t i = 0; i < qualities.size(); ++i)
        text += (i == 0 ? "" : ", then ") + qualities[i];
    return text;
}
} // namespace

RenderReport render (const RenderOptions& options, const RenderFeedback& feedback)
{
    checkDestinations (options);
    auto outputFormat = outputFormatFor (options);

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    auto input = openAudio (formats, options.inputPath, "INPUT");
    std::unique_ptr<juce::AudioFormatReader> sidechain;
    if (! options.sidechainPath.empty())
    {
        sidechain = openAudio (formats, options.sidechainPath, "--sidechain");
        if (sidechain->sampleRate != input->sampleRate)
            throw RenderFailure ("--sidechain " + options.sidechainPath + " runs at " + std::to_string ((long) sidechain->sampleRate)
                                 + " Hz but the input at " + std::to_string ((long) input->sampleRate) + " Hz");
    }

    RenderReport report;
    report.options = options;
    report.inputPath = options.inputPath;
    report.outputPath = options.outputPath;
    report.outputFormat = dynamic_cast<juce::WavAudioFormat*> (outputFormat.format.get()) != nullptr ? "WAV" : "AIFF";
    report.sampleRate = input->sampleRate;
    report.inputChannels = (int) input->numChannels;
    report.sidechainChannels = sidechain != nullptr ? (int) sidechain->numChannels : 0;
    report.inputSamples = input->lengthInSamples;

    // Set up the processor as a host does: state, parameters, buses, then prepare.
    auto processor = std::make_unique<VEDURAAudioProcessor>();
    if (! options.statePath.empty())
        loadState (*processor, options.statePath);
    for (const auto& setting : options.settings)
        setPlain (*processor, setting);
    for (const auto& write : options.rawWrites)
        writeRaw (*processor, write);

    if (sidechain != nullptr)
    {
        auto layout = processor->getBusesLayout();
        layout.inputBuses.getReference (1) = report.sidechainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        if (! processor->setBusesLayout (layout))
            throw RenderFailure ("the processor refused a side-chain bus of " + std::to_string (report.sidechainChannels) + " channels");
    }

    report.latencySamples = processor->getLatencySamples();
    const std::int64_t tailSamples = std::llround (options.tailSeconds * report.sampleRate);
    const std::int64_t skippedSamples = options.keepLatency ? 0 : report.latencySamples;
    const std::int64_t totalSamples = report.inputSamples + skippedSamples + tailSamples;

    for (const auto& write : options.timedWrites)
        checkEventSample (write.sample, totalSamples, options.blockSize, "--set-at");
    for (const auto sample : options.resets)
        checkEventSample (sample, totalSamples, options.blockSize, "--reset-at");
    for (const auto& change : options.hostBypass)
        checkEventSample (change.sample, totalSamples, options.blockSize, "--host-bypass-at");

    const bool doublePrecision = options.precision == Precision::doublePrecision;
    processor->setNonRealtime (true);
    processor->setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
    processor->setRateAndBufferSizeDetails (report.sampleRate, options.blockSize);
    processor->prepareToPlay (report.sampleRate, options.blockSize);

    // Destinations: written under temporary names, renamed at the very end.
    PendingFile audioFile (options.outputPath);
    std::optional<PendingFile> metersFile, stateFile, jsonFile;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (juceFile (audioFile.path()));
        if (! stream->openedOk())
            throw RenderFailure ("cannot write " + options.outputPath + ": " + stream->getStatus().getErrorMessage().toStdString());
        writer.reset (outputFormat.format->createWriterFor (stream.get(), report.sampleRate, 2, outputFormat.bitsPerSample, {}, 0));
        if (writer == nullptr)
            throw RenderFailure ("cannot write " + options.outputPath + " as " + report.outputFormat + " at "
                                 + std::to_string ((long) report.sampleRate) + " Hz");
        stream.release(); // owned by the writer now
    }

    std::ofstream meters;
    if (! options.metersPath.empty())
    {
        metersFile.emplace (options.metersPath);
        meters.open (metersFile->path(), std::ios::trunc);
        if (! meters)
            throw RenderFailure ("cannot write " + options.metersPath);
        meters << "block,startSample,gainReductionDb,inputLevelDb,outputLevelDb,bypassActive\n";
    }

    const auto started = std::chrono::steady_clock::now();
    if (doublePrecision)
        runBlocks<double> (*processor, options, feedback, *input, sidechain.get(), totalSamples, skippedSamples, *writer,
                           meters.is_open() ? &meters : nullptr, report);
    else
        runBlocks<float> (*processor, options, feedback, *input, sidechain.get(), totalSamples, skippedSamples, *writer,
                          meters.is_open() ? &meters : nullptr, report);

    writer.reset(); // completes the file's header
    report.elapsedSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    if (meters.is_open())
    {
        meters.close();
        if (! meters)
            throw RenderFailure ("cannot write " + options.metersPath);
    }
    if (! options.saveStatePath.empty())
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        stateFile.emplace (options.saveStatePath);
        stateFile->writeBytes (block.getData(), block.getSize());
    }
    if (! options.jsonPath.empty())
    {
        const auto text = summaryJson (report) + "\n";
        jsonFile.emplace (options.jsonPath);
        jsonFile->writeBytes (text.data(), text.size());
    }

    if (report.clippedSamples > 0 && feedback.warning)
        feedback.warning (std::to_string (report.clippedSamples) + " samples clipped in the " + formatName (options.format)
                          + " output (f32 keeps them)");

    audioFile.commit (options.overwrite);
    for (auto* file : { &metersFile, &stateFile, &jsonFile })
        if (file->has_value())
            (*file)->commit (options.overwrite);

    return report;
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
        { "inputLevel", levelJson (report.input) },
        { "outputLevel", levelJson (report.output) },
        { "maximumGainReductionDb", report.maximumGainReductionDb },
        { "meanGainReductionDb", report.meanGainReductionDb },
        { "clippedSamples", report.clippedSamples },
        { "elapsedSeconds", report.elapsedSeconds },
        { "realTimeFactor", report.realTimeFactor() },
    };
    return json.dump (2);
}

std::string summaryText (const RenderReport& report)
{
    const auto& o = report.options;
    char line[512];
    std::string text;
    const auto add = [&text, &line] { text += line; };

    std::snprintf (line, sizeof (line), "rendered        %s -> %s (%s, %s)\n", report.inputPath.c_str(), report.outputPath.c_str(),
                   report.outputFormat.c_str(), formatName (o.format));
    add();
    std::snprintf (line, sizeof (line), "duration        %.3f s at %.0f Hz, %s input%s\n", report.outputSeconds(), report.sampleRate,
                   report.inputChannels == 1 ? "mono" : "stereo",
                   report.sidechainChannels == 0 ? "" : report.sidechainChannels == 1 ? ", mono side-chain" : ", stereo side-chain");
    add();
    std::snprintf (line, sizeof (line), "mode            %s, %s precision, blocks of %d, latency %s\n",
                   joinedQualities (report.qualities).c_str(), o.precision == Precision::doublePrecision ? "double" : "float",
                   o.blockSize, o.keepLatency ? "kept" : "removed");
    add();
    std::snprintf (line, sizeof (line), "input           peak %s dBFS, RMS %s dBFS\n", decibelsText (report.input.peakDb()).c_str(),
                   decibelsText (report.input.rmsDb()).c_str());
    add();
    std::snprintf (line, sizeof (line), "output          peak %s dBFS, RMS %s dBFS\n", decibelsText (report.output.peakDb()).c_str(),
                   decibelsText (report.output.rmsDb()).c_str());
    add();
    std::snprintf (line, sizeof (line), "gain reduction  max %.2f dB, mean %.2f dB\n", report.maximumGainReductionDb,
                   report.meanGainReductionDb);
    add();
    std::snprintf (line, sizeof (line), "speed           %.2f s of audio in %.2f s: %.1fx real time\n", report.outputSeconds(),
                   report.elapsedSeconds, report.realTimeFactor());
    add();
    return text;
}

} // namespace vedura::render
