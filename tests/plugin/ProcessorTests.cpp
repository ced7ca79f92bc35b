// Block processing: quality switching, alignment, side-chain routing, metering
// and real-time safety of the processor.
#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace
{
using vedura::CompressorEngine;

// Maps any non-finite sample to 0 and clamps finite ones to ±128, so 1000 becomes 128 and NaN
// becomes 0. This is the value the bypass and zero-mix tests expect to come out, and the meter
// test relies on the same 128 ceiling.
double sanitised (double x) { return std::isfinite (x) ? std::clamp (x, -128.0, 128.0) : 0.0; }

/** Reference engines prepared exactly as the processor prepares its own. */
struct ReferenceEngines
{
    // One engine per quality value: index 0 is Studio, 1 is Master and 2 is Render, as the
    // setPlain comments below name them.
    std::unique_ptr<std::array<CompressorEngine, 3>> engines = std::make_unique<std::array<CompressorEngine, 3>>();

    // Each engine gets the same settings and is prepared with its own index as the second
    // argument, so engine i stands for quality i. That is what lets the tests below compare the
    // processor's output sample-exactly against ref[i].
    ReferenceEngines (const vedura::EngineSettings& settings, double rate)
    {
        for (int i = 0; i < 3; ++i)
        {
            (*engines)[(size_t) i].applySettings (settings);
            (*engines)[(size_t) i].prepare (rate, i);
        }
    }

    // Takes an int index for convenience; std::array's operator[] does no bounds check, so only 0
    // to 2 are valid.
    CompressorEngine& operator[] (int i) { return (*engines)[(size_t) i]; }
};

/** A programme-like signal that drives the compressor well past its threshold. */
void makeProgramme (std::vector<double>& left, std::vector<double>& right, int length)
{
    // Different sines on the two channels, so any swap or mix-up between left and right changes
    // the result.
    left = makeSine (length, 220.0, 0.7);
    right = makeSine (length, 331.0, 0.5);
}
} // namespace

// Empty subclass that only gives the TEST_F cases below their own suite name over the shared
// fixture.
class ProcessorTest : public ProcessorFixture {};

TEST_F (ProcessorTest, QualitySwitchTimelineAt48k)
{
    // Plain 1 selects Master. Setting it before prepare means the processor starts on Master with
    // no switch pending.
    setPlain ("quality", 1.0f); // Master
    prepare (48000.0, 480);
    // Reference engines built from the processor's own settings, so ASSERT_EQ can demand
    // bit-identical output rather than a tolerance.
    ReferenceEngines ref (processor->buildEngineSettings (false), 48000.0);

    const int before = 4800, after = 9600;
    std::vector<double> left, right;
    makeProgramme (left, right, before + after);
    // Untouched copies of the input feed the reference engines, since run writes the processed
    // audio back into the vectors it is given.
    auto inL = left, inR = right;

    std::vector<double> head (left.begin(), left.begin() + before), headR (right.begin(), right.begin() + before);
    // Ten blocks of 480 on Master alone, giving a known engine state at the moment the switch
    // begins.
    run (head, headR, 480);
    for (int n = 0; n < before; ++n)
    {
        double l, r;
        ref[1].processSample (inL[(size_t) n], inR[(size_t) n], 0.0, 0.0, l, r);
        // Exact equality: on a steady quality the processor adds no processing and no offset of
        // its own to engine 1's output.
        ASSERT_EQ (head[(size_t) n], l) << n;
    }

    // The switch begins at sample 4800, the first sample of the next block, which is why the
    // timeline below counts c from 0 there.
    setPlain ("quality", 0.0f); // Studio, picked up at the next block
    std::vector<double> tail (left.begin() + before, left.end()), tailR (right.begin() + before, right.end());
    run (tail, tailR, 480);

    ref[0].reset();
    // The incoming Studio engine starts from a reset and then takes Master's state. The test
    // thereby requires the processor to seed its new engine the same way at the start of a switch.
    ref[0].copyStateFrom (ref[1]);
    // At 48 kHz these are 50 ms and 40 ms. Since c runs from 0 and both comparisons below are
    // inclusive, the whole switch spans 2400 + 1920 + 1 = 4321 samples.
    const int delay = 2400, length = 1920;
    for (int c = 0; c < after; ++c)
    {
        const auto n = (size_t) (before + c);
        double mL = 0, mR = 0, sL, sR;
        // The outgoing engine is only advanced while it is still heard. Past the ramp, mL and mR
        // stay 0 and are not used.
        if (c <= delay + length)
            ref[1].processSample (inL[n], inR[n], 0.0, 0.0, mL, mR);
        // The incoming engine runs from the first sample of the switch even while silent, so its
        // state at the ramp's start matches the processor's.
        ref[0].processSample (inL[n], inR[n], 0.0, 0.0, sL, sR);

        if (c <= delay) // 2401 samples of the outgoing engine alone
        {
            ASSERT_EQ (tail[(size_t) c], mL) << c;
        }
        else if (c <= delay + length) // a 1920-sample linear ramp
        {
            // t climbs from 1/1920 at c = 2401 to exactly 1 at c = 4320. For example, c = 3360
            // gives t = 0.5, halfway between the two engines.
            const double t = (double) (c - delay) / length;
            // The expected value is written as mL + (sL - mL) * t because ASSERT_EQ is exact. An
            // algebraically equal form such as mL * (1 - t) + sL * t can differ in the last bit.
            ASSERT_EQ (tail[(size_t) c], mL + (sL - mL) * t) << c;
            ASSERT_EQ (tailR[(size_t) c], mR + (sR - mR) * t) << c;
        }
        else
        {
            // From c = 4321 on, only the Studio engine is heard.
            ASSERT_EQ (tail[(size_t) c], sL) << c;
        }
    }
}

TEST_F (ProcessorTest, SecondQualityChangeWaitsForTheSwitchToEnd)
{
    // A second processor that only makes the Studio switch. Comparing against it shows exactly
    // where the deferred second change starts to be heard.
    auto other = std::make_unique<VEDURAAudioProcessor>();
    for (auto* p : { processor.get(), other.get() })
    {
        p->setRateAndBufferSizeDetails (48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        // Prepare leaves the processor on quality plain 1 (the default listed in the state tests),
        // so writing normalised 0 here starts a Master-to-Studio switch in block 0.
        p->parameters.getParameter ("quality")->setValueNotifyingHost (0.0f);
    }

    std::vector<double> left, right;
    makeProgramme (left, right, 512 * 20);
    auto otherLeft = left, otherRight = right;

    juce::MidiBuffer midi;
    const auto runBlock = [&] (VEDURAAudioProcessor& p, std::vector<double>& l, std::vector<double>& r, int block) {
        juce::AudioBuffer<double> buffer (2, 512);
        buffer.copyFrom (0, 0, l.data() + block * 512, 512);
        buffer.copyFrom (1, 0, r.data() + block * 512, 512);
        p.processBlock (buffer, midi);
        // Only the left channel is copied back, and only left is compared below.
        std::copy_n (buffer.getReadPointer (0), 512, l.data() + block * 512);
    };

    // The switch to Studio lasts 4321 samples: blocks 0 to 8. A change to Render
    // in block 2 must not disturb it.
    for (int block = 0; block < 20; ++block)
    {
        if (block == 2)
            processor->parameters.getParameter ("quality")->setValueNotifyingHost (1.0f);
        runBlock (*processor, left, right, block);
        runBlock (*other, otherLeft, otherRight, block);
    }

    // The first switch's 4321 samples end inside block 8 (samples 4096 to 4607). The deferred
    // change then starts at block 9, sample 4608, and holds the outgoing output for its own 2401
    // samples, so both processors agree through 4608 + 2400 = 7008.
    for (int n = 0; n < 9 * 512 + 2401; ++n)
        ASSERT_EQ (left[(size_t) n], otherLeft[(size_t) n]) << n;

    double difference = 0.0;
    for (int n = 9 * 512 + 2401; n < 20 * 512; ++n)
        difference = std::max (difference, std::abs (left[(size_t) n] - otherLeft[(size_t) n]));
    // Once the ramp toward Render begins at 7009, the outputs must part by more than 1e-6.
    // Otherwise the deferred change was dropped rather than queued.
    EXPECT_GT (difference, 1.0e-6) << "the second switch never started";
}

TEST_F (ProcessorTest, RenderQualityAtPrepareIsHeardAtOnce)
{
    setPlain ("quality", 2.0f);
    prepare (44100.0, 256);
    // Render reports 248 samples of latency. The bypass test below expects the same 248-sample
    // delay in every quality.
    EXPECT_EQ (processor->getLatencySamples(), 248);
    ReferenceEngines ref (processor->buildEngineSettings (false), 44100.0);

    std::vector<double> left, right;
    makeProgramme (left, right, 1500);
    const auto inL = left, inR = right;
    run (left, right, 256);
    for (size_t n = 0; n < left.size(); ++n)
    {
        double l, r;
        // With Render chosen before prepare there is no switch, so engine 2's output is heard from
        // the very first sample.
        ref[2].processSample (inL[n], inR[n], 0.0, 0.0, l, r);
        ASSERT_EQ (left[n], l) << n;
        ASSERT_EQ (right[n], r) << n;
    }
}

TEST_F (ProcessorTest, BypassAndZeroMixGiveTheSanitisedInputDelayedBy248InEveryMode)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int quality = 0; quality < 3; ++quality)
    {
        for (bool useBypass : { true, false })
        {
            SCOPED_TRACE (juce::String (quality) + (useBypass ? " bypass" : " mix 0"));
            // A fresh processor for each of the six cases, so no delay-line or parameter state
            // carries over from the previous one.
            processor = std::make_unique<VEDURAAudioProcessor>();
            setPlain ("quality", (float) quality);
            setPlain (useBypass ? "bypass" : "mix", useBypass ? 1.0f : 0.0f);
            // 12 dB of makeup is set so the test shows that neither the bypass path nor a zero mix
            // applies it.
            setPlain ("makeup", 12.0f);
            prepare (48000.0, 100);

            std::vector<double> left, right;
            makeProgramme (left, right, 1200);
            // NaN, infinity and ±1000 sit on consecutive samples. After the delay they must come
            // out at samples 548 to 551 as 0, 0, 128 and -128.
            left[300] = nan;
            right[301] = std::numeric_limits<double>::infinity();
            left[302] = 1000.0;
            right[303] = -1000.0;
            const auto inL = left, inR = right;
            run (left, right, 100);

            for (size_t n = 0; n < left.size(); ++n)
            {
                // The first 248 output samples are silent because the delay line starts cleared.
                // For example, output 548 is sanitised (inL[300]) = 0.
                const double expectedL = n < 248 ? 0.0 : sanitised (inL[n - 248]);
                const double expectedR = n < 248 ? 0.0 : sanitised (inR[n - 248]);
                ASSERT_EQ (left[n], expectedL) << n;
                ASSERT_EQ (right[n], expectedR) << n;
            }
        }
    }
}

TEST_F (ProcessorTest, FloatPathMatchesDoublePathRoundedToFloat)
{
    prepare (48000.0, 64);
    auto other = std::make_unique<VEDURAAudioProcessor>();
    other->setRateAndBufferSizeDetails (48000.0, 64);
    other->prepareToPlay (48000.0, 64);

    std::vector<double> left, right;
    makeProgramme (left, right, 640);
    // Inputs are rounded to float first, so both processors see identical values. The float path
    // must then equal the double path's output rounded once at the end.
    for (auto& x : left) x = (double) (float) x;
    for (auto& x : right) x = (double) (float) x;

    juce::MidiBuffer midi;
    for (int start = 0; start < 640; start += 64)
    {
        juce::AudioBuffer<double> d (2, 64);
        juce::AudioBuffer<float> f (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                const double x = (ch == 0 ? left : right)[(size_t) (start + i)];
                d.setSample (ch, i, x);
                f.setSample (ch, i, (float) x);
            }
        // Two independent processors run in lockstep, block by block, so their internal states
        // stay comparable.
        processor->processBlock (d, midi);
        other->processBlock (f, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (f.getSample (ch, i), (float) d.getSample (ch, i));
    }
}

TEST_F (ProcessorTest, ExternalSidechainOnWithoutTheBusBehavesLikeOff)
{
    setPlain ("externalSc", 1.0f);
    setPlain ("threshold", -30.0f);
    prepare (48000.0, 256);
    auto reference = std::make_unique<VEDURAAudioProcessor>();
    // The reference keeps externalSc at its default. setPlain only acts on the fixture's
    // processor, so the threshold is converted to a normalised value by hand here.
    reference->parameters.getParameter ("threshold")->setValueNotifyingHost (
        reference->parameters.getParameter ("threshold")->convertTo0to1 (-30.0f));
    reference->setRateAndBufferSizeDetails (48000.0, 256);
    reference->prepareToPlay (48000.0, 256);

    std::vector<double> left, right;
    makeProgramme (left, right, 4096);
    auto refLeft = left, refRight = right;
    run (left, right, 256);
    // run drives the fixture's processor, so swapping lets it render the reference. The second
    // swap restores the original processor for the checks below.
    std::swap (processor, reference);
    run (refLeft, refRight, 256);
    std::swap (processor, reference);

    EXPECT_EQ (left, refLeft);
    EXPECT_EQ (right, refRight);
    // Proves real compression happened, so the equality above is not just two processors passing
    // audio through unchanged.
    EXPECT_GT (processor->gainReductionDb.load(), 1.0f);
}

TEST_F (ProcessorTest, EnabledSidechainFeedsTheDetector)
{
    using Set = juce::AudioChannelSet;
    for (const auto& sidechainSet : { Set::mono(), Set::stereo() })
    {
        SCOPED_TRACE (sidechainSet.getDescription());
        processor = std::make_unique<VEDURAAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (Set::stereo());
        layout.inputBuses.add (sidechainSet);
        layout.outputBuses.add (Set::stereo());
        // The layout must be accepted before prepare, so that the buffers carry 3 channels (mono
        // key) or 4 channels (stereo key).
        ASSERT_TRUE (processor->setBusesLayout (layout));
        setPlain ("externalSc", 1.0f);
        setPlain ("threshold", -30.0f);
        prepare (48000.0, 256);

        const int channels = processor->getTotalNumInputChannels();
        ASSERT_EQ (channels, 2 + sidechainSet.size());
        const auto key = makeSine (256, 200.0, 0.8);
        juce::MidiBuffer midi;
        const auto runBlocks = [&] (bool keyOn) {
            for (int block = 0; block < 40; ++block)
            {
                juce::AudioBuffer<double> buffer (channels, 256);
                buffer.clear();
                for (int i = 0; i < 256; ++i)
                {
                    // The main input stays at 0.01 amplitude (about -40 dB), below the -30 dB
                    // threshold, so any gain reduction can only come from the key.
                    buffer.setSample (0, i, 0.01 * std::sin (i * 0.1));
                    buffer.setSample (1, i, 0.01 * std::sin (i * 0.1));
                    if (keyOn)
                        buffer.setSample (2, i, key[(size_t) i]); // the one sidechain channel or its left
                }
                processor->processBlock (buffer, midi);
            }
            // Gain reduction is read after 40 blocks (10240 samples), long enough for the detector
            // to settle.
            return processor->gainReductionDb.load();
        };
        // The silent-key run comes first on the same processor. The keyed run therefore also shows
        // that the detector rises from an idle state.
        EXPECT_LT (runBlocks (false), 0.01f) << "a quiet main input with a silent key must not compress";
        EXPECT_GT (runBlocks (true), 3.0f) << "a loud key on the sidechain must compress";
    }
}

TEST_F (ProcessorTest, MetersDecayAt1448DbPerSecondAndIgnoreNonFiniteInput)
{
    prepare (48000.0, 480);
    std::vector<double> left (480, 0.0), right (480, 0.0);
    // A single full-scale sample at 0 dB, followed by a NaN and an infinity that the meter must
    // skip rather than reset on or latch.
    left[0] = 1.0;
    left[1] = std::numeric_limits<double>::quiet_NaN();
    right[2] = std::numeric_limits<double>::infinity();
    run (left, right, 480);
    EXPECT_TRUE (std::isfinite (processor->inputLevelDb.load()));
    // The peak at sample 0 then decays over the remaining 479 samples: -14.48 × 479 / 48000 ≈
    // -0.1445 dB. This shows decay happens per sample, not once per block.
    EXPECT_NEAR (processor->inputLevelDb.load(), -14.48 * 479.0 / 48000.0, 1.0e-3);

    for (int i = 0; i < 100; ++i) // one second of silence
    {
        std::vector<double> l (480, 0.0), r (480, 0.0);
        run (l, r, 480);
    }
    // 100 blocks of 480 is exactly 48000 samples, one second. The total decay is therefore -14.48
    // × (1 + 479/48000) ≈ -14.62 dB.
    EXPECT_NEAR (processor->inputLevelDb.load(), -14.48 * (1.0 + 479.0 / 48000.0), 0.02);

    std::vector<double> loud (480, 1000.0), loudR (480, 0.0);
    run (loud, loudR, 480);
    // Input of 1000 is metered after clamping to 128: 20·log10(128) ≈ 42.14 dB. Every sample
    // repeats that peak, so the block ends with no decay.
    EXPECT_NEAR (processor->inputLevelDb.load(), 20.0 * std::log10 (128.0), 1.0e-3);
}

TEST_F (ProcessorTest, ZeroLengthBlockStillPublishes)
{
    prepare (48000.0, 64);
    std::vector<double> left = makeSine (64, 1000.0, 0.5), right = left;
    run (left, right, 64);
    const float inputLevel = processor->inputLevelDb.load();

    setPlain ("bypass", 1.0f);
    // Two channels with zero samples: processBlock must handle this without touching any sample.
    juce::AudioBuffer<double> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);
    EXPECT_TRUE (processor->bypassActive.load());
    EXPECT_EQ (processor->gainReductionDb.load(), 0.0f);
    // With no samples there is nothing to meter or decay over, so the input level stays exactly as
    // the previous block left it.
    EXPECT_EQ (processor->inputLevelDb.load(), inputLevel);
}

TEST_F (ProcessorTest, BypassPublishesZeroGainReductionAndHostBypassCountsToo)
{
    setPlain ("threshold", -30.0f);
    prepare (48000.0, 512);
    std::vector<double> left, right;
    makeProgramme (left, right, 4096);
    run (left, right, 512);
    EXPECT_GT (processor->gainReductionDb.load(), 1.0f);
    EXPECT_FALSE (processor->bypassActive.load());

    makeProgramme (left, right, 512);
    // The bypass parameter stays off here. Only run's last argument is set, so this shows the
    // host's bypass route alone raises bypassActive and zeroes gain reduction.
    run (left, right, 512, true);
    EXPECT_TRUE (processor->bypassActive.load());
    EXPECT_EQ (processor->gainReductionDb.load(), 0.0f);

    // reset clears the bypass flag and drops the input meter to its -120 dB floor.
    processor->reset();
    EXPECT_FALSE (processor->bypassActive.load());
    EXPECT_EQ (processor->inputLevelDb.load(), -120.0f);
}

TEST_F (ProcessorTest, ProcessBlockNeverAllocates)
{
    // Without an active counter, the zero count at the end would prove nothing, so the test is
    // skipped instead.
    if (! ScopedAllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    setPlain ("externalSc", 1.0f);
    setPlain ("noise", 1.0f);
    prepare (48000.0, 256);

    // Four channels: stereo main plus stereo sidechain, matching the layout set above.
    juce::AudioBuffer<float> floats (4, 256);
    juce::AudioBuffer<double> doubles (4, 256);
    juce::MidiBuffer midi;
    size_t allocations = 0;
    for (int block = 0; block < 30; ++block)
    {
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                floats.setSample (ch, i, 0.5f * std::sin ((float) (block * 256 + i) * 0.05f));
                doubles.setSample (ch, i, 0.5 * std::sin ((block * 256 + i) * 0.05));
            }
        // From block 5 a Studio switch runs, and at 256 samples per block its 4321 samples cover
        // about 17 blocks. Block 20 then turns bypass on, so every counted path is exercised.
        if (block == 5)
            setPlain ("quality", 0.0f); // a switch runs two engines
        if (block == 20)
            setPlain ("bypass", 1.0f);

        // The counter is created after the buffer filling and parameter writes, so only the three
        // processing calls are counted.
        ScopedAllocationCounter counter;
        processor->processBlock (floats, midi);
        processor->processBlock (doubles, midi);
        processor->processBlockBypassed (doubles, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}

TEST_F (ProcessorTest, HostileSampleRatesRunAsTheEngineRuleSays)
{
    // Whatever rate a host passes, the processor runs exactly as at the rate the
    // engines use for it: engines, quality-switch timing and meter decay alike.
    struct Case { double requested; double runsAt; };
    // Each requested rate paired with the rate it must behave like. NaN gives 48000, anything too
    // high or infinite gives 768000, and anything at or below 4000, negative or zero gives 8000.
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), 48000.0 },
        { std::numeric_limits<double>::infinity(), 768000.0 },
        { -std::numeric_limits<double>::infinity(), 8000.0 },
        { 1.0e300, 768000.0 },
        { 0.0, 8000.0 },
        { -44100.0, 8000.0 },
        { 4000.0, 8000.0 },
    };
    const auto render = [] (double rate)
    {
        auto p = std::make_unique<VEDURAAudioProcessor>();
        // Studio is chosen before prepare, so rendering starts on Studio with no switch pending.
        p->parameters.getParameter ("quality")->setValueNotifyingHost (0.0f);
        p->prepareToPlay (rate, 512);
        std::vector<double> out;
        juce::AudioBuffer<double> buffer (2, 512);
        juce::MidiBuffer midi;
        // 80 blocks: at 768 kHz the crossfade starts 38400 samples into the switch.
        for (int block = 0; block < 80; ++block)
        {
            if (block == 2) // a switch to Master: its timing follows the rate
                p->parameters.getParameter ("quality")->setValueNotifyingHost (0.5f);
            for (int i = 0; i < 512; ++i)
            {
                const double x = 0.7 * std::sin ((block * 512 + i) * 0.031);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }
            // Silence after the switch shows the meters' decay.
            if (block >= 76)
                buffer.clear();
            p->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        // The meters are appended to the rendered audio, so they are held to the same exact
        // comparison.
        out.push_back (p->inputLevelDb.load());
        out.push_back (p->outputLevelDb.load());
        return out;
    };
    std::map<double, std::vector<double>> atUsableRate;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("requested rate " + juce::String (c.requested));
        const auto hostile = render (c.requested);
        // Each usable rate is rendered once and cached, since several requested rates map to the
        // same one.
        if (! atUsableRate.count (c.runsAt))
            atUsableRate[c.runsAt] = render (c.runsAt);
        const auto& expected = atUsableRate[c.runsAt];
        for (const auto x : hostile)
            ASSERT_TRUE (std::isfinite (x));
        ASSERT_EQ (hostile.size(), expected.size());
        for (size_t n = 0; n < hostile.size(); ++n)
            ASSERT_EQ (hostile[n], expected[n]) << "at " << n;
    }
}
