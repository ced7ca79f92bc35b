// What the tool does with audio: alignment, timing of host events, state files,
// side-chain and mono handling, and the safety of its output files.
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "RenderFixture.h"
#include "Renderer.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

using namespace vedura::render;

namespace
{
// The processor's delay in samples as these tests expect it: with --keep-latency an impulse at
// index i comes out at i + 248, and the summary JSON must report the same number as
// latencySamples.
constexpr int latency = 248;

/** The processor run by hand as a host runs it: the reference the tool must match.
    `beforeBlock` may change parameters (raw values) before the block that starts at
    the given sample. Returns the raw output stream, narrowed to float. */
template <typename Sample>
Audio processByHand (const Audio& input, const Audio* sidechain, int blockSize,
                     const std::function<void (VEDURAAudioProcessor&, int start)>& beforeBlock)
{
    // A fresh processor for each call, so no meter, filter or parameter state carries over from
    // one reference run to the next.
    VEDURAAudioProcessor processor;
    // Zero when no key signal is given, which keeps the buffer at two channels and skips every
    // side-chain step below.
    const int sideChannels = sidechain != nullptr ? sidechain->numChannels() : 0;
    if (sideChannels > 0)
    {
        // Bus 1 is the side-chain input; it is given one channel for a mono key file and two for
        // anything else, and the test fails if the processor refuses that layout.
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (1) = sideChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        EXPECT_TRUE (processor.setBusesLayout (layout));
    }
    // Called with -1 so the caller's initial settings are in place before prepareToPlay; callers
    // tell this call apart from block starts by checking start < 0.
    beforeBlock (processor, -1); // settings before prepareToPlay
    processor.setNonRealtime (true);
    // The precision follows the Sample type, so the double instantiation runs processBlock on
    // double buffers and the float one on float buffers, matching the tool's --precision choice.
    processor.setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                      : juce::AudioProcessor::singlePrecision);
    // Rate and block size are set before prepareToPlay, in the order a host uses.
    processor.setRateAndBufferSizeDetails (input.sampleRate, blockSize);
    processor.prepareToPlay (input.sampleRate, blockSize);

    const int length = input.numSamples();
    // The output always has two channels and exactly the input's length: no tail is added and the
    // latency is not trimmed, so it matches only renders made with --keep-latency and no --tail.
    Audio output;
    output.sampleRate = input.sampleRate;
    output.channels.assign (2, std::vector<double> ((size_t) length));
    juce::MidiBuffer midi;
    // The last block is shorter when the length is not a multiple: 3000 samples in blocks of 512
    // give five full blocks and one of 440.
    for (int start = 0; start < length; start += blockSize)
    {
        // Changes land only at block starts; a tool change at sample 2000 with 256-sample blocks
        // takes effect at 2048, the first block starting at or after it.
        beforeBlock (processor, start);
        const int n = std::min (blockSize, length - start);
        juce::AudioBuffer<Sample> buffer (2 + sideChannels, n);
        // Clearing matters for the side-chain channels: where the key file is shorter than the
        // input, the rest of those channels stays zero, which is the silence the tool must pad
        // with.
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (Sample) input.channels[(size_t) std::min (c, input.numChannels() - 1)][(size_t) (start + i)]);
        for (int c = 0; c < sideChannels; ++c)
            for (int i = 0; i < n && start + i < sidechain->numSamples(); ++i)
                buffer.setSample (2 + c, i, (Sample) sidechain->channels[(size_t) c][(size_t) (start + i)]);
        // The MIDI buffer stays empty for every block.
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                output.channels[(size_t) c][(size_t) (start + i)] = (float) buffer.getSample (c, i);
    }
    return output;
}

void setRaw (VEDURAAudioProcessor& processor, const char* id, float value)
{
    // Stores the raw value straight into the parameter's atomic, skipping normalisation and host
    // notification, so callers pass raw units such as -30 for threshold or an index such as 2 for
    // ratio.
    processor.parameters.getRawParameterValue (id)->store (value);
}

/** Index of the largest magnitude in channel 0. */
int peakIndex (const Audio& audio)
{
    const auto& x = audio.channels.at (0);
    // The comparator takes floats, so samples are narrowed before their magnitudes are compared;
    // among equal peaks the first index wins, and an empty channel 0 yields 0.
    return (int) (std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x.begin());
}

// Splits on every comma with no quoting; a missing file gives no rows, and a trailing empty cell
// is not kept.
std::vector<std::vector<std::string>> readCsv (const std::string& filePath)
{
    std::ifstream stream (filePath);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline (stream, line);)
    {
        std::vector<std::string> cells;
        std::stringstream cellStream (line);
        for (std::string cell; std::getline (cellStream, cell, ',');)
            cells.push_back (cell);
        rows.push_back (cells);
    }
    return rows;
}
} // namespace

// Adds to the fixture a run that must succeed and a sample-exact comparison.
class RenderTest : public RenderFixture
{
protected:
    /** Runs the tool and expects success. */
    ToolRun render (std::vector<std::string> arguments)
    {
        auto result = run (arguments);
        // A failed run is recorded but its result is still returned, so the caller's later checks
        // report what the tool did produce.
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return result;
    }

    static void expectSameAudio (const Audio& a, const Audio& b)
    {
        // A failing ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_EQ (a.numChannels(), b.numChannels());
        ASSERT_EQ (a.numSamples(), b.numSamples());
        for (int c = 0; c < a.numChannels(); ++c)
        {
            int differing = 0, first = -1;
            for (int i = 0; i < a.numSamples(); ++i)
                if (a.channels[(size_t) c][(size_t) i] != b.channels[(size_t) c][(size_t) i] && differing++ == 0)
                    first = i;
            EXPECT_EQ (differing, 0) << "channel " << c << ", first at sample " << first;
        }
    }
};

TEST_F (RenderTest, AnImpulseComesOutAtItsInputIndexOr248LaterWithKeepLatency)
{
    struct Case
    {
        int index;
        bool keepLatency;
        int expected; // -1: beyond the end of the output
    };
    // Without --keep-latency the output is aligned to the input; with it, 2200 + 248 = 2448 is
    // past the 2400-sample output, so that case expects every sample to be zero.
    const Case cases[] = { { 0, false, 0 }, { 1000, false, 1000 }, { 2399, false, 2399 },
                           { 0, true, latency }, { 1000, true, 1000 + latency }, { 2200, true, -1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("impulse at " + std::to_string (c.index) + (c.keepLatency ? ", latency kept" : ""));
        const auto input = writeAudio ("in.wav", impulseAt (2400, c.index));
        // Bypassed, the output is the input delayed by the latency, exactly.
        std::vector<std::string> arguments { input, path ("out.wav"), "--bypass", "--quality", "studio", "--overwrite" };
        if (c.keepLatency)
            arguments.push_back ("--keep-latency");
        // The same out.wav is reused by every case, which is why --overwrite is given.
        render (arguments);

        const auto output = readAudio (path ("out.wav"));
        ASSERT_EQ (output.numChannels(), 2);
        ASSERT_EQ (output.numSamples(), 2400);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2400; ++i)
                ASSERT_EQ (output.channels[(size_t) ch][(size_t) i], i == c.expected ? 0.5f : 0.0f) << "sample " << i;
    }
}

TEST_F (RenderTest, AProcessedImpulsePeaksAtItsInputIndex)
{
    const auto input = writeAudio ("in.wav", impulseAt (4800, 1000, 2, 0.25f));
    render ({ input, path ("aligned.wav"), "--quality", "studio", "--threshold", "0" });
    render ({ input, path ("raw.wav"), "--quality", "studio", "--threshold", "0", "--keep-latency" });
    EXPECT_EQ (peakIndex (readAudio (path ("aligned.wav"))), 1000);
    // The processed render shows the same alignment rule as the bypassed one in the previous test.
    EXPECT_EQ (peakIndex (readAudio (path ("raw.wav"))), 1000 + latency);
}

TEST_F (RenderTest, TailAppendsProcessedSilence)
{
    const auto input = writeAudio ("in.wav", impulseAt (2400, 10));
    render ({ input, path ("out.wav"), "--quality", "studio", "--tail", "0.01" });
    // --tail is in seconds: 0.01 s at 48000 Hz is 480 extra samples.
    EXPECT_EQ (readAudio (path ("out.wav")).numSamples(), 2400 + 480);
}

TEST_F (RenderTest, BlockEventsLandOnTheFirstBlockStartingAtOrAfterTheirSample)
{
    enum class Event { setAt, hostBypassAt, resetAt };
    struct Case
    {
        Event event;
        int sample;
        int blockSize;
        int expectedBlock;
    };
    // Each case checks that an event at sample s lands on block ceil(s / blockSize): 513 with 512
    // gives block 2 at 1024, 1000 with 64 gives block 16 at 1024, and 640 with 64 gives block 10
    // exactly.
    const Case cases[] = {
        { Event::setAt, 0, 512, 0 },          { Event::setAt, 1, 512, 1 },          { Event::setAt, 512, 512, 1 },
        { Event::setAt, 513, 512, 2 },        { Event::setAt, 1000, 64, 16 },       { Event::hostBypassAt, 0, 512, 0 },
        { Event::hostBypassAt, 1023, 512, 2 }, { Event::hostBypassAt, 1024, 512, 2 }, { Event::resetAt, 1, 512, 1 },
        { Event::resetAt, 1025, 512, 3 },     { Event::resetAt, 640, 64, 10 },
    };
    // A single loud sample at 0: without a reset the input meter decays slowly from
    // -6 dBFS; a reset in the silence after it drops the meter to its floor at once.
    const auto input = writeAudio ("in.wav", impulseAt (2400, 0));

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("event at " + std::to_string (c.sample) + ", blocks of " + std::to_string (c.blockSize));
        const auto at = std::to_string (c.sample);
        std::vector<std::string> arguments { input, path ("out.wav"), "--overwrite", "--quality", "studio", "--meters",
                                             path ("meters.csv"), "--block", std::to_string (c.blockSize) };
        // --set-at takes a raw parameter assignment, --host-bypass-at a host bypass state, and
        // --reset-at only a sample.
        if (c.event == Event::setAt)
            arguments.insert (arguments.end(), { "--set-at", at + ":bypass=1" });
        else if (c.event == Event::hostBypassAt)
            arguments.insert (arguments.end(), { "--host-bypass-at", at + ":1" });
        else
            arguments.insert (arguments.end(), { "--reset-at", at });
        render (arguments);

        const auto rows = readCsv (path ("meters.csv"));
        ASSERT_GT (rows.size(), 2u);
        // One header row, then one row per block, with the block index in column 0 and its first
        // sample in column 1.
        EXPECT_EQ (rows[0], (std::vector<std::string> { "block", "startSample", "gainReductionDb", "inputLevelDb", "outputLevelDb", "bypassActive" }));
        int firstChanged = -1;
        for (size_t r = 1; r < rows.size() && firstChanged < 0; ++r)
        {
            // A reset shows as the input meter at its floor, at or below -299 dB in column 3; both
            // bypass events show as "1" in the bypassActive column.
            const bool changed = c.event == Event::resetAt ? std::stod (rows[r][3]) <= -299.0 : rows[r][5] == "1";
            if (changed)
                firstChanged = std::stoi (rows[r][0]);
        }
        EXPECT_EQ (firstChanged, c.expectedBlock);
        // The + 1 skips the header; the row's startSample must be the block index times the block
        // size, e.g. 16 * 64 = 1024.
        EXPECT_EQ (std::stoll (rows[(size_t) c.expectedBlock + 1][1]), (long long) c.expectedBlock * c.blockSize);
        // Removed so each case reads only the meters of its own render.
        std::filesystem::remove (path ("meters.csv"));
    }
}

TEST_F (RenderTest, RendersMatchTheProcessorRunByHandInBothPrecisions)
{
    const auto signal = sineBurst (4096, 220.0, 0.7f);
    const auto input = writeAudio ("in.wav", signal);
    const auto changes = [] (VEDURAAudioProcessor& p, int start)
    {
        if (start < 0)
        {
            // These raw values stand for --quality studio and --threshold -30 given to the tool
            // below.
            setRaw (p, vedura::ids::quality, 0.0f);
            setRaw (p, vedura::ids::threshold, -30.0f);
        }
        if (start == 1024)
            setRaw (p, vedura::ids::ratio, 2.0f);
        // The tool is given 2000:makeup=6; with 256-sample blocks that lands on the block starting
        // at 2048, so the reference applies it there.
        if (start == 2048)
            setRaw (p, vedura::ids::makeup, 6.0f);
    };
    // --keep-latency and --block 256 are needed because the reference neither trims latency nor
    // uses another block size; --set-at values are raw, so ratio=2 matches setRaw's 2.0.
    const std::vector<std::string> common { input, "--keep-latency", "--block", "256", "--quality", "studio", "--threshold", "-30",
                                            "--set-at", "1024:ratio=2", "--set-at", "2000:makeup=6" };

    auto arguments = common;
    // The output path is always the second argument, right after the input.
    arguments.insert (arguments.begin() + 1, path ("double.wav"));
    render (arguments);
    expectSameAudio (readAudio (path ("double.wav")), processByHand<double> (signal, nullptr, 256, changes));

    arguments = common;
    arguments.insert (arguments.begin() + 1, path ("float.wav"));
    arguments.insert (arguments.end(), { "--precision", "float" });
    render (arguments);
    // The float render is compared with the float reference; the two precisions are not expected
    // to match each other.
    expectSameAudio (readAudio (path ("float.wav")), processByHand<float> (signal, nullptr, 256, changes));
}

TEST_F (RenderTest, MonoInputIsRenderedAsDualMonoInStereo)
{
    const auto mono = sineBurst (3000, 330.0, 0.8f, 1);
    // The stereo input copies the mono channel because sineBurst detunes each further channel by 1
    // percent, so a two-channel sineBurst would not be dual mono.
    Audio stereo = mono;
    stereo.channels.push_back (mono.channels[0]);
    render ({ writeAudio ("mono.wav", mono), path ("from-mono.wav"), "--quality", "studio", "--threshold", "-24" });
    render ({ writeAudio ("stereo.wav", stereo), path ("from-stereo.wav"), "--quality", "studio", "--threshold", "-24" });

    const auto fromMono = readAudio (path ("from-mono.wav"));
    ASSERT_EQ (fromMono.numChannels(), 2);
    EXPECT_EQ (fromMono.channels[0], fromMono.channels[1]);
    expectSameAudio (fromMono, readAudio (path ("from-stereo.wav")));
}

TEST_F (RenderTest, TheSidechainFileFeedsTheBusSampleAlignedAndPaddedWithSilence)
{
    struct Case
    {
        int channels;
        int length;
    };
    // A mono key, a stereo key, and a key shorter than the input, which must be padded with
    // silence.
    const Case cases[] = { { 1, 4096 }, { 2, 4096 }, { 2, 1500 } };
    const auto signal = sineBurst (4096, 200.0, 0.3f);
    const auto input = writeAudio ("in.wav", signal);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels, " + std::to_string (c.length) + " samples");
        const auto key = sineBurst (c.length, 60.0, 0.9f, c.channels);
        // writeAudio deletes key.wav first, so each case's key replaces the last one.
        const auto sidechain = writeAudio ("key.wav", key);
        render ({ input, path ("out.wav"), "--overwrite", "--keep-latency", "--quality", "studio", "--sidechain", sidechain,
                  "--set", "externalSc=1", "--threshold", "-20", "--attack", "1" });

        // The render gives no --block, so this comparison holds only while the tool's default
        // block size is 512.
        const auto byHand = processByHand<double> (signal, &key, 512, [] (VEDURAAudioProcessor& p, int start)
        {
            if (start < 0)
            {
                setRaw (p, vedura::ids::externalSc, 1.0f);
                setRaw (p, vedura::ids::quality, 0.0f);
                setRaw (p, vedura::ids::threshold, -20.0f);
                // Option values map to raw choice indices: --attack 1 is raw 2, as the saved-state
                // test also shows.
                setRaw (p, vedura::ids::attack, 2.0f);
            }
        });
        expectSameAudio (readAudio (path ("out.wav")), byHand);
    }
}

TEST_F (RenderTest, WithoutASidechainFileTheBusStaysDisabled)
{
    const auto input = writeAudio ("in.wav", sineBurst (3000, 200.0, 0.5f));
    render ({ input, path ("off.wav"), "--quality", "studio", "--threshold", "-20" });
    render ({ input, path ("on.wav"), "--quality", "studio", "--threshold", "-20", "--set", "externalSc=1" });
    // Asking for the external side-chain without a key file must give exactly the same audio as
    // not asking.
    expectSameAudio (readAudio (path ("on.wav")), readAudio (path ("off.wav")));
}

TEST_F (RenderTest, StateFilesPassBetweenTheProcessorAndTheTool)
{
    // The processor saves a state, as the app's "Save current state..." does.
    const std::vector<std::pair<const char*, float>> values { { "threshold", -23.45f }, { "ratio", 2.0f }, { "attack", 0.0f },
                                                              { "release", 3.0f }, { "autoRelease", 1.0f }, { "makeup", 7.5f },
                                                              { "bypass", 1.0f }, { "mix", 42.0f }, { "scHpf", 5.0f },
                                                              { "quality", 0.0f }, { "noise", 1.0f }, { "externalSc", 1.0f } };
    {
        // The processor lives in its own scope, so it is gone before the tool runs.
        VEDURAAudioProcessor processor;
        for (const auto& [id, value] : values)
        {
            auto* parameter = processor.parameters.getParameter (id);
            // Raw values are converted to 0..1 because setValueNotifyingHost takes normalised
            // values.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        folder.getChildFile ("app.state").replaceWithData (block.getData(), block.getSize());
    }

    // The tool loads it, renders, and saves it again; a processor loads that.
    render ({ writeAudio ("in.wav", impulseAt (1000, 1)), path ("out.wav"), "--state", path ("app.state"), "--save-state",
              path ("tool.state") });
    juce::MemoryBlock saved;
    ASSERT_TRUE (folder.getChildFile ("tool.state").loadFileAsData (saved));
    VEDURAAudioProcessor processor;
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    // Every saved value must come back after passing through the tool's load, render and save,
    // within float tolerance.
    for (const auto& [id, value] : values)
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (id)->load(), value) << id;
}

TEST_F (RenderTest, MusicalOptionsAreSavedAsTheProcessorReadsThem)
{
    render ({ writeAudio ("in.wav", impulseAt (1000, 1)), path ("out.wav"), "--threshold", "-18", "--ratio", "10", "--attack", "1",
              "--release", "1.2", "--auto-release", "--makeup", "3", "--mix", "75", "--sc-hpf", "90", "--quality", "studio",
              "--noise", "--bypass", "--set", "externalSc=1", "--save-state", path ("tool.state") });

    juce::MemoryBlock saved;
    ASSERT_TRUE (folder.getChildFile ("tool.state").loadFileAsData (saved));
    VEDURAAudioProcessor processor;
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    // Expected raw values in the order of vedura::parameters::table: --ratio 10 saves as 2,
    // --release 1.2 as 3, --sc-hpf 90 as 3 and --quality studio as 0; the loop relies on the table
    // holding at least 12 entries in this order.
    const float expected[] = { -18.0f, 2.0f, 2.0f, 3.0f, 1.0f, 3.0f, 1.0f, 75.0f, 3.0f, 0.0f, 1.0f, 1.0f };
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (vedura::parameters::table[i].id)->load(), expected[i]) << vedura::parameters::table[i].id;
}

TEST_F (RenderTest, RenderingFromAStateEqualsRenderingWithTheSameOptions)
{
    {
        VEDURAAudioProcessor processor;
        // Raw ratio 2 matches --ratio 10 below, and raw quality 0 matches --quality studio.
        for (const auto& [id, value] : { std::pair { "threshold", -30.0f }, { "ratio", 2.0f }, { "quality", 0.0f } })
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        folder.getChildFile ("app.state").replaceWithData (block.getData(), block.getSize());
    }
    const auto input = writeAudio ("in.wav", sineBurst (3000, 150.0, 0.8f));
    // No options are given here, so every setting, quality included, comes from the state.
    render ({ input, path ("from-state.wav"), "--state", path ("app.state") });
    render ({ input, path ("from-options.wav"), "--threshold", "-30", "--ratio", "10", "--quality", "studio" });
    expectSameAudio (readAudio (path ("from-state.wav")), readAudio (path ("from-options.wav")));

    // Options given with --state override it.
    render ({ input, path ("override.wav"), "--state", path ("app.state"), "--ratio", "4" });
    render ({ input, path ("options4.wav"), "--threshold", "-30", "--ratio", "4", "--quality", "studio" });
    expectSameAudio (readAudio (path ("override.wav")), readAudio (path ("options4.wav")));
}

TEST_F (RenderTest, AnExistingOutputIsKeptUnlessOverwriteIsGiven)
{
    const auto input = writeAudio ("in.wav", impulseAt (1000, 10));
    folder.getChildFile ("out.wav").replaceWithText ("precious");

    const auto refused = run ({ input, path ("out.wav"), "--quality", "studio" });
    // Exit code 2 is the refusal; the existing file must keep its contents.
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), "precious");

    render ({ input, path ("out.wav"), "--quality", "studio", "--overwrite" });
    EXPECT_EQ (readAudio (path ("out.wav")).numSamples(), 1000);
    // After a successful overwrite no temporary file is left beside the output.
    EXPECT_EQ (folderContents(), (std::vector<std::string> { "in.wav", "out.wav" }));
}

TEST_F (RenderTest, AnInterruptedRenderLeavesNoFileBehind)
{
    const auto input = writeAudio ("in.wav", sineBurst (8192, 100.0, 0.5f));
    const auto parsed = parseCommandLine ({ input, path ("out.wav"), "--quality", "studio", "--meters", path ("m.csv"),
                                            "--json", path ("s.json"), "--save-state", path ("s.state"), "--block", "256",
                                            "--plot", path ("p.png") });
    ASSERT_EQ (parsed.action, ParseResult::Action::render);

    std::atomic<bool> cancel { false };
    RenderFeedback feedback;
    // The progress callback drives cancellation: it sets the flag on its third call.
    feedback.cancelRequested = &cancel;
    int blocksSeen = 0;
    feedback.progress = [&] (std::int64_t, std::int64_t, double)
    {
        if (++blocksSeen == 3)
        {
            // Partial files exist now, under their temporary names.
            EXPECT_GE (folderContents().size(), 3u);
            cancel = true;
        }
    };
    // Qualified to reach the library function rather than the fixture's render member;
    // cancellation must surface as RenderFailure, and every temporary must be gone.
    EXPECT_THROW (vedura::render::render (parsed.options, feedback), RenderFailure);
    EXPECT_EQ (blocksSeen, 3);
    EXPECT_EQ (folderContents(), std::vector<std::string> { "in.wav" });
}

TEST_F (RenderTest, AFailureAfterRenderingLeavesNoFileBehind)
{
    const auto input = writeAudio ("in.wav", impulseAt (2000, 10));
    const auto result = run ({ input, path ("out.wav"), "--quality", "studio", "--meters", path ("m.csv"), "--plot", "--save-state",
                               path ("missing/s.state") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find ("cannot write " + path ("missing/s.state")), std::string::npos) << result.err;
    EXPECT_EQ (folderContents(), std::vector<std::string> { "in.wav" });
}

TEST_F (RenderTest, IntegerFormatsCountClippedSamplesAndFloatKeepsThem)
{
    const auto input = writeAudio ("in.wav", sineBurst (4800, 440.0, 0.9f));
    // +24 dB makeup on a 0.9 peak sine pushes samples past full scale, so the 16-bit output must
    // clip them and report a count.
    const auto clipped = run ({ input, path ("loud.wav"), "--quality", "studio", "--makeup", "24", "--format", "s16", "--json",
                                path ("loud.json") });
    EXPECT_EQ (clipped.exitCode, 0);
    EXPECT_NE (clipped.err.find ("samples clipped in the s16 output (f32 keeps them)"), std::string::npos) << clipped.err;
    const auto json = nlohmann::json::parse (fileBytes (path ("loud.json")));
    EXPECT_GT (json["clippedSamples"].get<long long>(), 0);

    const auto kept = run ({ input, path ("loud-f32.wav"), "--quality", "studio", "--makeup", "24" });
    EXPECT_EQ (kept.exitCode, 0);
    EXPECT_TRUE (kept.err.empty()) << kept.err;
    const auto f32 = readAudio (path ("loud-f32.wav"));
    // The default 32-bit float output keeps samples above 1.0 and prints nothing to stderr.
    EXPECT_GT (*std::max_element (f32.channels[0].begin(), f32.channels[0].end()), 1.0f);
}

TEST_F (RenderTest, AiffInAndOut)
{
    const auto input = writeAudio ("in.aiff", impulseAt (1500, 700));
    render ({ input, path ("out.aif"), "--bypass", "--quality", "studio", "--format", "s24" });
    const auto output = readAudio (path ("out.aif"));
    ASSERT_EQ (output.numSamples(), 1500);
    // Bypassed without --keep-latency, the impulse stays at its input index through an AIFF round
    // trip.
    EXPECT_EQ (peakIndex (output), 700);
    EXPECT_NEAR (output.channels[0][700], 0.5f, 1.0e-6f);
}

TEST_F (RenderTest, SummaryJsonAndMetersDescribeTheRender)
{
    const auto input = writeAudio ("in.wav", sineBurst (4800, 440.0, 0.5f));
    // Blocks of 1000 put the quality change at sample 2000 exactly on the start of block 2.
    const auto result = render ({ input, path ("out.wav"), "--block", "1000", "--set-at", "2000:quality=0", "--json",
                                  path ("s.json"), "--meters", path ("m.csv") });

    for (const char* label : { "duration", "mode", "input", "output", "gain reduction", "real time" })
        EXPECT_NE (result.out.find (label), std::string::npos) << label;
    // The unset default quality is reported first, and the change at 2000 second.
    EXPECT_NE (result.out.find ("Master \xc2\xb7 4x, then Studio \xc2\xb7 2x"), std::string::npos) << result.out;

    const auto json = nlohmann::json::parse (fileBytes (path ("s.json")));
    // The reported length is the input's 4800 samples; the latency is trimmed from the file.
    EXPECT_EQ (json["outputSamples"], 4800);
    EXPECT_EQ (json["sampleRate"], 48000.0);
    EXPECT_EQ (json["latencySamples"], latency);
    EXPECT_EQ (json["precision"], "double");
    EXPECT_EQ (json["quality"], (nlohmann::json { "Master \xc2\xb7 4x", "Studio \xc2\xb7 2x" }));
    EXPECT_NEAR (json["inputLevel"]["peakDb"].get<double>(), 20.0 * std::log10 (0.5), 0.01);
    // A 0.5 peak sine is about -6.02 dB peak and 0.5 / sqrt 2, about -9.03 dB, RMS.
    EXPECT_NEAR (json["inputLevel"]["rmsDb"].get<double>(), 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.1);
    EXPECT_TRUE (json["outputLevel"]["peakDb"].is_number());
    EXPECT_GE (json["maximumGainReductionDb"].get<double>(), json["meanGainReductionDb"].get<double>());
    EXPECT_GT (json["realTimeFactor"].get<double>(), 0.0);

    // (4800 + 248) samples in blocks of 1000: six blocks, after the header.
    const auto rows = readCsv (path ("m.csv"));
    ASSERT_EQ (rows.size(), 7u);
    // The last block starts at 5000 and holds the remaining 48 samples, so the meters cover the
    // latency as well as the input.
    EXPECT_EQ (rows.back()[1], "5000");
}
