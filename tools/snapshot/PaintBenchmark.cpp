// The cost of painting the editor in JUCE's software renderer: the panel alone
// (artwork, legends, meters), with the resampled fascia cached and resampled
// afresh, and the whole component tree as one repaint of the window paints
// it, at the default and the largest window size.
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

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

void BM_PanelPaint (benchmark::State& state) { paintEditor (state, Scope::panel); }
void BM_PanelPaintUncached (benchmark::State& state) { paintEditor (state, Scope::panelUncached); }
void BM_EditorRepaint (benchmark::State& state) { paintEditor (state, Scope::everything); }
} // namespace

BENCHMARK (BM_PanelPaint)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelPaintUncached)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorRepaint)->Arg (1280)->Arg (1920)->Unit (benchmark::kMillisecond);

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
