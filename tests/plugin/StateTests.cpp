// Saving and restoring the twelve parameter values.
#include "ParameterIds.h"
#include "ProcessorFixture.h"

namespace
{
juce::MemoryBlock stateFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

juce::String document (const juce::String& params, const juce::String& root = "VEDURA_STATE",
                       const juce::String& rootAttributes = "schemaVersion=\"1\"")
{
    return "<" + root + " " + rootAttributes + ">" + params + "</" + root + ">";
}

juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

const float defaults[] = { -12.0f, 1.0f, 4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f };
} // namespace

class StateTest : public ProcessorFixture
{
protected:
    void load (const juce::MemoryBlock& block) { processor->setStateInformation (block.getData(), (int) block.getSize()); }

    void expectDefaultsExcept (const char* changedId, float changedValue)
    {
        for (int i = 0; i < 12; ++i)
        {
            const char* id = vedura::ids::all[i];
            EXPECT_FLOAT_EQ (plain (id), juce::String (id) == changedId ? changedValue : defaults[i]) << id;
        }
    }
};

TEST_F (StateTest, SavedDocumentHasTheSchemaAndOneParamPerId)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VEDURA_STATE");
    EXPECT_EQ (xml->getStringAttribute ("schemaVersion"), "1");
    EXPECT_EQ (xml->getNumChildElements(), 12);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    for (auto* id : vedura::ids::all)
        EXPECT_TRUE (ids.contains (id)) << id;
    EXPECT_FALSE (processor->parameters.state.hasProperty ("schemaVersion")) << "saving must not touch the live tree";
}

TEST_F (StateTest, RoundTripCarriesEveryValue)
{
    setPlain ("threshold", -23.45f);
    setPlain ("ratio", 2.0f);
    setPlain ("attack", 0.0f);
    setPlain ("release", 3.0f);
    setPlain ("autoRelease", 1.0f);
    setPlain ("makeup", 7.5f);
    setPlain ("bypass", 1.0f);
    setPlain ("mix", 42.0f);
    setPlain ("scHpf", 5.0f);
    setPlain ("quality", 2.0f);
    setPlain ("noise", 1.0f);
    setPlain ("externalSc", 1.0f);
    juce::MemoryBlock block;
    processor->getStateInformation (block);

    ProcessorFixture::processor = std::make_unique<VEDURAAudioProcessor>();
    expectDefaultsExcept ("", 0.0f);
    load (block);
    const float expected[] = { -23.45f, 2.0f, 0.0f, 3.0f, 1.0f, 7.5f, 1.0f, 42.0f, 5.0f, 2.0f, 1.0f, 1.0f };
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (plain (vedura::ids::all[i]), expected[i]) << vedura::ids::all[i];
}

TEST_F (StateTest, ValuesAreLimitedSnappedOrIgnored)
{
    struct Case { const char* id; const char* value; float expected; };
    const Case cases[] = {
        { "threshold", "-20", -20.0f },
        { "threshold", "50", 12.0f },
        { "threshold", "-12.347", -12.35f },
        { "threshold", "abc", 0.0f },
        { "threshold", "nan", -12.0f },
        { "threshold", "inf", -12.0f },
        { "threshold", "-inf", -12.0f },
        { "mix", "abc", 0.0f },
        { "mix", "-5", 0.0f },
        { "ratio", "7", 2.0f },
        { "quality", "1.4", 1.0f },
        { "quality", "0.6", 1.0f },
        { "attack", "-3", 0.0f },
        { "bypass", "0.7", 1.0f },
        { "makeup", "30", 24.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.value);
        ProcessorFixture::processor = std::make_unique<VEDURAAudioProcessor>();
        load (stateFromXml (document (param (c.id, c.value))));
        expectDefaultsExcept (c.id, c.expected);
    }
}

TEST_F (StateTest, BadEntriesAreSkippedOneByOne)
{
    const auto doc = document ("<PARAM id=\"nonexistent\" value=\"3\"/>"
                               "<PARAM value=\"3\"/>"
                               "<PARAM id=\"makeup\"/>"
                               "<OTHER id=\"mix\" value=\"50\"/>"
                               + param ("ratio", "0") + param ("threshold", "nan") + param ("makeup", "6"));
    load (stateFromXml (doc));
    EXPECT_FLOAT_EQ (plain ("ratio"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("threshold"), -12.0f);
    EXPECT_FLOAT_EQ (plain ("makeup"), 6.0f);
    EXPECT_FLOAT_EQ (plain ("mix"), 50.0f) << "any child element carrying an id and value applies";
}

TEST_F (StateTest, UnmentionedParametersKeepTheirCurrentValues)
{
    setPlain ("makeup", 9.0f);
    load (stateFromXml (document (param ("threshold", "-20"))));
    EXPECT_FLOAT_EQ (plain ("threshold"), -20.0f);
    EXPECT_FLOAT_EQ (plain ("makeup"), 9.0f);
}

TEST_F (StateTest, SchemaVersionIsNotRead)
{
    for (const auto& attributes : { juce::String ("schemaVersion=\"7\""), juce::String() })
    {
        ProcessorFixture::processor = std::make_unique<VEDURAAudioProcessor>();
        load (stateFromXml (document (param ("makeup", "3"), "VEDURA_STATE", attributes)));
        EXPECT_FLOAT_EQ (plain ("makeup"), 3.0f) << attributes;
        EXPECT_FALSE (processor->parameters.state.hasProperty ("schemaVersion"));
    }
}

TEST_F (StateTest, UnusableBlocksChangeNothing)
{
    setPlain ("makeup", 5.0f);
    juce::MemoryBlock valid = stateFromXml (document (param ("makeup", "1")));

    // Other plug-ins' roots, raw text that is not the framework's wrapper,
    // empty and over-long blocks.
    load (stateFromXml (document (param ("makeup", "1"), "OTHER_PLUGIN")));
    const juce::String text = document (param ("makeup", "1"));
    processor->setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    processor->setStateInformation (valid.getData(), 0);
    juce::MemoryBlock huge (1048577, true);
    huge.copyFrom (valid.getData(), 0, valid.getSize());
    load (huge);
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    load (truncated);
    processor->setStateInformation (nullptr, 100);
    EXPECT_FLOAT_EQ (plain ("makeup"), 5.0f);

    load (valid);
    EXPECT_FLOAT_EQ (plain ("makeup"), 1.0f);
}
