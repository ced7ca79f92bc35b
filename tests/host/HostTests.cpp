// The built VST3 and LV2 plug-ins inside a host: JUCE's own plug-in hosting, in
// a program that shares no code with the plug-in. Each format must look right to
// the host, render exactly what the processor renders in-process (produced here
// by the vedura-render tool) and keep its settings through the host's state.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int latency = 248;

const juce::StringArray parameterNames { "Threshold", "Ratio", "Attack", "Release", "Auto Release", "Makeup",
                                         "Bypass", "Parallel Mix", "Sidechain HPF", "Quality", "Analog Noise",
                                         "External Sidechain" };

struct FormatCase
{
    const char* name;
    const char* bundle;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> create;
    // LV2 metadata carries no parameter order: JUCE's LV2 hosting lists them by URI.
    bool keepsParameterOrder;
    // LV2 audio ports are float: only VST3 can pass double-precision blocks.
    bool hasDoublePrecisionPath;
};

std::ostream& operator<< (std::ostream& stream, const FormatCase& format) { return stream << format.name; }

const FormatCase formats[] = {
    { "VST3", VEDURA_VST3_BUNDLE, [] { return std::unique_ptr<juce::AudioPluginFormat> (new juce::VST3PluginFormat()); }, true, true },
#ifdef VEDURA_LV2_BUNDLE // Linux only
    { "LV2", VEDURA_LV2_BUNDLE, [] { return std::unique_ptr<juce::AudioPluginFormat> (new juce::LV2PluginFormat()); }, false, false },
#endif
};

/** A parameter change a host makes before the block that starts at `sample`, as
    the plain value the processor reads and the normalised value the host sends. */
struct Change
{
    int sample;
    const char* id;
    const char* name;
    float plain;
    float normalised;
};

// Quality 0 = Studio; ratio index 2 = 10:1; attack index 2 = 1 ms.
const Change changes[] = {
    { 0, "threshold", "Threshold", -30.0f, 10.0f / 52.0f },
    { 0, "attack", "Attack", 2.0f, 0.4f },
    { 0, "externalSc", "External Sidechain", 1.0f, 1.0f },
    { 5120, "ratio", "Ratio", 2.0f, 1.0f },
    { 10240, "makeup", "Makeup", 6.0f, 0.25f },
    { 12800, "quality", "Quality", 0.0f, 0.0f },
    { 15360, "mix", "Parallel Mix", 50.0f, 0.5f },
    { 20480, "externalSc", "External Sidechain", 0.0f, 0.0f },
};
constexpr int renderLength = 24000;

using Channels = std::vector<std::vector<float>>;

Channels makeSignal (int channels, double frequency, double peak, double rampSeconds)
{
    Channels signal ((size_t) channels, std::vector<float> ((size_t) renderLength));
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < renderLength; ++n)
        {
            const double t = n / sampleRate;
            const double envelope = std::min (1.0, t / rampSeconds);
            signal[(size_t) c][(size_t) n] = (float) (peak * envelope * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (1.0 + 0.003 * c) * t));
        }
    return signal;
}

void writeWav (const juce::File& file, const Channels& channels)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned) channels.size(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), renderLength);
}

Channels readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    Channels channels (reader->numChannels, std::vector<float> ((size_t) reader->lengthInSamples));
    std::vector<float*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data());
    reader->read (pointers.data(), (int) pointers.size(), 0, (int) reader->lengthInSamples);
    return channels;
}
} // namespace

class PluginInHost : public ::testing::TestWithParam<FormatCase>
{
protected:
    std::unique_ptr<juce::AudioPluginFormat> format = GetParam().create();
    juce::File folder;

    void SetUp() override
    {
        folder = juce::File::createTempFile ("vedura-host-test");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (juce::File (GetParam().bundle).exists()) << GetParam().bundle;
    }

    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        // Given a bundle path, JUCE's LV2 hosting loads the bundle and then also
        // tries the path as a URI, which makes lilv print "attempt to map invalid
        // URI": harmless.
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, GetParam().bundle);
        EXPECT_EQ (found.size(), 1) << "plug-ins found in " << GetParam().bundle;
        if (found.isEmpty())
            return {};
        juce::String error;
        auto instance = format->createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }

    /** Enables a stereo side-chain bus when the plug-in offers one. LV2 needs it
        whenever audio runs: JUCE 8.0.6's LV2 wrapper declares the side-chain ports
        lv2:connectionOptional, yet copies from them unconditionally, and JUCE's LV2
        hosting leaves the ports of a disabled bus unconnected. */
    static bool enableSidechain (juce::AudioPluginInstance& instance)
    {
        if (instance.getBusCount (true) < 2)
            return false;
        auto layout = instance.getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        return instance.setBusesLayout (layout);
    }

    /** Lets parameter changes travel between host and plug-in, as they do while a
        host plays: LV2 carries them in the messages of the next run call, in both
        directions; VST3 hosting passes some on through the message thread. */
    static void passChangesOn (juce::AudioPluginInstance& instance)
    {
        enableSidechain (instance);
        instance.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> silence (std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        instance.processBlock (silence, midi);
        instance.releaseResources();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    /** Renders the input (and side-chain) through the hosted plug-in in blocks,
        making `changes` through the host's parameters; returns the raw output. */
    template <typename Sample>
    Channels renderInHost (juce::AudioPluginInstance& instance, const Channels& input, const Channels& key, bool sidechain)
    {
        instance.setNonRealtime (true);
        instance.setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                        : juce::AudioProcessor::singlePrecision);
        instance.prepareToPlay (sampleRate, blockSize);

        const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<Sample> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        Channels output (2, std::vector<float> ((size_t) renderLength));

        for (int start = 0; start < renderLength; start += blockSize)
        {
            for (const auto& change : changes)
                if (change.sample == start)
                {
                    auto* parameter = parameterNamed (instance, change.name);
                    EXPECT_NE (parameter, nullptr) << change.name;
                    if (parameter != nullptr)
                        parameter->setValueNotifyingHost (change.normalised);
                }

            const int n = std::min (blockSize, renderLength - start);
            juce::AudioBuffer<Sample> block (buffer.getArrayOfWritePointers(), channels, n);
            block.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, (Sample) input[(size_t) c][(size_t) (start + i)]);
            if (sidechain)
            {
                const int first = instance.getChannelIndexInProcessBlockBuffer (true, 1, 0);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        block.setSample (first + c, i, (Sample) key[(size_t) c][(size_t) (start + i)]);
            }

            instance.processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    output[(size_t) c][(size_t) (start + i)] = (float) block.getSample (c, i);
        }
        instance.releaseResources();
        return output;
    }

    /** The same render through the processor in-process: the render tool, given
        the same blocks and the same changes as raw values. */
    Channels renderWithTool (const juce::File& input, const juce::File& key, bool sidechain, bool doublePrecision)
    {
        const auto output = folder.getChildFile (doublePrecision ? "tool-double.wav" : "tool-float.wav");
        juce::StringArray command { VEDURA_RENDER_TOOL, input.getFullPathName(), output.getFullPathName(), "--keep-latency",
                                    "--block", juce::String (blockSize), "--precision", doublePrecision ? "double" : "float",
                                    "--quiet", "--overwrite" };
        if (sidechain)
            command.addArray ({ "--sidechain", key.getFullPathName() });
        for (const auto& change : changes)
            command.addArray ({ "--set-at", juce::String (change.sample) + ":" + change.id + "=" + juce::String (change.plain) });

        juce::ChildProcess tool;
        EXPECT_TRUE (tool.start (command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
        const auto messages = tool.readAllProcessOutput();
        EXPECT_EQ (tool.getExitCode(), 0u) << messages;
        return readWav (output);
    }

    static void expectIdentical (const Channels& host, const Channels& reference)
    {
        ASSERT_EQ (reference.size(), 2u);
        for (size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ (reference[c].size(), host[c].size());
            int differing = 0, first = -1;
            double largest = 0.0;
            for (size_t i = 0; i < host[c].size(); ++i)
                if (host[c][i] != reference[c][i])
                {
                    if (differing++ == 0)
                        first = (int) i;
                    largest = std::max (largest, (double) std::abs (host[c][i] - reference[c][i]));
                }
            EXPECT_EQ (differing, 0) << "channel " << c << ": first difference at sample " << first << ", largest " << largest;
        }
    }

    void expectSameRenderAsInProcess (bool doublePrecision)
    {
        SCOPED_TRACE (doublePrecision ? "double precision" : "single precision");
        auto instance = load();
        ASSERT_NE (instance, nullptr);

        const bool sidechain = enableSidechain (*instance);
        const auto input = makeSignal (2, 110.0, 0.8, 0.1);
        const auto key = makeSignal (2, 55.0, 0.9, 0.02);
        const auto inputFile = folder.getChildFile ("input.wav");
        const auto keyFile = folder.getChildFile ("key.wav");
        writeWav (inputFile, input);
        writeWav (keyFile, key);

        const auto host = doublePrecision ? renderInHost<double> (*instance, input, key, sidechain)
                                          : renderInHost<float> (*instance, input, key, sidechain);
        const auto reference = renderWithTool (inputFile, keyFile, sidechain, doublePrecision);
        expectIdentical (host, reference);

        // The render is not trivially silent or dry: the compressor worked on it.
        double peak = 0.0;
        for (const auto sample : host[0])
            peak = std::max (peak, (double) std::abs (sample));
        EXPECT_GT (peak, 0.05);
        EXPECT_NE (host[0][(size_t) renderLength / 2], input[0][(size_t) renderLength / 2 - latency]);
        std::cout << "[ host     ] " << GetParam().name << ", " << (doublePrecision ? "double" : "float")
                  << " precision: " << renderLength << " samples, side-chain " << (sidechain ? "on" : "not offered")
                  << ", identical to the in-process render\n";
    }
};

TEST_P (PluginInHost, ShowsTheHostWhatItExpects)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "VED-URA");
    EXPECT_EQ (instance->supportsDoublePrecisionProcessing(), GetParam().hasDoublePrecisionPath);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    // LV2 hosts also see the lv2:enabled port as their bypass control, beside the
    // twelve parameters; JUCE's LV2 wrapper drives the plug-in's own bypass from it.
    const auto& parameters = instance->getParameters();
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    const bool separateBypassControl = ! parameters.isEmpty() && parameters.size() == parameterNames.size() + 1;
    juce::StringArray names;
    for (auto* parameter : parameters)
        if (! (separateBypassControl && parameter == hostBypass))
            names.add (parameter->getName (100));
    auto expected = parameterNames;
    if (! GetParam().keepsParameterOrder)
    {
        names.sort (false);
        expected.sort (false);
    }
    EXPECT_EQ (names.joinIntoString (", "), expected.joinIntoString (", "));
    EXPECT_EQ (hostBypass->getName (100), "Bypass");

    EXPECT_GE (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    // The side-chain is optional: disabled, mono or stereo, where the format can say so.
    if (instance->getBusCount (true) > 1)
    {
        EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
        auto layout = instance->getBusesLayout();
        for (const auto& set : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled() })
        {
            layout.inputBuses.getReference (1) = set;
            if (! instance->checkBusesLayoutSupported (layout))
                std::cout << "[ host     ] " << GetParam().name << " offers no " << set.getDescription() << " side-chain\n";
        }
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (instance->checkBusesLayoutSupported (layout));
    }

    // The latency is reported by the time audio runs. (The side-chain is connected:
    // JUCE's LV2 wrapper reads its ports even though it declares them optional.)
    enableSidechain (*instance);
    instance->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    EXPECT_EQ (instance->getLatencySamples(), latency);
    instance->releaseResources();

    std::cout << "[ host     ] " << GetParam().name << ": \"" << instance->getName() << "\", " << names.size()
              << " parameters, latency " << instance->getLatencySamples() << ", input buses " << instance->getBusCount (true)
              << ", double precision " << (instance->supportsDoublePrecisionProcessing() ? "yes" : "no") << "\n";
}

TEST_P (PluginInHost, RendersExactlyLikeTheProcessorInProcess)
{
    expectSameRenderAsInProcess (false);
    if (GetParam().hasDoublePrecisionPath)
        expectSameRenderAsInProcess (true);
}

TEST_P (PluginInHost, StateRoundTripsThroughTheHost)
{
    auto original = load();
    ASSERT_NE (original, nullptr);
    const std::pair<const char*, float> settings[] = { { "Threshold", 20.0f / 52.0f }, { "Ratio", 0.0f }, { "Attack", 1.0f },
                                                       { "Makeup", 0.125f }, { "Parallel Mix", 0.8f }, { "Quality", 1.0f },
                                                       { "Analog Noise", 1.0f }, { "Sidechain HPF", 0.6f } };
    for (const auto& [name, value] : settings)
        parameterNamed (*original, name)->setValueNotifyingHost (value);
    passChangesOn (*original);

    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    passChangesOn (*restored);

    for (const auto& [name, value] : settings)
    {
        EXPECT_NEAR (parameterNamed (*original, name)->getValue(), value, 1.0e-6f) << name;
        EXPECT_NEAR (parameterNamed (*restored, name)->getValue(), value, 1.0e-6f) << name;
    }
    for (const auto& name : parameterNames)
        EXPECT_NEAR (parameterNamed (*restored, name)->getValue(), parameterNamed (*original, name)->getValue(), 1.0e-6f) << name;
}

TEST_P (PluginInHost, BlockLongerThanPreparedIsProcessedWhole)
{
    // A host that prepares for 64 samples and then sends 4096 breaks its
    // contract, but must get the same audio as from 64-sample blocks, with no
    // memory written past the plug-in's buffers (the sanitizer build sees that).
    constexpr int prepared = 64, length = 4096;
    const auto input = makeSignal (2, 110.0, 0.8, 0.01);

    const auto render = [&] (int blockLength)
    {
        auto instance = load();
        Channels output (2, std::vector<float> ((size_t) length));
        if (instance == nullptr)
            return output;
        enableSidechain (*instance);
        instance->prepareToPlay (sampleRate, prepared);
        const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (channels, blockLength);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockLength)
        {
            block.clear();
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input[(size_t) c].data() + start, blockLength);
            instance->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                std::copy_n (block.getReadPointer (c), blockLength, output[(size_t) c].data() + start);
        }
        instance->releaseResources();
        return output;
    };

    const auto whole = render (length);
    expectIdentical (whole, render (prepared));
    double peak = 0.0;
    for (const auto sample : whole[0])
        peak = std::max (peak, (double) std::abs (sample));
    EXPECT_GT (peak, 0.05) << "the plug-in's output reached the host";
}

TEST_P (PluginInHost, BlocksWithNothingChangedCallNoParameterListener)
{
    // A parameter the plug-in sets is passed to the host's listeners with the
    // next block (LV2: a patch:Set message the wrapper sends for every parameter
    // whose listeners were called). Once the host's bypass state has reached the
    // plug-in, blocks that change nothing must call no listener: the plug-in's
    // wrapper sets no parameter on the audio thread.
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    struct Counter final : juce::AudioProcessorParameter::Listener
    {
        std::atomic<int> calls { 0 };
        juce::StringArray names;
        void parameterValueChanged (int index, float) override
        {
            ++calls;
            names.addIfNotAlreadyThere (juce::String (index));
        }
        void parameterGestureChanged (int, bool) override {}
    } counter;

    enableSidechain (*instance);
    instance->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    const auto runBlocks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
        }
    };

    for (auto* parameter : instance->getParameters())
        parameter->addListener (&counter);
    runBlocks (2);
    const int settling = counter.calls.exchange (0);

    runBlocks (20);
    EXPECT_EQ (counter.calls.load(), 0) << "listener calls in 20 unchanged blocks (parameter indices " << counter.names.joinIntoString (", ")
                                        << "); " << settling << " in the first two";

    // A real change still arrives: the host's bypass, switched and held.
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    runBlocks (2);
    counter.calls = 0;
    runBlocks (20);
    EXPECT_EQ (counter.calls.load(), 0) << "listener calls in 20 bypassed blocks";
    EXPECT_EQ (bypass->getValue(), 1.0f);

    for (auto* parameter : instance->getParameters())
        parameter->removeListener (&counter);
    instance->releaseResources();
}

TEST_P (PluginInHost, OpensAndClosesItsEditor)
{
    // As a host shows it: the plug-in's own editor in a window of the host's,
    // drawn for a while, then closed before the plug-in is deleted.
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 540);

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    EXPECT_TRUE (editor->isShowing());
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), 1280);

    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginInHost, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });
