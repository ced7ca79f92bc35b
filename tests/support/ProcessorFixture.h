#pragma once

#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <memory>
#include <vector>

/** A processor with helpers to set parameters the way a host does and to run
    double-precision blocks of a given signal. */
class ProcessorFixture : public ::testing::Test
{
protected:
    std::unique_ptr<VEDURAAudioProcessor> processor = std::make_unique<VEDURAAudioProcessor>();

    /** Sets a parameter from its plain value, through the host interface. */
    void setPlain (const char* id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Writes a raw value straight into the parameter's atomic, as a host that
        bypasses range checks would. */
    void setRaw (const char* id, float raw) { processor->parameters.getRawParameterValue (id)->store (raw); }

    float plain (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void prepare (double rate = 48000.0, int block = 512)
    {
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
    }

    /** Runs `left` / `right` through the processor in blocks of blockSize and
        returns the output (in place). */
    void run (std::vector<double>& left, std::vector<double>& right, int blockSize = 512, bool bypassed = false)
    {
        juce::MidiBuffer midi;
        const int total = (int) left.size();
        const int channels = processor->getTotalNumInputChannels();
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            juce::AudioBuffer<double> buffer (std::max (2, channels), n);
            buffer.clear();
            buffer.copyFrom (0, 0, left.data() + start, n);
            buffer.copyFrom (1, 0, right.data() + start, n);
            if (bypassed)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
            std::copy_n (buffer.getReadPointer (0), n, left.data() + start);
            std::copy_n (buffer.getReadPointer (1), n, right.data() + start);
        }
    }
};

/** A sine of the given frequency and peak, optionally gated on after `delay` samples. */
std::vector<double> makeSine (int length, double frequency, double peak, double rate = 48000.0);
