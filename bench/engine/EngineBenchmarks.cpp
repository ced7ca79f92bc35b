// Engine benchmarks. Release build:
//   cmake -S . -B build-engine-a -G Ninja -DVEDURA_ENGINE_ONLY=ON -DCMAKE_BUILD_TYPE=Release
//   ninja -C build-engine-a bench && ./build-engine-a/bench/bench
//
// cpu_s_per_audio_s is the real-time factor: CPU seconds spent per second of
// 48 kHz stereo programme audio (below 1 means faster than real time).

#include "ProgrammeSignal.h"

#include "CompressorEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vedura;

namespace
{
    constexpr double baseRate = 48000.0;

    struct Programme
    {
        std::vector<double> left, right;
    };

    const Programme& programme()
    {
        static const Programme signal = []
        {
            Programme p;
            golden::ProgrammeSignal source (baseRate, 0.5);
            const int length = static_cast<int> (2.0 * baseRate);
            p.left.resize (static_cast<size_t> (length));
            p.right.resize (static_cast<size_t> (length));
            for (int n = 0; n < length; ++n)
                source.next (p.left[static_cast<size_t> (n)], p.right[static_cast<size_t> (n)]);
            return p;
        }();
        return signal;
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
    void measureRealTimeFactor (benchmark::State& state, Process&& process)
    {
        const auto& p = programme();
        const size_t length = p.left.size();
        const size_t block = 480;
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

        const double audioSeconds = static_cast<double> (state.iterations() * block) / baseRate;
        state.counters["cpu_s_per_audio_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_EngineRealTimeFactor (benchmark::State& state)
    {
        const int quality = static_cast<int> (state.range (0));
        auto engine = std::make_unique<CompressorEngine>();
        engine->applySettings (busSettings());
        engine->prepare (baseRate, quality);

        measureRealTimeFactor (state, [&engine] (double l, double r, double& outL, double& outR) {
            engine->processSample (l, r, 0.0, 0.0, outL, outR);
        });
        state.counters["gain_reduction_db"] = engine->getGainReductionDb();
    }
    BENCHMARK (BM_EngineRealTimeFactor)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->MinTime (2.0);

    /** Baseline for the figures above, measured in the same run: the same loop
        over the same programme with only the engine's dry-path work (two
        248-sample delay lines), so engine figures can be read as ratios. */
    void BM_BaselineDelayOnly (benchmark::State& state)
    {
        auto delays = std::make_unique<DelayLine[]> (2);
        measureRealTimeFactor (state, [&delays] (double l, double r, double& outL, double& outR) {
            outL = delays[0].process (l, CompressorEngine::latencySamples);
            outR = delays[1].process (r, CompressorEngine::latencySamples);
        });
    }
    BENCHMARK (BM_BaselineDelayOnly)->Unit (benchmark::kMillisecond);

    /** One transformer step on a 1 kHz sine of 5 V peak, at the 4x rate. */
    void BM_TransformerStep (benchmark::State& state)
    {
        const auto kind = state.range (0) == 0 ? TransformerModel::Kind::input : TransformerModel::Kind::output;
        const double rate = 4.0 * baseRate;
        TransformerModel transformer;
        transformer.prepare (kind, rate);

        const double phaseStep = 2.0 * 3.141592653589793 * 1000.0 / rate;
        double phase = 0.0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (transformer.process (5.0 * std::sin (phase)));
            phase += phaseStep;
            if (phase > 6.283185307179586)
                phase -= 6.283185307179586;
        }
        state.SetLabel (state.range (0) == 0 ? "input" : "output");
    }
    BENCHMARK (BM_TransformerStep)->Arg (0)->Arg (1);

    /** One VCA step on a 1 kHz sine of 3 V peak with a slowly moving control voltage. */
    void BM_VcaStep (benchmark::State& state)
    {
        const double rate = 4.0 * baseRate;
        VcaModel vca;
        vca.prepare (rate, 180126487);
        const bool noise = state.range (0) != 0;

        const double phaseStep = 2.0 * 3.141592653589793 * 1000.0 / rate;
        double phase = 0.0;
        for (auto _ : state)
        {
            const double control = 0.03 + 0.03 * std::sin (phase * 0.01);
            benchmark::DoNotOptimize (vca.process (3.0 * std::sin (phase), control, noise ? 1.0 : 0.0));
            phase += phaseStep;
            if (phase > 628.3185307179586)
                phase -= 628.3185307179586;
        }
        state.SetLabel (noise ? "noise on" : "noise off");
    }
    BENCHMARK (BM_VcaStep)->Arg (0)->Arg (1);

    /** The oversampling work of one base sample: four channels up, two down. */
    void BM_OversamplerPerBaseSample (benchmark::State& state)
    {
        auto oversampler = std::make_unique<Oversampler>();
        oversampler->configure (static_cast<int> (state.range (0)));
        const auto& p = programme();
        size_t position = 0;
        double up[4][Oversampler::maxFactor];

        for (auto _ : state)
        {
            const double x = p.left[position];
            position = position + 1 == p.left.size() ? 0 : position + 1;
            for (int channel = 0; channel < 4; ++channel)
                oversampler->upsample (channel, x, up[channel]);
            benchmark::DoNotOptimize (oversampler->downsample (0, up[0]));
            benchmark::DoNotOptimize (oversampler->downsample (1, up[1]));
        }
        state.SetLabel (std::to_string (oversampler->getFactor()) + "x");
    }
    BENCHMARK (BM_OversamplerPerBaseSample)->Arg (0)->Arg (1)->Arg (2);

    /** Not a timing: the Newton iterations of the transformers on programme
        material, read after each base sample (so one oversampled step in N is
        sampled), averaged over all four transformers. */
    void BM_TransformerNewtonIterations (benchmark::State& state)
    {
        const int quality = static_cast<int> (state.range (0));
        const auto& p = programme();
        double circuitIterations = 0.0, coreIterations = 0.0, coreSolves = 0.0, steps = 0.0;
        int maxCircuit = 0, maxCore = 0;

        for (auto _ : state)
        {
            auto engine = std::make_unique<CompressorEngine>();
            engine->applySettings (busSettings());
            engine->prepare (baseRate, quality);
            const size_t length = quality == 2 ? p.left.size() / 4 : p.left.size();
            double outL, outR;
            for (size_t n = 0; n < length; ++n)
            {
                engine->processSample (p.left[n], p.right[n], 0.0, 0.0, outL, outR);
                for (int ch = 0; ch < 2; ++ch)
                {
                    for (const auto* t : { &engine->getInputTransformer (ch), &engine->getOutputTransformer (ch) })
                    {
                        const auto& counts = t->getLastSolveCounts();
                        circuitIterations += counts.circuitIterations;
                        coreIterations += counts.coreIterations;
                        coreSolves += counts.coreSolves;
                        maxCircuit = std::max (maxCircuit, counts.circuitIterations);
                        maxCore = std::max (maxCore, counts.coreIterations);
                        steps += 1.0;
                    }
                }
            }
        }

        state.counters["circuit_iterations_per_step"] = circuitIterations / steps;
        state.counters["core_iterations_per_step"] = coreIterations / steps;
        state.counters["core_iterations_per_core_solve"] = coreIterations / coreSolves;
        state.counters["max_circuit_iterations"] = maxCircuit;
        state.counters["max_core_iterations_per_step"] = maxCore;
    }
    BENCHMARK (BM_TransformerNewtonIterations)->Arg (0)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kMillisecond);
}
