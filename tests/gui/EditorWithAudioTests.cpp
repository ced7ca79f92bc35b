// The editor on the desktop while an audio thread processes blocks and the host
// automates parameters: the two threads may share only atomics. The
// ThreadSanitizer build (scripts/run-sanitizers.sh) runs this to find races.
#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

TEST (EditorWithAudio, TimerAndPaintingRunBesideTheAudioThreadAndHostAutomation)
{
    constexpr int blockSize = 256;
    VEDURAAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    std::atomic<bool> stop { false }, allFinite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop.load(); ++n)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = 0.9f * std::sin ((float) (n * blockSize + i) * 0.05f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        allFinite = false;
            ++blocks;
        }
    });

    // The message thread: host automation of every kind of parameter, the
    // editor's 60 Hz timer and its repaints, all from the dispatch loop.
    auto& parameters = processor.parameters;
    for (int step = 0; step < 40 || blocks.load() < 40; ++step)
    {
        parameters.getParameter ("threshold")->setValueNotifyingHost (step % 2 == 0 ? 0.2f : 0.6f);
        parameters.getParameter ("ratio")->setValueNotifyingHost ((float) (step % 3) / 2.0f);
        parameters.getParameter ("quality")->setValueNotifyingHost (step % 10 < 5 ? 0.0f : 0.5f);
        parameters.getParameter ("bypass")->setValueNotifyingHost (step % 16 == 15 ? 1.0f : 0.0f);
        parameters.getParameter ("mix")->setValueNotifyingHost (step % 4 == 0 ? 0.5f : 1.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (15);
    }

    stop = true;
    audio.join();
    editor.reset();

    EXPECT_TRUE (allFinite.load());
    EXPECT_GE (blocks.load(), 40);
}
