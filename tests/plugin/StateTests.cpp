// Saving and restoring the twelve parameter values.
#include "ParameterTable.h"
#include "ProcessorFixture.h"

namespace
{
// Parses the text and wraps it in the framework's binary form with copyXmlToBinary. A parse
// failure is recorded as a test failure, and an empty block is returned.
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
    // The root is built by concatenation with the given attributes; by default that is
    // VEDURA_STATE with schemaVersion 1.
    return "<" + root + " " + rootAttributes + ">" + params + "</" + root + ">";
}

juce::String param (const juce::String& id, const juce::String& value)
{
    // The value goes in unescaped, so cases can carry arbitrary text such as "abc" or "nan".
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// Default plain values in vedura::parameters::table order, the same order the round-trip test's
// expected array follows: threshold -12, ratio 1, attack 4, release 1, autoRelease 0, makeup 0,
// bypass 0, mix 100, scHpf 0, quality 1, noise 0, externalSc 0.
const float defaults[] = { -12.0f, 1.0f, 4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f };
} // namespace

class StateTest : public ProcessorFixture
{
protected:
    void load (const juce::MemoryBlock& block) { processor->setStateInformation (block.getData(), (int) block.getSize()); }

    // Checks all twelve parameters: the one named by changedId must equal changedValue, and every
    // other must be at its default. Passing "" matches no id, so every parameter must be at its
    // default.
    void expectDefaultsExcept (const char* changedId, float changedValue)
    {
        for (int i = 0; i < 12; ++i)
        {
            const char* id = vedura::parameters::table[i].id;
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
    // Twelve children, together with every id being present below, means each parameter is written
    // exactly once.
    EXPECT_EQ (xml->getNumChildElements(), 12);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    for (auto* id : vedura::parameters::allIds)
        EXPECT_TRUE (ids.contains (id)) << id;
    // The schema attribute belongs to the saved copy only. The live parameter tree must not gain
    // it.
    EXPECT_FALSE (processor->parameters.state.hasProperty ("schemaVersion")) << "saving must not touch the live tree";
}

TEST_F (StateTest, RoundTripCarriesEveryValue)
{
    setPlain ("threshold", -23.45f);
    setPlain ("ratio", 2.0f);
    // Every value set here differs from its default, so a parameter that fails to carry over shows
    // up as a mismatch.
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
    // Confirms the new processor starts at defaults, so every matching value below must come from
    // the loaded block.
    expectDefaultsExcept ("", 0.0f);
    load (block);
    const float expected[] = { -23.45f, 2.0f, 0.0f, 3.0f, 1.0f, 7.5f, 1.0f, 42.0f, 5.0f, 2.0f, 1.0f, 1.0f };
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (plain (vedura::parameters::table[i].id), expected[i]) << vedura::parameters::table[i].id;
}

TEST_F (StateTest, ValuesAreLimitedSnappedOrIgnored)
{
    struct Case { const char* id; const char* value; float expected; };
    // Values in range are kept. Out-of-range values are clamped (threshold 50 → 12, ratio 7 → 2,
    // makeup 30 → 24, mix -5 → 0). Steps are snapped (-12.347 → -12.35, quality 0.6 and 1.4 → 1,
    // bypass 0.7 → 1). Text that is no number reads as 0, and non-finite values are skipped,
    // leaving threshold at -12.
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
        // A fresh processor per case and a document with one PARAM, so expectDefaultsExcept can
        // check that nothing else moved.
        load (stateFromXml (document (param (c.id, c.value))));
        expectDefaultsExcept (c.id, c.expected);
    }
}

TEST_F (StateTest, BadEntriesAreSkippedOneByOne)
{
    // An unknown id, a missing id, a missing value and a non-PARAM tag sit ahead of valid entries.
    // Each must be skipped on its own without ending the restore.
    const auto doc = document ("<PARAM id=\"nonexistent\" value=\"3\"/>"
                               "<PARAM value=\"3\"/>"
                               "<PARAM id=\"makeup\"/>"
                               "<OTHER id=\"mix\" value=\"50\"/>"
                               + param ("ratio", "0") + param ("threshold", "nan") + param ("makeup", "6"));
    load (stateFromXml (doc));
    EXPECT_FLOAT_EQ (plain ("ratio"), 0.0f);
    // The "nan" entry is skipped, so threshold keeps its -12 default rather than reading as 0.
    EXPECT_FLOAT_EQ (plain ("threshold"), -12.0f);
    // The earlier makeup entry without a value is skipped, and the later one applies.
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

TEST_F (StateTest, HostReadsTheRestoredValueAfterWritingAFraction)
{
    // A host may write any normalised value to a switch; the switch stays off
    // below 0.5 but reports the fraction. A restore must leave the host reading
    // exactly the stored value, whether or not the switch changes.
    struct Case { float written; const char* stored; float hostReads; };
    // Writing 0.224 leaves a switch off but reading 0.224, and 0.7 turns it on but reads 0.7.
    // After restoring "0" or "1", the host must read exactly 0 or 1 in all four pairings,
    // including those where the switch's on/off state does not change.
    const Case cases[] = { { 0.224f, "0", 0.0f }, { 0.7f, "1", 1.0f }, { 0.224f, "1", 1.0f }, { 0.7f, "0", 0.0f } };

    for (const auto* id : { vedura::ids::autoRelease, vedura::ids::noise, vedura::ids::externalSc, vedura::ids::bypass })
        for (const auto& c : cases)
        {
            ProcessorFixture::processor = std::make_unique<VEDURAAudioProcessor>();
            auto* parameter = processor->parameters.getParameter (id);
            parameter->setValueNotifyingHost (c.written);

            load (stateFromXml (document (param (id, c.stored) + param ("makeup", "3"))));
            // The switches span 0 to 1, so the normalised value the host reads equals the plain
            // value.
            EXPECT_EQ (parameter->getValue(), c.hostReads) << id << " written " << c.written << ", stored " << c.stored;
            EXPECT_EQ (plain (id), c.hostReads) << id;
        }
}

TEST_F (StateTest, SchemaVersionIsNotRead)
{
    // A foreign version number and a missing attribute both restore normally, showing the
    // attribute plays no part in reading.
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
    // Raw document text without the binary wrapper.
    processor->setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    // A valid pointer with a size of 0.
    processor->setStateInformation (valid.getData(), 0);
    // 1048577 bytes, zero-filled, beginning with a valid state. The test expects it to be refused
    // on its size alone, although its start would restore.
    juce::MemoryBlock huge (1048577, true);
    huge.copyFrom (valid.getData(), 0, valid.getSize());
    load (huge);
    // Only the first half of a valid block, cut partway through.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    load (truncated);
    // A null pointer paired with a nonzero size.
    processor->setStateInformation (nullptr, 100);
    EXPECT_FLOAT_EQ (plain ("makeup"), 5.0f);

    // The same valid block still loads afterwards, so none of the refused blocks left the
    // processor unable to restore.
    load (valid);
    EXPECT_FLOAT_EQ (plain ("makeup"), 1.0f);
}

//==============================================================================
// Blocks from anywhere: a project or preset file made by someone else.
namespace
{
/** The framework's wrapper around raw document bytes: magic, length, text, NUL. */
juce::MemoryBlock wrap (const std::string& text)
{
    juce::MemoryOutputStream out;
    // The length field counts the text bytes only; the NUL written last is not included.
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A wrapper header with the given length field (and magic), for blocks built by hand. */
juce::MemoryBlock operator+ (juce::MemoryBlock block, const std::string& bytes)
{
    // Appends raw bytes after a block, so header (n) + text yields wrappers whose length field can
    // disagree with the content that follows.
    block.append (bytes.data(), bytes.size());
    return block;
}

juce::MemoryBlock header (int declaredLength, unsigned int magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (declaredLength);
    return out.getMemoryBlock();
}

std::string repeat (const std::string& s, int times)
{
    std::string result;
    result.reserve (s.size() * (size_t) times);
    // Gives times copies of s; zero gives an empty string.
    for (int i = 0; i < times; ++i)
        result += s;
    return result;
}

// Sets makeup to 1: refused blocks must leave makeup at 5, and blocks within the limits must apply
// this 1.
const std::string makeupOne = "<PARAM id=\"makeup\" value=\"1\"/>";

// Depth elements nested inside one another, e.g. nested (2) is "<a><a></a></a>". Inside the root,
// nested (63) makes 64 levels, which restores, and nested (64) makes 65, which must not.
std::string nested (int depth) { return repeat ("<a>", depth) + repeat ("</a>", depth); }

/** The restore as the framework's own reader did it before, kept as the oracle
    for documents that reader handles safely. */
void restoreWithFrameworkReader (VEDURAAudioProcessor& processor, const juce::MemoryBlock& block)
{
    // Unwraps with the framework's own reader. A null document, or a root whose name does not
    // match the state type, leaves everything unchanged. hasTagName compares without regard to
    // case, which the lowercase root among the documents below exercises.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr || ! xml->hasTagName (processor.parameters.state.getType()))
        return;
    const auto incoming = juce::ValueTree::fromXml (*xml);
    auto current = processor.parameters.copyState();
    // Iterates only direct children of the root, so a PARAM nested inside another PARAM is never
    // read.
    for (const auto& child : incoming)
    {
        const auto id = child.getProperty ("id").toString();
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr || ! child.hasProperty ("value"))
            continue;
        // A missing id has already been skipped above. The var's conversion reads text that is no
        // number as 0.
        const float v = static_cast<float> (child.getProperty ("value"));
        if (! std::isfinite (v))
            continue;
        // A round trip through the normalised range clamps to [0, 1] and lets convertFrom0to1 snap
        // to the parameter's steps. For example, makeup 30 lands on 1 and comes back as 24.
        const float u = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (v)));
        // Every matching id in the copy is updated. A later PARAM with the same id therefore
        // overwrites an earlier one.
        for (auto target : current)
            if (target.getProperty ("id").toString() == id)
                target.setProperty ("value", static_cast<double> (u), nullptr);
    }
    // The whole edited copy replaces the state at once, so parameters not mentioned keep their
    // current values.
    processor.parameters.replaceState (current);
}
} // namespace

TEST_F (StateTest, HostileBlocksRestoreNothingAndReturn)
{
    struct Case { const char* what; juce::MemoryBlock block; };
    // Each block either breaks the wrapper's framing, declares a document type, or goes one past
    // the element or depth limits. In every case the makeup 1 inside must not apply.
    const Case cases[] = {
        // Sent the framework's reader into an endless loop.
        { "processing instruction with a lone lead byte", wrap ("<A><?\xc3?></A>") },
        // Overflowed its stack.
        { "recursive entity", wrap ("<!DOCTYPE V [<!ENTITY a \"x&a;\">]><VEDURA_STATE><PARAM id=\"makeup\" value=\"&a;\"/></VEDURA_STATE>") },
        { "any document type declaration", wrap ("<!DOCTYPE VEDURA_STATE><VEDURA_STATE>" + makeupOne + "</VEDURA_STATE>") },
        { "100,000 nested elements", wrap ("<VEDURA_STATE>" + makeupOne + nested (100000) + "</VEDURA_STATE>") },
        // Read past the end of its buffer.
        { "truncated UTF-8 in an attribute", wrap ("<VEDURA_STATE a=\"\xe5") },
        { "truncated UTF-8 at the block's end, no NUL", header (64) + "<VEDURA_STATE a=\"\xe5" },
        // Took tens of seconds to tear down.
        { "20,000 nested elements", wrap ("<VEDURA_STATE>" + makeupOne + nested (20000) + "</VEDURA_STATE>") },
        { "one element more than the limit", wrap ("<VEDURA_STATE>" + repeat (makeupOne, 10000) + "</VEDURA_STATE>") },
        { "one level deeper than the limit", wrap ("<VEDURA_STATE>" + makeupOne + nested (64) + "</VEDURA_STATE>") },
        { "declared length negative", header (-1) + "<VEDURA_STATE>" + makeupOne + "</VEDURA_STATE>" },
        { "declared length zero", header (0) + "<VEDURA_STATE>" + makeupOne + "</VEDURA_STATE>" },
        { "declared length ends inside the document", header (20) + "<VEDURA_STATE>" + makeupOne + "</VEDURA_STATE>" },
        { "wrong magic", header (47, 0x21324357) + "<VEDURA_STATE>" + makeupOne + "</VEDURA_STATE>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Makeup is reset to 5 before each case on the same processor, so any partial restore from
        // a case shows up as a change.
        setPlain ("makeup", 5.0f);
        load (c.block);
        EXPECT_FLOAT_EQ (plain ("makeup"), 5.0f);
    }
}

TEST_F (StateTest, LimitsAreFarAboveARealState)
{
    // The deepest and the largest documents the limits allow still restore.
    for (const auto& doc : { "<VEDURA_STATE>" + makeupOne + nested (63) + "</VEDURA_STATE>",
                             "<VEDURA_STATE>" + repeat (makeupOne, 9999) + "</VEDURA_STATE>" })
    {
        setPlain ("makeup", 5.0f);
        load (wrap (doc));
        EXPECT_FLOAT_EQ (plain ("makeup"), 1.0f) << doc.substr (0, 80);
    }
}

TEST_F (StateTest, TextThatIsNotUtf8NamesNoParameterAndEndsANumber)
{
    // "3\xe5" reads as 3, because the invalid byte ends the number. "mix\xe5" names no parameter,
    // so mix stays at 100. "\xff-3" has no number before the bad byte, so it reads as 0.
    load (wrap ("<VEDURA_STATE><PARAM id=\"makeup\" value=\"3\xe5\"/><PARAM id=\"mix\xe5\" value=\"7\"/>"
                "<PARAM id=\"threshold\" value=\"\xff-3\"/></VEDURA_STATE>"));
    EXPECT_FLOAT_EQ (plain ("makeup"), 3.0f);
    EXPECT_FLOAT_EQ (plain ("mix"), 100.0f);
    EXPECT_FLOAT_EQ (plain ("threshold"), 0.0f) << "text that is no number reads as 0";
}

TEST_F (StateTest, RestoresExactlyAsTheFrameworkReaderDid)
{
    // Documents the framework's reader handles safely, with the odd corners of
    // its reading: the hardened restore must end in the very same values.
    const std::string documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VEDURA_STATE schemaVersion=\"1\"><PARAM id=\"threshold\" value=\"-20.5\"/></VEDURA_STATE>",
        "<vedura_state><PARAM id=\"makeup\" value=\"4\"/></vedura_state>",
        "<VEDURA_STATE><PARAM id='mix' value=' 12abc'/><PARAM id=\"makeup\" value=\"1e1\"/><PARAM id=\"ratio\" value=\"+2\"/></VEDURA_STATE>",
        "<VEDURA_STATE><PARAM id=\"m&#97;keup\" value=\"&#x33;.5\"/><PARAM id=\"mix\" value=\"&lt;5\"/></VEDURA_STATE>",
        "<VEDURA_STATE><PARAM id=\"makeup\" value=\"2\" value=\"9\"/><PARAM id=\"makeup\" value=\"6\"/><PARAM id=\"makeup\"/></VEDURA_STATE>",
        "<VEDURA_STATE><PARAM id=\"makeup\" base64:value=\"4.AAAAAA\"/><PARAM id=\"mix\" base64:value=\"!!\"/>"
            "<PARAM base64:id=\"5.bWl4AA\" value=\"3\"/></VEDURA_STATE>",
        "<VEDURA_STATE>text<!-- a comment --><PARAM id=\"attack\" value=\"2\"><PARAM id=\"release\" value=\"3\"/></PARAM>"
            "<![CDATA[<PARAM id=\"mix\" value=\"1\"/>]]><X id=\"quality\" value=\"0\"/></VEDURA_STATE>",
        "<VEDURA_STATE><PARAM id=\"threshold\" value=\"1e39\"/><PARAM id=\"mix\" value=\"-1e39\"/><PARAM id=\"makeup\" value=\"0x10\"/>"
            "<PARAM id=\"scHpf\" value=\"3.999\"/><PARAM id=\"bypass\" value=\"0.4\"/><PARAM id=\"noise\" value=\"true\"/></VEDURA_STATE>",
        "<VEDURA_STATE><PARAM id=\"makeup\" value=\"8\"/></VEDURA_STATE><PARAM id=\"mix\" value=\"8\"/>",
        "<OTHER><PARAM id=\"makeup\" value=\"8\"/></OTHER>",
        "<VEDURA_STATE><PARAM id=\"makeup\" value=\"8\"/>",
    };
    // Each document is restored twice: by the framework reader into a stack processor, and by load
    // into a fresh fixture processor. Every parameter must then agree exactly.
    for (const auto& doc : documents)
    {
        SCOPED_TRACE (doc);
        const auto block = wrap (doc);
        VEDURAAudioProcessor expected;
        restoreWithFrameworkReader (expected, block);
        ProcessorFixture::processor = std::make_unique<VEDURAAudioProcessor>();
        load (block);
        // Compares each parameter's raw plain value with exact equality, so even a last-bit
        // difference from another parsing route fails.
        for (auto* id : vedura::parameters::allIds)
            EXPECT_EQ (plain (id), expected.parameters.getRawParameterValue (id)->load()) << id;
    }
}
