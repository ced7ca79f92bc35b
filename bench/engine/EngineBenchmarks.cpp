// Engine benchmarks (`make bench`, or in an engine-only Release build:
//   cmake -S . -B build-engine -G Ninja -DVEDURA_ENGINE_ONLY=ON -DCMAKE_BUILD_TYPE=Release
//   ninja -C build-engine bench && ./build-engine/bench/bench).
//
// cpu_s_per_audio_s is the real-time factor: CPU seconds spent per second of
// stereo programme audio (below 1 means faster than real time). The reference
// and the fast engine run the same programme in the same run, three
// repetitions each; the table printed at the end gives their medians and the
// speed ratio reference / fast per quality mode and sample rate.

#include "ProgrammeSignal.h"

#include "CompressorEngine.h"
#include "reference/CompressorEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vedura;

namespace
{
    struct Programme
    {
        std::vector<double> left, right;
    };

    /** Two seconds of programme material at the given rate. */
    const Programme& programme (double rate)
    {
        static std::map<double, Programme> signals;
        auto& p = signals[rate];
        if (p.left.empty())
        {
            golden::ProgrammeSignal source (rate, 0.5);
            const auto length = static_cast<size_t> (2.0 * rate);
            p.left.resize (length);
            p.right.resize (length);
            for (size_t n = 0; n < length; ++n)
                source.next (p.left[n], p.right[n]);
        }
        return p;
    }

    EngineSettings busSettings()
    {
        EngineSettings s;
        s.thresholdDb = -20.0;
        s.ratio = 4.0;
        s.attackMs = 3.0;
        s.releaseSeconds = 0.3;
        s.makeupDb = 4.0;
        return s;
    }

    /** Runs blocks of 10 ms that cycle through two seconds of programme
        material through process (left, right, outL, outR) and reports the
        real-time factor. */
    template <typename Process>
    void measureRealTimeFactor (benchmark::State& state, double rate, Process&& process)
    {
        const auto& p = programme (rate);
        const size_t length = p.left.size();
        const auto block = static_cast<size_t> (rate / 100.0);
        size_t position = 0;
        double outL = 0.0, outR = 0.0;

        for (auto _ : state)
        {
            for (size_t i = 0; i < block; ++i)
            {
                process (p.left[position], p.right[position], outL, outR);
                position = position + 1 == length ? 0 : position + 1;
            }
            benchmark::DoNotOptimize (outL);
            benchmark::DoNotOptimize (outR);
        }

        const double audioSeconds = static_cast<double> (state.iterations() * block) / rate;
        state.counters["cpu_s_per_audio_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** Arguments: quality index, sample rate in Hz. */
    template <typename Engine>
    void BM_RealTimeFactor (benchmark::State& state)
    {
        const int quality = static_cast<int> (state.range (0));
        const auto rate = static_cast<double> (state.range (1));
        auto engine = std::make_unique<Engine>();
        engine->applySettings (busSettings());
        engine->prepare (rate, quality);

        measureRealTimeFactor (state, rate, [&engine] (double l, double r, double& outL, double& outR) {
            engine->processSample (l, r, 0.0, 0.0, outL, outR);
        });
    }

    void modesAndRates (benchmark::internal::Benchmark* b)
    {
        for (int rate : { 48000, 96000 })
            for (int quality : { 0, 1, 2 })
                b->Args ({ quality, rate });
        b->Unit (benchmark::kMillisecond)->MinTime (0.5)->Repetitions (3)->ReportAggregatesOnly (true);
    }

    void BM_ReferenceRealTimeFactor (benchmark::State& state) { BM_RealTimeFactor<reference::CompressorEngine> (state); }
    void BM_FastRealTimeFactor (benchmark::State& state) { BM_RealTimeFactor<CompressorEngine> (state); }
    BENCHMARK (BM_ReferenceRealTimeFactor)->Apply (modesAndRates);
    BENCHMARK (BM_FastRealTimeFactor)->Apply (modesAndRates);

    /** Baseline for the figures above, measured in the same run: the same loop
        over the same programme with only the engine's dry-path work (two
        248-sample delay lines). */
    void BM_BaselineDelayOnly (benchmark::State& state)
    {
        auto delays = std::make_unique<DelayLine[]> (2);
        measureRealTimeFactor (state, 48000.0, [&delays] (double l, double r, double& outL, double& outR) {
            outL = delays[0].process (l, CompressorEngine::latencySamples);
            outR = delays[1].process (r, CompressorEngine::latencySamples);
        });
    }
    BENCHMARK (BM_BaselineDelayOnly)->Unit (benchmark::kMillisecond);

    // ---- Per-stage micro-benchmarks (the fast engine's stages) --------------------

    constexpr double stageRate = 4.0 * 48000.0;
    constexpr double twoPi = 6.283185307179586;

    /** 100 ms at the 4x rate of a 1 kHz sine, the same sine half a radian
        later and a 10 Hz sine (one cycle over the whole table), computed once so
        that the loops below time the stages rather than std::sin. */
    struct StageSignal
    {
        static constexpr size_t length = 19200;
        std::vector<double> fast, shifted, slow;

        StageSignal() : fast (length), shifted (length), slow (length)
        {
            for (size_t n = 0; n < length; ++n)
            {
                const double phase = twoPi * 1000.0 * static_cast<double> (n) / stageRate;
                fast[n] = std::sin (phase);
                shifted[n] = std::sin (phase + 0.5);
                slow[n] = std::sin (phase * 0.01);
            }
        }

        static const StageSignal& get()
        {
            static const StageSignal signal;
            return signal;
        }

        static size_t next (size_t n) noexcept { return n + 1 == length ? 0 : n + 1; }
    };

    /** One step of the transformer bank on a 1 kHz sine of 5 V peak (the right
        lanes a little quieter), at the 4x rate: the input pair alone, or the
        input and output pairs together. */
    void BM_TransformerStep (benchmark::State& state)
    {
        const bool bothPairs = state.range (0) != 0;
        const QuadMask wanted = bothPairs ? QuadMask::all() : QuadMask::firstHalf();
        TransformerBank transformers;
        transformers.prepare (stageRate);
        const auto& signal = StageSignal::get();
        size_t n = 0;
        for (auto _ : state)
        {
            const double x = 5.0 * signal.fast[n];
            n = StageSignal::next (n);
            const StereoPair drive { x, 0.8 * x };
            benchmark::DoNotOptimize (transformers.process ({ drive, drive }, wanted).first.v);
        }
        state.SetLabel (bothPairs ? "input and output pairs" : "input pair");
    }
    BENCHMARK (BM_TransformerStep)->Arg (0)->Arg (1);

    /** One step of the stereo VCA pair on a 1 kHz sine of 3 V peak with a slowly moving control voltage. */
    void BM_VcaStep (benchmark::State& state)
    {
        VcaModel vca;
        vca.prepare (stageRate, 180126487, 180126487 + 30995);
        const bool noise = state.range (0) != 0;
        const auto& signal = StageSignal::get();
        size_t n = 0;
        for (auto _ : state)
        {
            const double control = 0.03 + 0.03 * signal.slow[n];
            const double x = 3.0 * signal.fast[n];
            n = StageSignal::next (n);
            benchmark::DoNotOptimize (vca.process ({ x, -0.5 * x }, vca.controlFor (control), noise ? 1.0 : 0.0).v);
        }
        state.SetLabel (noise ? "noise on" : "noise off");
    }
    BENCHMARK (BM_VcaStep)->Arg (0)->Arg (1);

    /** One gain-computer step on the rectified envelope of a 1 kHz sine that
        swings 12 dB around the threshold, so it charges and discharges. */
    void BM_GainComputerStep (benchmark::State& state)
    {
        GainComputer computer;
        computer.prepare (stageRate);
        GainComputer::Settings settings { 4.0, 3.0, 0.3, state.range (0) != 0 };
        computer.setSettings (settings);
        const auto& signal = StageSignal::get();
        size_t n = 0;
        for (auto _ : state)
        {
            const double level = 2.0 * (1.0 + 0.75 * signal.slow[n]) * std::abs (signal.fast[n]);
            n = StageSignal::next (n);
            benchmark::DoNotOptimize (computer.process (level, 2.0));
        }
        state.SetLabel (state.range (0) != 0 ? "auto release" : "manual release");
    }
    BENCHMARK (BM_GainComputerStep)->Arg (0)->Arg (1);

    /** One step of the stereo makeup amplifiers (12 dB) on a 1 kHz sine of 4 V peak. */
    void BM_AmplifierStep (benchmark::State& state)
    {
        AmplifierStage amplifier;
        amplifier.prepare (stageRate, 160637953, 160637953 + 2323);
        amplifier.setMakeupGain (std::exp (12.0 * dbToGainFactor));
        const bool noise = state.range (0) != 0;
        const auto& signal = StageSignal::get();
        size_t n = 0;
        for (auto _ : state)
        {
            const double x = 4.0 * signal.fast[n];
            n = StageSignal::next (n);
            benchmark::DoNotOptimize (amplifier.processMakeup ({ x, -x }, StereoPair::both (0.001), noise ? 1.0 : 0.0).v);
        }
        state.SetLabel (noise ? "noise on" : "noise off");
    }
    BENCHMARK (BM_AmplifierStep)->Arg (0)->Arg (1);

    /** One linked-stereo detector step with the side-chain high-pass at 120 Hz. */
    void BM_DetectorStep (benchmark::State& state)
    {
        SidechainDetector detector;
        detector.prepare (stageRate);
        detector.setHighPassCutoff (120.0);
        const auto& signal = StageSignal::get();
        size_t n = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (detector.process (3.0 * signal.fast[n], 2.0 * signal.shifted[n]));
            n = StageSignal::next (n);
        }
    }
    BENCHMARK (BM_DetectorStep);

    /** The oversampling work of one base sample: two stereo pairs up, one down. */
    void BM_OversamplerPerBaseSample (benchmark::State& state)
    {
        auto oversampler = std::make_unique<Oversampler>();
        oversampler->configure (static_cast<int> (state.range (0)));
        const auto& p = programme (48000.0);
        size_t position = 0;
        StereoPair up[2][Oversampler::maxFactor];

        for (auto _ : state)
        {
            const StereoPair x { p.left[position], p.right[position] };
            position = position + 1 == p.left.size() ? 0 : position + 1;
            oversampler->upsample (Oversampler::input, x, up[0]);
            oversampler->upsample (Oversampler::sidechain, x, up[1]);
            benchmark::DoNotOptimize (oversampler->downsample (up[0]).v);
        }
        state.SetLabel (std::to_string (oversampler->getFactor()) + "x");
    }
    BENCHMARK (BM_OversamplerPerBaseSample)->Arg (0)->Arg (1)->Arg (2);

    /** Collects the median real-time factors while printing as usual. */
    class TableReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
            {
                if (run.aggregate_name != "median")
                    continue;
                const auto counter = run.counters.find ("cpu_s_per_audio_s");
                if (counter != run.counters.end())
                    medians[run.run_name.str()] = counter->second.value;
            }
        }

        void printTable() const
        {
            static const char* const modes[] { "Studio", "Master", "Render" };
            std::printf ("\nReal-time factors (CPU s per audio s, median of 3) and speed ratio reference / fast\n");
            std::printf ("%-8s %7s %12s %12s %8s\n", "mode", "rate", "reference", "fast", "ratio");
            for (int rate : { 48000, 96000 })
            {
                for (int quality = 0; quality < 3; ++quality)
                {
                    const std::string args = "/" + std::to_string (quality) + "/" + std::to_string (rate)
                                             + "/min_time:0.500/repeats:3";
                    const auto ref = medians.find ("BM_ReferenceRealTimeFactor" + args);
                    const auto fast = medians.find ("BM_FastRealTimeFactor" + args);
                    if (ref == medians.end() || fast == medians.end())
                        continue;
                    std::printf ("%-8s %7d %12.5f %12.5f %8.2f\n", modes[quality], rate, ref->second, fast->second,
                                 ref->second / fast->second);
                }
            }
        }

    private:
        std::map<std::string, double> medians;
    };
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
