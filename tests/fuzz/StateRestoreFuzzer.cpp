// libFuzzer target: any bytes a host may hand to setStateInformation. Each input
// is restored into a fresh processor, which must then keep every parameter in
// its range, process a block to finite output, and save a state that restores
// to the same values and saves byte for byte the same again.
#include "ParameterTable.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state restore fuzzer: %s\n", what);
    std::abort();
}

void checkParametersInRange (VEDURAAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            fail ("a parameter without a range");
        const float raw = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (raw) || raw < range.start || raw > range.end)
            fail ("a parameter outside its range");
        const float normalised = ranged->getValue();
        if (! (normalised >= 0.0f && normalised <= 1.0f))
            fail ("a normalised value outside 0..1");
    }
}

void checkProcessesToFiniteOutput (VEDURAAudioProcessor& processor)
{
    constexpr int blockSize = 64;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (std::max (2, processor.getTotalNumInputChannels()), blockSize);
    buffer.clear();
    for (int i = 0; i < blockSize; ++i)
    {
        buffer.setSample (0, i, 0.8f * std::sin ((float) i * 0.2f));
        buffer.setSample (1, i, 0.5f);
    }
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                fail ("non-finite output");
    if (! std::isfinite (processor.gainReductionDb.load()) || ! std::isfinite (processor.outputLevelDb.load()))
        fail ("a non-finite meter value");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter tree needs the framework's message manager, as in any host.
    // It stays up until the process ends: torn down among the static objects at
    // exit, the framework would touch its own already-destroyed singletons.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const int sizeInBytes = (int) std::min (size, (std::size_t) std::numeric_limits<int>::max());

    auto restored = std::make_unique<VEDURAAudioProcessor>();
    restored->setStateInformation (data, sizeInBytes);
    checkParametersInRange (*restored);

    juce::MemoryBlock saved;
    restored->getStateInformation (saved);

    auto again = std::make_unique<VEDURAAudioProcessor>();
    again->setStateInformation (saved.getData(), (int) saved.getSize());
    for (auto* id : vedura::parameters::allIds)
        if (again->parameters.getRawParameterValue (id)->load() != restored->parameters.getRawParameterValue (id)->load())
            fail ("a saved state restores to other values");

    juce::MemoryBlock savedAgain;
    again->getStateInformation (savedAgain);
    if (savedAgain != saved)
        fail ("saving a restored state gives other bytes");

    checkProcessesToFiniteOutput (*restored);
    return 0;
}
