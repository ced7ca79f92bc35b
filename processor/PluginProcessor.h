#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "CompressorEngine.h"
#include "EngineSettings.h"
#include "ParameterTable.h"
#include "QualitySwitch.h"

/** The plug-in's audio processor: twelve parameters, three engines (one per
    quality mode), a crossfaded quality switch, four published meter values and
    the saved state.

    Thread use: the block operations run on the audio thread; prepareToPlay and
    reset are called while no block runs; the editor only reads the published
    atomics and changes parameters through the framework.
*/
class VEDURAAudioProcessor : public juce::AudioProcessor
{
public:
    using EngineSettings = vedura::EngineSettings;
    using CompressorEngine = vedura::CompressorEngine;

    VEDURAAudioProcessor();
    ~VEDURAAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The per-block snapshot of the raw parameter values. */
    EngineSettings buildEngineSettings (bool forceBypass) const noexcept;

    /** The engine index the raw `quality` value names (0..2). */
    int getQualityIndex() const noexcept;

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> inputLevelDb { -120.0f };
    std::atomic<float> outputLevelDb { -120.0f };
    std::atomic<bool> bypassActive { false };

private:
    template <typename Sample>
    void processBuffer (juce::AudioBuffer<Sample>& buffer, bool forceBypass) noexcept;

    static int choiceIndex (float raw, int lastIndex) noexcept;

    vedura::QualitySwitch<CompressorEngine> engines;
    std::array<std::atomic<float>*, vedura::parameters::count> rawParameters {};
    double currentSampleRate = 48000.0;
    float inputEnvelope = 0.0f;
    float outputEnvelope = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VEDURAAudioProcessor)
};
