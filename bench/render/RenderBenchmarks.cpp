// Render-tool benchmarks (`build/bench/bench_render`): what measuring loudness
// adds to a render. A whole Master render of a 20 s programme file (reading,
// processing, writing, measuring) and the loudness meters alone on the same
// audio, in the same run; the table at the end gives the meters' share.
//
// cpu_s_per_audio_s is CPU seconds per second of audio, as in the engine's benchmarks.

#include "ProgrammeSignal.h"

#include "Loudness.h"
#include "Renderer.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vedura;

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 20.0;
constexpr int blockSize = 512;

/** The programme, stereo interleaved. */
const std::vector<double>& programme()
{
    static const std::vector<double> samples = [] {
        golden::ProgrammeSignal source (rate, 0.5);
        std::vector<double> interleaved ((size_t) (2 * seconds * rate));
        for (size_t n = 0; n < interleaved.size(); n += 2)
            source.next (interleaved[n], interleaved[n + 1]);
        return interleaved;
    }();
    return samples;
}

std::filesystem::path folder()
{
    static const auto path = [] {
        auto p = std::filesystem::temp_directory_path() / ("vedura-bench-render-" + std::to_string (::getpid()));
        std::filesystem::create_directories (p);
        SF_INFO info {};
        info.samplerate = (int) rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open ((p / "in.wav").c_str(), SFM_WRITE, &info);
        sf_writef_double (file, programme().data(), (sf_count_t) (programme().size() / 2));
        sf_close (file);
        return p;
    }();
    return path;
}

void setRate (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter ((double) state.iterations() * audioSecondsPerIteration,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** A whole render as the command line runs it: Master quality, 32-bit float out. */
void BM_MasterRender (benchmark::State& state)
{
    render::RenderOptions options;
    options.inputPath = (folder() / "in.wav").string();
    options.outputPath = (folder() / "out.wav").string();
    options.settings = { { "quality", 1.0f } };
    options.blockSize = blockSize;
    options.overwrite = true;
    for (auto _ : state)
        benchmark::DoNotOptimize (render::render (options).outputSamples);
    setRate (state, seconds);
}

/** The two meters of a render (input and output), fed in the render's blocks. */
void BM_LoudnessMeters (benchmark::State& state)
{
    const auto& audio = programme();
    const auto frames = (std::int64_t) audio.size() / 2;
    for (auto _ : state)
    {
        render::LoudnessMeter input (2, rate), output (2, rate);
        for (std::int64_t start = 0; start < frames; start += blockSize)
        {
            const auto n = std::min<std::int64_t> (blockSize, frames - start);
            input.add (audio.data() + 2 * start, n);
            output.add (audio.data() + 2 * start, n);
        }
        input.finish();
        output.finish();
        benchmark::DoNotOptimize (output.figures().integrated.value);
    }
    setRate (state, seconds);
}

// The render measures on a thread of its own: its CPU time is that of the whole
// process, its wall-clock time what the user waits.
void BM_MasterRenderCpu (benchmark::State& state) { BM_MasterRender (state); }
void BM_MasterRenderWall (benchmark::State& state) { BM_MasterRender (state); }
BENCHMARK (BM_MasterRenderCpu)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond)->MinTime (2.0)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_MasterRenderWall)->UseRealTime()->Unit (benchmark::kMillisecond)->MinTime (2.0)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_LoudnessMeters)->Unit (benchmark::kMillisecond)->MinTime (2.0)->Repetitions (5)->ReportAggregatesOnly (true);

class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.counters.at ("cpu_s_per_audio_s").value;
    }

    void printTable() const
    {
        const auto cpu = medians.find ("BM_MasterRenderCpu"), wall = medians.find ("BM_MasterRenderWall"),
                   meters = medians.find ("BM_LoudnessMeters");
        if (cpu == medians.end() || wall == medians.end() || meters == medians.end())
            return;
        std::printf ("\nMaster render: %.5f CPU s (all threads) and %.5f wall-clock s per audio s; its loudness meters\n"
                     "alone: %.5f CPU s per audio s (medians of 5). The meters are %.1f %% of the render's CPU time,\n"
                     "adding %.1f %% to the CPU time of a render without them.\n",
                     cpu->second, wall->second, meters->second, 100.0 * meters->second / cpu->second,
                     100.0 * meters->second / (cpu->second - meters->second));
    }

private:
    std::map<std::string, double> medians;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // the processor's parameters need the message manager
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all (folder(), error);
    return 0;
}
