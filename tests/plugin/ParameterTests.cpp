// The twelve parameters as a host sees them, and how raw values are decoded.
#include "ParameterTable.h"
#include "ProcessorFixture.h"

#include <cmath>
#include <limits>

namespace
{
// The host-visible facts expected of one parameter.
struct ParameterCase
{
    const char* id;
    const char* name;
    const char* defaultText;
    const char* label;
    int numSteps; // 0 for continuous parameters
};

// The order must match the processor's parameter list, because the layout test compares them by
// position.
const ParameterCase parameterCases[] = {
    { "threshold", "Threshold", "-12.00", "dBFS", 0 },
    { "ratio", "Ratio", "4:1", "", 3 },
    { "attack", "Attack", "10 ms", "", 6 },
    { "release", "Release", "0.3 s", "", 4 },
    { "autoRelease", "Auto Release", "Off", "", 2 },
    { "makeup", "Makeup", "0.00", "dB", 0 },
    { "bypass", "Bypass", "Off", "", 2 },
    { "mix", "Parallel Mix", "100.00", "%", 0 },
    { "scHpf", "Sidechain HPF", "Off", "", 6 },
    { "quality", "Quality", "Master \xc2\xb7 4x", "", 3 },
    { "noise", "Analog Noise", "Off", "", 2 },
    { "externalSc", "External Sidechain", "Off", "", 2 },
};
} // namespace

using ParameterLayoutTest = ProcessorFixture;

TEST_F (ParameterLayoutTest, TwelveParametersInOrderWithNamesDefaultsAndLabels)
{
    const auto& params = processor->getParameters();
    // Stops the test before indexing past a shorter list.
    ASSERT_EQ (params.size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        const auto& expected = parameterCases[i];
        // Every parameter must be a RangedAudioParameter; a null result fails the test before it
        // is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (p->getParameterID(), expected.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        // A maximum length of 100 is long enough that no expected name is cut short.
        EXPECT_EQ (p->getName (100), expected.name);
        // The expected text is decoded as UTF-8 so that the middle dot in the quality default
        // compares as one character.
        EXPECT_EQ (p->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 (expected.defaultText)));
        EXPECT_EQ (p->getLabel(), expected.label);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        // Continuous parameters have 0 steps in the table, so their step count is not checked.
        if (expected.numSteps > 0)
            EXPECT_EQ (p->getNumSteps(), expected.numSteps);
    }
}

TEST_F (ParameterLayoutTest, ChoiceTextsAreExact)
{
    auto choices = [this] (const char* id) {
        return dynamic_cast<juce::AudioParameterChoice*> (processor->parameters.getParameter (id))->choices;
    };
    EXPECT_EQ (choices ("ratio"), (juce::StringArray { "2:1", "4:1", "10:1" }));
    EXPECT_EQ (choices ("attack"), (juce::StringArray { "0.1 ms", "0.3 ms", "1 ms", "3 ms", "10 ms", "30 ms" }));
    EXPECT_EQ (choices ("release"), (juce::StringArray { "0.1 s", "0.3 s", "0.6 s", "1.2 s" }));
    EXPECT_EQ (choices ("scHpf"), (juce::StringArray { "Off", "30 Hz", "60 Hz", "90 Hz", "120 Hz", "180 Hz" }));
    EXPECT_EQ (choices ("quality"), (juce::StringArray { juce::String::fromUTF8 ("Studio \xc2\xb7 2x"),
                                                         juce::String::fromUTF8 ("Master \xc2\xb7 4x"),
                                                         juce::String::fromUTF8 ("Render \xc2\xb7 32x") }));
    // Decoded, "Studio · 2x" is 11 characters: six letters, a space at index 6, the dot at 7, a
    // space at 8, then "2x". Encoded as UTF-8 it would be 12 bytes, so this check fails if the dot
    // is stored as raw bytes.
    EXPECT_EQ (choices ("quality")[0].length(), 11);
    EXPECT_EQ (choices ("quality")[0][7], (juce::juce_wchar) 0x00b7) << "a middle dot between single spaces";
}

TEST_F (ParameterLayoutTest, FloatRangesAreLinearOnAHundredthGrid)
{
    struct Case { const char* id; float min, max, def; };
    for (const auto& c : { Case { "threshold", -40.0f, 12.0f, -12.0f }, Case { "makeup", 0.0f, 24.0f, 0.0f },
                           Case { "mix", 0.0f, 100.0f, 100.0f } })
    {
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (processor->parameters.getParameter (c.id));
        ASSERT_NE (p, nullptr);
        EXPECT_FLOAT_EQ (p->range.start, c.min);
        EXPECT_FLOAT_EQ (p->range.end, c.max);
        EXPECT_FLOAT_EQ (p->range.interval, 0.01f);
        EXPECT_FLOAT_EQ (p->range.skew, 1.0f);
        // Defaults are compared in normalised form. For threshold that is (-12 + 40) / 52, about
        // 0.538; makeup is 0 and mix is 1.
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue(), (c.def - c.min) / (c.max - c.min));
        // With skew 1 the range is linear, so the midpoint of threshold maps to -14.
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), (c.min + c.max) / 2.0f, 1.0e-4f);
        // The round trip must land on the 0.01 grid. For threshold, -40 + 1.2345 becomes -38.77.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->convertTo0to1 (c.min + 1.2345f)), c.min + 1.23f);
    }
}

TEST_F (ParameterLayoutTest, HostPropertiesOfAFreshInstance)
{
    EXPECT_EQ (processor->getName(), "VED-URA");
    // These are 248 samples of latency.
    EXPECT_EQ (processor->getLatencySamples(), 248);
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 16.0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Master Bus");
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor->hasEditor());
    // The host's bypass control must be the "bypass" parameter itself.
    EXPECT_EQ (processor->getBypassParameter(), processor->parameters.getParameter ("bypass"));
    EXPECT_EQ (processor->getBusCount (true), 2);
    // The second input bus is the sidechain, and it starts disabled.
    EXPECT_EQ (processor->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (processor->getBus (true, 1)->isEnabled());
    // Both level meters start at the -120 dB floor.
    EXPECT_FLOAT_EQ (processor->inputLevelDb.load(), -120.0f);
    EXPECT_FLOAT_EQ (processor->outputLevelDb.load(), -120.0f);
}

TEST_F (ParameterLayoutTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    // When withSidechain is false, the layout holds only the main input bus, and the sidechain
    // field is unused.
    struct Case { Set mainIn, mainOut; bool withSidechain; Set sidechain; bool accepted; };
    // Per this table, main input and output must both be stereo, and the sidechain may be
    // disabled, mono or stereo but not 5.1.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), false, {}, true },
        { Set::stereo(), Set::stereo(), true, Set::disabled(), true },
        { Set::stereo(), Set::stereo(), true, Set::mono(), true },
        { Set::stereo(), Set::stereo(), true, Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true, Set::create5point1(), false },
        { Set::mono(), Set::stereo(), true, Set::disabled(), false },
        { Set::stereo(), Set::mono(), true, Set::disabled(), false },
        { Set::mono(), Set::mono(), false, {}, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.mainIn);
        if (c.withSidechain)
            layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.mainOut);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted)
            << c.mainIn.getDescription() << " / " << c.mainOut.getDescription() << " / " << c.sidechain.getDescription();
    }
    // A layout with no input bus at all must be rejected.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor->isBusesLayoutSupported (noInput));
}

using RawDecodingTest = ProcessorFixture;

TEST_F (RawDecodingTest, ChoiceIndexesFallBackToFirstOrLast)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float raw; double ratio, attackMs, releaseSeconds, hpfHz; int quality; };
    // Per this table, fractional indexes truncate: 1.9 selects index 1, giving 4:1 and 0.3 ms.
    // Indexes past the end clamp to the last choice, so 3.0 gives ratio 10:1 but attack 3 ms.
    // Negative values, NaN and both infinities give the first choice, while 1e30 gives the last.
    // An HPF setting of 0 means Off.
    const Case cases[] = {
        { 0.0f, 2.0, 0.1, 0.1, 0.0, 0 },
        { 1.9f, 4.0, 0.3, 0.3, 30.0, 1 },
        { 2.0f, 10.0, 1.0, 0.6, 60.0, 2 },
        { 3.0f, 10.0, 3.0, 1.2, 90.0, 2 },
        { 5.0f, 10.0, 30.0, 1.2, 180.0, 2 },
        { 99.0f, 10.0, 30.0, 1.2, 180.0, 2 },
        { 1.0e30f, 10.0, 30.0, 1.2, 180.0, 2 },
        { -0.5f, 2.0, 0.1, 0.1, 0.0, 0 },
        { -3.0f, 2.0, 0.1, 0.1, 0.0, 0 },
        { nan, 2.0, 0.1, 0.1, 0.0, 0 },
        { inf, 2.0, 0.1, 0.1, 0.0, 0 },
        { -inf, 2.0, 0.1, 0.1, 0.0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.raw);
        // The same raw value goes to all five choice parameters, so one row checks every mapping
        // at once.
        for (auto* id : { "ratio", "attack", "release", "scHpf", "quality" })
            setRaw (id, c.raw);
        // With false, bypass follows the parameter; the last check shows that true yields bypass
        // on even when the parameter is 0.
        const auto s = processor->buildEngineSettings (false);
        EXPECT_EQ (s.ratio, c.ratio);
        EXPECT_EQ (s.attackMs, c.attackMs);
        EXPECT_EQ (s.releaseSeconds, c.releaseSeconds);
        EXPECT_EQ (s.sidechainHpfHz, c.hpfHz);
        EXPECT_EQ (processor->getQualityIndex(), c.quality);
    }
}

TEST_F (RawDecodingTest, FloatsPassThroughAndFlagsCompareWithHalf)
{
    // Floats are not clamped or cleaned: a threshold of 50, above its 12 maximum, and a NaN makeup
    // both reach the settings. Mix is scaled from percent, so 37 becomes 0.37.
    setRaw ("threshold", 50.0f);
    setRaw ("makeup", std::numeric_limits<float>::quiet_NaN());
    setRaw ("mix", 37.0f);
    // Flags are on only above one half: 0.5 reads as off and 0.51 as on.
    setRaw ("autoRelease", 0.5f);
    setRaw ("noise", 0.51f);
    setRaw ("externalSc", 1.0f);
    setRaw ("bypass", 0.0f);
    auto s = processor->buildEngineSettings (false);
    EXPECT_EQ (s.thresholdDb, 50.0);
    EXPECT_TRUE (std::isnan (s.makeupDb));
    EXPECT_EQ (s.mix, 37.0 * 0.01);
    EXPECT_FALSE (s.autoRelease);
    EXPECT_TRUE (s.analogNoise);
    EXPECT_TRUE (s.externalSidechain);
    EXPECT_FALSE (s.bypass);
    EXPECT_TRUE (processor->buildEngineSettings (true).bypass);
}
