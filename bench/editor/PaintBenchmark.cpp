// The cost of painting the editor in JUCE's software renderer: the panel alone
// (artwork, legends, meters), with the resampled fascia cached and resampled
// afresh, and the whole component tree as one repaint of the window paints
// it, at the default and the largest window size.
//
// BM_EditorSecond: the CPU an open editor costs per second of running: 60
// ticks, each followed by the paint a window makes of what the tick
// invalidated (OffscreenWindow, the software renderer without the copy to the
// X server). Idle is a steady signal the meters have settled on; programme
// moves the needle and both lamp rows every tick; knob automation turns one
// knob to a new value every tick. "whole" is the baseline that
// repaints the whole editor on every tick. The counter core_percent is the
// share of one core; the time column is CPU milliseconds per second, and
// paints_per_second counts the window paints (ticks that invalidated anything).
#include "OffscreenWindow.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
enum class Scope
{
    panel,
    panelUncached,
    everything
};

void paintEditor (benchmark::State& state, Scope scope)
{
    const int width = (int) state.range (0);
    const int height = width * 1080 / 2560;

    VEDURAAudioProcessor processor;
    VEDURAAudioProcessorEditor editor (processor);
    editor.stopTimer();
    editor.setSize (width, height);
    editor.setMeterDisplayForTesting (6.0f, -12.0f, -6.0f, -14.0f, -9.0f);
    editor.setFasciaCacheEnabledForTesting (scope != Scope::panelUncached);

    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (scope != Scope::everything)
            editor.paint (g);
        else
            editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
}

enum class Repaint
{
    whole,
    changed
};

enum class Meters
{
    idle,
    programme,
    knobAutomation ///< meters idle, host automation turns the threshold knob every tick
};

void editorSecond (benchmark::State& state, Repaint repaint, Meters meters)
{
    const int width = (int) state.range (0);

    VEDURAAudioProcessor processor;
    VEDURAAudioProcessorEditor editor (processor);
    editor.stopTimer();
    editor.setSize (width, width * 1080 / 2560);
    editor.setWholeRepaintForTesting (repaint == Repaint::whole);
    OffscreenWindow window (editor);

    double clockMs = juce::Time::getMillisecondCounterHiRes();
    auto tick = [&]
    {
        clockMs += 1000.0 / 60.0;
        editor.tickForTesting (clockMs);
        window.flush();
    };

    // A steady signal, settled: the needle at rest, levels and peaks held.
    processor.gainReductionDb = 4.0f;
    processor.inputLevelDb = -14.0f;
    processor.outputLevelDb = -12.0f;
    for (int i = 0; i < 600; ++i)
        tick();

    // Programme: a gain reduction that changes every few ticks keeps the needle
    // swinging; levels drawn afresh every tick rise at once or fall, so both
    // rows and their readouts change on every tick.
    std::mt19937 random (1);
    std::uniform_real_distribution<float> reduction (1.0f, 12.0f), level (-30.0f, 0.0f);

    const int paintsBefore = window.paintCount();

    for (auto _ : state)
        for (int i = 0; i < 60; ++i)
        {
            if (meters == Meters::knobAutomation)
            {
                auto* threshold = processor.parameters.getParameter (vedura::ids::threshold);
                threshold->setValueNotifyingHost ((float) ((i * 7) % 60) / 60.0f);
            }
            else if (meters == Meters::programme)
            {
                if (i % 6 == 0)
                    processor.gainReductionDb = reduction (random);
                processor.inputLevelDb = level (random);
                processor.outputLevelDb = level (random);
            }
            tick();
        }

    state.counters["core_percent"] = benchmark::Counter ((double) state.iterations() / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["paints_per_second"] = benchmark::Counter ((double) (window.paintCount() - paintsBefore),
                                                              benchmark::Counter::kAvgIterations);
}

void BM_EditorSecondWholeIdle (benchmark::State& s) { editorSecond (s, Repaint::whole, Meters::idle); }
void BM_EditorSecondIdle (benchmark::State& s) { editorSecond (s, Repaint::changed, Meters::idle); }
void BM_EditorSecondWholeProgramme (benchmark::State& s) { editorSecond (s, Repaint::whole, Meters::programme); }
void BM_EditorSecondProgramme (benchmark::State& s) { editorSecond (s, Repaint::changed, Meters::programme); }
void BM_EditorSecondKnobAutomation (benchmark::State& s) { editorSecond (s, Repaint::changed, Meters::knobAutomation); }

void BM_PanelPaint (benchmark::State& state) { paintEditor (state, Scope::panel); }
void BM_PanelPaintUncached (benchmark::State& state) { paintEditor (state, Scope::panelUncached); }
void BM_EditorRepaint (benchmark::State& state) { paintEditor (state, Scope::everything); }
} // namespace

BENCHMARK (BM_PanelPaint)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelPaintUncached)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorRepaint)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorSecondWholeIdle)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorSecondIdle)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorSecondWholeProgramme)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorSecondProgramme)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorSecondKnobAutomation)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
