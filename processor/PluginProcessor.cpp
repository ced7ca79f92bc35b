/*
 * Builds the host-facing processor from the shared parameter table and hands each block to the
 * quality switch one sample at a time. The constructor creates the parameter tree, then caches one
 * raw-value pointer per table entry; every later read goes through those pointers by table index.
 * Each block snapshots the parameters into engine settings, runs the engines, keeps decaying peak
 * envelopes for the two level meters and publishes four atomics for the editor. Saving writes the
 * parameter tree as XML with a schema version. Loading parses host bytes with the state reader,
 * clamps each value into range, swaps in the tree and then resends normalised values so host and
 * tree agree.
 */
#include "PluginProcessor.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "SavedState.h"

#include <cmath>

namespace
{
// Reported in the constructor and again at the end of every prepareToPlay.
constexpr int processorLatencySamples = vedura::CompressorEngine::latencySamples;
constexpr double tailSeconds = 16.0;
// Stamped on the saved tree's root; restoring does not read it.
const juce::Identifier schemaVersionId { "schemaVersion" };

namespace table = vedura::parameters;

// A linear range (skew 1.0, not symmetric) on a 0.01 step, with the table's unit as the host
// label.
void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const char* id, const juce::String& name,
                        float minimum, float maximum, float defaultValue, const juce::String& label)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name,
        juce::NormalisableRange<float> (minimum, maximum, 0.01f, 1.0f, false),
        defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (label)));
}

// Texts keep the table's order, so a choice parameter's index is also its position in `choices`,
// which buildEngineSettings relies on.
juce::StringArray choiceTexts (const table::Parameter& parameter)
{
    juce::StringArray texts;
    for (const auto& choice : parameter.choices)
        texts.add (juce::String::fromUTF8 (choice.text));
    return texts;
}

// The 1e-15 floor keeps silence finite: a zero envelope reads -300 dB rather than minus infinity,
// and 0.5 reads about -6.02 dB.
double decibelsOf (double linear) noexcept
{
    return 20.0 * std::log10 (std::max (linear, 1.0e-15));
}
} // namespace

//==============================================================================
VEDURAAudioProcessor::VEDURAAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, nullptr, vedura::state::rootTag, createParameterLayout())
{
    // Slot i matches table entry i, so the table::Index values address this array directly.
    for (size_t i = 0; i < rawParameters.size(); ++i)
        rawParameters[i] = parameters.getRawParameterValue (table::table[i].id);

    setLatencySamples (processorLatencySamples);
}

VEDURAAudioProcessor::~VEDURAAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VEDURAAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Every table entry becomes one framework parameter of its kind, in table order, so hosts list
    // them in layout order.
    for (const auto& p : table::table)
    {
        const juce::ParameterID id { p.id, 1 };
        switch (p.kind)
        {
            case table::Kind::number:
                addFloatParameter (layout, p.id, p.name, p.minimum, p.maximum, p.defaultValue, p.unit);
                break;
            case table::Kind::choice:
                // The float default is truncated to an index: ratio's 1.0 selects "4:1".
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, p.name, choiceTexts (p), (int) p.defaultValue));
                break;
            case table::Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue > 0.5f));
                break;
        }
    }

    return layout;
}

//==============================================================================
const juce::String VEDURAAudioProcessor::getName() const { return "VED-URA"; }

int VEDURAAudioProcessor::choiceIndex (float raw, int lastIndex) noexcept
{
    if (! std::isfinite (raw))
        return 0;
    // Truncation toward zero happens in double, so huge values cannot overflow int.
    const double truncated = std::trunc (static_cast<double> (raw));
    if (truncated < 0.0)
        return 0;
    return truncated > lastIndex ? lastIndex : static_cast<int> (truncated);
}

int VEDURAAudioProcessor::getQualityIndex() const noexcept
{
    return choiceIndex (rawParameters[table::quality]->load (std::memory_order_relaxed), table::table[table::quality].lastIndex());
}

VEDURAAudioProcessor::EngineSettings VEDURAAudioProcessor::buildEngineSettings (bool forceBypass) const noexcept
{
    // Each parameter is loaded on its own with relaxed order, so a snapshot can mix values from
    // before and after a concurrent change.
    const auto raw = [this] (table::Index index) { return rawParameters[index]->load (std::memory_order_relaxed); };
    const auto chosen = [&raw] (table::Index index)
    {
        const auto& p = table::table[index];
        // Returns the chosen entry's value, not its index: attack index 4 gives 10.0 (ms).
        return p.choices[(size_t) choiceIndex (raw (index), p.lastIndex())].value;
    };

    EngineSettings s;
    s.thresholdDb = static_cast<double> (raw (table::threshold));
    s.makeupDb = static_cast<double> (raw (table::makeup));
    // Percent to fraction: 100 becomes 1.0.
    s.mix = static_cast<double> (raw (table::mix)) * 0.01;
    s.ratio = chosen (table::ratio);
    s.attackMs = chosen (table::attack);
    s.releaseSeconds = chosen (table::release);
    s.sidechainHpfHz = chosen (table::scHpf);
    // Toggles count as on above one half, matching how the layout set their defaults.
    s.autoRelease = raw (table::autoRelease) > 0.5f;
    s.analogNoise = raw (table::noise) > 0.5f;
    s.externalSidechain = raw (table::externalSc) > 0.5f;
    // The host's bypassed-processing call forces bypass whatever the parameter says.
    s.bypass = forceBypass || raw (table::bypass) > 0.5f;
    return s;
}

//==============================================================================
void VEDURAAudioProcessor::prepareToPlay (double requestedSampleRate, int)
{
    // A host may pass any double: the engines' rule makes it a rate they run at
    // (8 kHz..768 kHz, NaN as 48 kHz), and everything here follows the engines.
    const double sampleRate = CompressorEngine::usableSampleRate (requestedSampleRate);
    // Kept for the meter decay in processBuffer, so the meters follow the rate the engines
    // actually run at.
    currentSampleRate = sampleRate;

    auto settings = buildEngineSettings (false);

    // The external side-chain only counts when the host has enabled its bus, as in
    // every block; otherwise the engines would start from a silent detector feed.
    const bool sidechainAvailable = getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0;
    settings.externalSidechain = settings.externalSidechain && sidechainAvailable;

    // Settings are built first so the engines start in the state the parameters describe.
    engines.prepare (settings, sampleRate, getQualityIndex());

    // Meters restart at rest: empty envelopes, no gain reduction and -120 dB levels.
    inputEnvelope = outputEnvelope = 0.0f;
    gainReductionDb = 0.0f;
    inputLevelDb = -120.0f;
    outputLevelDb = -120.0f;
    bypassActive = settings.bypass;
    setLatencySamples (processorLatencySamples);
}

void VEDURAAudioProcessor::releaseResources() {}

void VEDURAAudioProcessor::reset()
{
    engines.reset();

    inputEnvelope = outputEnvelope = 0.0f;
    gainReductionDb = 0.0f;
    inputLevelDb = -120.0f;
    outputLevelDb = -120.0f;
    // Reads bypass straight from the parameter, because no block has yet produced a snapshot.
    bypassActive = rawParameters[table::bypass]->load() > 0.5f;
}

void VEDURAAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { processBuffer (buffer, false); }
void VEDURAAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) { processBuffer (buffer, false); }
void VEDURAAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { processBuffer (buffer, true); }
void VEDURAAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) { processBuffer (buffer, true); }

template <typename Sample>
void VEDURAAudioProcessor::processBuffer (juce::AudioBuffer<Sample>& buffer, bool forceBypass) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // With fewer than two main channels the block is left untouched and the meters keep their last
    // values.
    auto main = getBusBuffer (buffer, true, 0);
    if (main.getNumChannels() < 2)
        return;

    auto settings = buildEngineSettings (forceBypass);

    const bool sidechainAvailable = getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0;
    // Bus buffers are views on the block's channels: nothing is allocated or copied.
    auto side = sidechainAvailable ? getBusBuffer (buffer, true, 1) : juce::AudioBuffer<Sample>();
    settings.externalSidechain = settings.externalSidechain && sidechainAvailable;

    engines.beginBlock (settings, getQualityIndex());

    // Per-sample meter decay. The envelope falls by a factor of e every 0.6 s: at 48 kHz, k =
    // exp(-1/28800), about 0.999965, which is about 8.7 dB lost per 0.6 s.
    const double k = std::exp (-1.0 / (currentSampleRate * 0.6));
    const int numSamples = main.getNumSamples();
    const int sideChannels = side.getNumChannels();
    Sample* left = main.getWritePointer (0);
    Sample* right = main.getWritePointer (1);
    // A missing channel stays null, so the loop below reads zero for a missing side-chain.
    const Sample* sideLeft = sideChannels > 0 ? side.getReadPointer (0) : nullptr;
    const Sample* sideRight = sideChannels > 1 ? side.getReadPointer (1) : nullptr;

    for (int n = 0; n < numSamples; ++n)
    {
        const double inL = static_cast<double> (left[n]);
        const double inR = static_cast<double> (right[n]);
        const double scL = sideLeft != nullptr ? static_cast<double> (sideLeft[n]) : 0.0;
        // A mono side-chain feeds its single channel to both detector inputs.
        const double scR = sideRight != nullptr ? static_cast<double> (sideRight[n]) : scL;

        double outL = 0.0, outR = 0.0;
        engines.processSample (inL, inR, scL, scR, outL, outR);

        left[n] = static_cast<Sample> (outL);
        right[n] = static_cast<Sample> (outR);

        // The meter reads the input as the engine hears it after sanitising.
        constexpr double limit = CompressorEngine::maximumInput;
        // Non-finite input counts as 0 and larger values are clamped to the engine's maximum
        // input.
        const auto sanitised = [] (double x) { return std::isfinite (x) ? juce::jlimit (-limit, limit, x) : 0.0; };
        const double inPeak = std::max (std::abs (sanitised (inL)), std::abs (sanitised (inR)));
        // Peak hold with release: a new peak takes over at once, otherwise the envelope only
        // decays.
        inputEnvelope = static_cast<float> (std::max (inPeak, static_cast<double> (inputEnvelope) * k));

        const double outPeak = std::max (std::abs (outL), std::abs (outR));
        outputEnvelope = static_cast<float> (std::max (outPeak, static_cast<double> (outputEnvelope) * k));
    }

    // Release stores after the block, for the editor's reads.
    bypassActive.store (settings.bypass, std::memory_order_release);
    // Bypass shows no gain reduction, whatever the engines still report.
    gainReductionDb.store (settings.bypass ? 0.0f : static_cast<float> (engines.getGainReductionDb()),
                           std::memory_order_release);
    inputLevelDb.store (static_cast<float> (decibelsOf (inputEnvelope)), std::memory_order_release);
    outputLevelDb.store (static_cast<float> (decibelsOf (outputEnvelope)), std::memory_order_release);
}

// The template is defined in this file, so both sample types are instantiated here for the
// processBlock overloads.
template void VEDURAAudioProcessor::processBuffer<float> (juce::AudioBuffer<float>&, bool) noexcept;
template void VEDURAAudioProcessor::processBuffer<double> (juce::AudioBuffer<double>&, bool) noexcept;

//==============================================================================
bool VEDURAAudioProcessor::supportsDoublePrecisionProcessing() const { return true; }
// Reports a 16-second tail to the host.
double VEDURAAudioProcessor::getTailLengthSeconds() const { return tailSeconds; }
bool VEDURAAudioProcessor::acceptsMidi() const { return false; }
bool VEDURAAudioProcessor::producesMidi() const { return false; }
bool VEDURAAudioProcessor::supportsMPE() const { return false; }
bool VEDURAAudioProcessor::isMidiEffect() const { return false; }

// Handing the host this parameter lets it drive bypass through the same parameter the processor
// reads.
juce::AudioProcessorParameter* VEDURAAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter (vedura::ids::bypass);
}

juce::AudioProcessorEditor* VEDURAAudioProcessor::createEditor()
{
    return new VEDURAAudioProcessorEditor (*this);
}

bool VEDURAAudioProcessor::hasEditor() const { return true; }
// A single fixed program that cannot be switched or renamed.
int VEDURAAudioProcessor::getNumPrograms() { return 1; }
int VEDURAAudioProcessor::getCurrentProgram() { return 0; }
void VEDURAAudioProcessor::setCurrentProgram (int) {}
const juce::String VEDURAAudioProcessor::getProgramName (int) { return "Master Bus"; }
void VEDURAAudioProcessor::changeProgramName (int, const juce::String&) {}

// Main input and output must be stereo. The side-chain bus is optional and, when present, may be
// disabled, mono or stereo. An empty input list fails, because a default channel set is not
// stereo.
bool VEDURAAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.inputBuses.getReference (0);
    if (mainIn != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.inputBuses.size() <= 1)
        return true;

    const auto sidechain = layouts.inputBuses.getReference (1);
    return sidechain.isDisabled() || sidechain == juce::AudioChannelSet::mono()
           || sidechain == juce::AudioChannelSet::stereo();
}

//==============================================================================
void VEDURAAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The tree is copied, so adding the version does not touch the live state. If the XML cannot
    // be created, destData is left as it was.
    auto tree = parameters.copyState();
    tree.setProperty (schemaVersionId, 1, nullptr);
    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void VEDURAAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Host-supplied bytes: decoded and parsed by the hardened reader, never by
    // the framework's XML reader.
    if (sizeInBytes < 1)
        return;
    // An unparseable block yields no value, and the current state then stays exactly as it was.
    const auto entries = vedura::state::readStateBlock (data, (size_t) sizeInBytes, vedura::state::rootTag);
    if (! entries.has_value())
        return;

    // Changes go into a copy, which replaces the live tree in one step below.
    auto current = parameters.copyState();
    static const juce::Identifier idKey { "id" }, valueKey { "value" };
    std::vector<juce::RangedAudioParameter*> restored;

    for (const auto& entry : *entries)
    {
        // Entries without an id or a value are skipped, and unknown ids are skipped below, so the
        // rest of a block still loads.
        if (! entry.id.has_value() || ! entry.value.has_value())
            continue;

        const auto id = juce::String::fromUTF8 (entry.id->data(), (int) entry.id->size());
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        const float v = static_cast<float> (*entry.value);
        if (! std::isfinite (v))
            continue;

        // Clamping the normalised form pulls out-of-range values to the nearest end of the range:
        // a saved threshold of 50 loads as 12.
        const float u = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (v)));

        // Every child with this id is updated. If the block repeats an id, the later entry wins.
        for (auto target : current)
            if (target.getProperty (idKey).toString() == id)
                target.setProperty (valueKey, static_cast<double> (u), nullptr);
        // Duplicate ids push the same parameter twice. The second pass then finds it already
        // matching and skips it.
        restored.push_back (parameter);
    }

    parameters.replaceState (current);

    // The tree pushes a value only when it differs from the plain value the
    // parameter already holds. An on/off parameter keeps the fraction a host
    // wrote (0.224 reads as off), so a restored "off" would leave the host
    // reading 0.224: give every restored parameter the normalised form of its
    // restored plain value.
    for (auto* parameter : restored)
    {
        // The target is taken from the plain value the tree now holds, after replaceState.
        const float wanted = parameter->convertTo0to1 (parameters.getRawParameterValue (parameter->getParameterID())->load());
        if (! juce::exactlyEqual (parameter->getValue(), wanted))
            parameter->setValueNotifyingHost (wanted);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's factory: each call returns a new processor, which the caller owns.
    return new VEDURAAudioProcessor();
}
