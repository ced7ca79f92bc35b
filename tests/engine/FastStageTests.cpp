// Every stage of the fast engine against the same stage of the reference, fed
// the same signals: a stereo pair (or the bank of four transformers) against
// one reference object per channel. Each stage runs under three drives: the
// whole signal with the controls of its start, the controls applied before
// every sample, and irregular blocks whose controls change at their starts
// (as the engine applies smoothed settings). The tolerance is per stage,
// relative to the largest value of each output.
#include "AmplifierStage.h"
#include "GainComputer.h"
#include "ProgrammeSignal.h"
#include "SidechainDetector.h"
#include "TransformerModel.h"
#include "VcaModel.h"
#include "reference/AmplifierStage.h"
#include "reference/GainComputer.h"
#include "reference/SidechainDetector.h"
#include "reference/TransformerModel.h"
#include "reference/VcaModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using vedura::StereoPair;
namespace ref = vedura::reference;

namespace
{
    constexpr double stageRate = 192000.0;
    constexpr int length = 6000;

    enum class Drive { wholeSignal, sampleBySample, splitBlocks };

    const char* nameOf (Drive d)
    {
        return d == Drive::wholeSignal ? "whole_signal" : (d == Drive::sampleBySample ? "sample_by_sample" : "split_blocks");
    }

    /** True where a block starts: its controls are applied before that sample. */
    std::vector<bool> blockStarts (Drive drive)
    {
        std::vector<bool> starts (length, drive == Drive::sampleBySample);
        starts[0] = true;
        if (drive == Drive::splitBlocks)
        {
            const int sizes[] { 1, 37, 5, 256, 64, 3, 700, 129, 2, 511 };
            for (int n = 0, i = 0; n < length; n += sizes[i++ % 10])
                starts[static_cast<size_t> (n)] = true;
        }
        return starts;
    }

    /** The control phase of a block starting at sample n: 0..3, changing every quarter. */
    int phaseAt (int n) { return n * 4 / length; }

    /** Programme material at the stage rate, in volts (peaks near 15 V). */
    struct Signal
    {
        std::vector<double> left, right;

        Signal()
        {
            vedura::golden::ProgrammeSignal source (stageRate, 0.01, 17.0);
            for (int n = 0; n < length; ++n)
            {
                double l, r;
                source.next (l, r);
                left.push_back (l);
                right.push_back (r);
            }
        }

        static const Signal& get()
        {
            static const Signal signal;
            return signal;
        }

        StereoPair at (int n) const { return { left[static_cast<size_t> (n)], right[static_cast<size_t> (n)] }; }
    };

    /** What one run gives: per output, the fast and the reference sequences. */
    struct Outputs
    {
        std::vector<std::string> names;
        std::vector<std::vector<double>> fast, reference;

        void add (size_t output, double fastValue, double referenceValue)
        {
            fast[output].push_back (fastValue);
            reference[output].push_back (referenceValue);
        }

        explicit Outputs (std::vector<std::string> outputNames)
            : names (std::move (outputNames)), fast (names.size()), reference (names.size())
        {
        }
    };

    struct StageCase
    {
        std::string name;
        double tolerance; // largest allowed |fast - reference| over the largest |reference|
        std::function<Outputs (Drive)> run;
    };

    Outputs runTransformers (Drive drive)
    {
        const auto& s = Signal::get();
        const auto starts = blockStarts (drive);
        auto fast = std::make_unique<vedura::TransformerBank>();
        fast->prepare (stageRate);
        ref::TransformerModel input[2], output[2];
        for (auto& t : input)
            t.prepare (ref::TransformerModel::Kind::input, stageRate);
        for (auto& t : output)
            t.prepare (ref::TransformerModel::Kind::output, stageRate);

        Outputs out ({ "input secondary", "output", "output primary current" });
        for (int n = 0; n < length; ++n)
        {
            // The output pair is driven by the input a little later and louder, as the makeup stage would.
            const StereoPair inputDrive = s.at (n);
            const StereoPair outputDrive = s.at (std::max (0, n - 7)) * StereoPair::both (1.6);
            vedura::QuadLanes result;
            if (starts[static_cast<size_t> (n)] && drive != Drive::wholeSignal)
            {
                // At a block start the pairs are solved apart, as at the engine's sample boundaries.
                const auto first = fast->process ({ inputDrive, {} }, vedura::QuadMask::firstHalf());
                const auto second = fast->process ({ {}, outputDrive }, vedura::QuadMask::secondHalf());
                result = { first.first, second.second };
            }
            else
                result = fast->process ({ inputDrive, outputDrive }, vedura::QuadMask::all());

            const double current[2] { fast->primaryCurrent().second.left(), fast->primaryCurrent().second.right() };
            for (int ch = 0; ch < 2; ++ch)
            {
                const double in = ch == 0 ? inputDrive.left() : inputDrive.right();
                const double o = ch == 0 ? outputDrive.left() : outputDrive.right();
                out.add (0, ch == 0 ? result.first.left() : result.first.right(), input[ch].process (in));
                out.add (1, ch == 0 ? result.second.left() : result.second.right(), output[ch].process (o));
                out.add (2, current[ch], output[ch].primaryCurrent());
            }
        }
        return out;
    }

    Outputs runVca (Drive drive)
    {
        const auto& s = Signal::get();
        const auto starts = blockStarts (drive);
        vedura::VcaModel fast;
        fast.prepare (stageRate, 180126487, 180126487 + 30995);
        ref::VcaModel reference[2];
        reference[0].prepare (stageRate, 180126487);
        reference[1].prepare (stageRate, 180126487 + 30995);

        Outputs out ({ "vca output" });
        double noise = 0.0;
        for (int n = 0; n < length; ++n)
        {
            if (starts[static_cast<size_t> (n)])
                noise = phaseAt (n) % 2 == 1 ? 1.0 : 0.0;
            // Control voltage sweeping 0..0.6 V (up to -98 dB and back), the input at half level.
            const double control = 0.3 - 0.3 * std::cos (n * 0.0021);
            const StereoPair v = s.at (n) * StereoPair::both (0.5);
            const StereoPair y = fast.process (v, fast.controlFor (control), noise);
            out.add (0, y.left(), reference[0].process (v.left(), control, noise));
            out.add (0, y.right(), reference[1].process (v.right(), control, noise));
        }
        return out;
    }

    Outputs runAmplifiers (Drive drive)
    {
        const auto& s = Signal::get();
        const auto starts = blockStarts (drive);
        vedura::AmplifierStage buffer, makeup;
        buffer.prepare (stageRate, 136768065, 136768065 + 2579);
        makeup.prepare (stageRate, 160637953, 160637953 + 2323);
        ref::AmplifierStage referenceBuffer[2], referenceMakeup[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            referenceBuffer[ch].prepare (stageRate, 136768065 + (ch == 0 ? 0 : 2579));
            referenceMakeup[ch].prepare (stageRate, 160637953 + (ch == 0 ? 0 : 2323));
        }

        Outputs out ({ "input buffer", "makeup amplifier" });
        double noise = 0.0, gain = 1.0;
        for (int n = 0; n < length; ++n)
        {
            if (starts[static_cast<size_t> (n)])
            {
                const int phase = phaseAt (n);
                noise = phase >= 2 ? 1.0 : 0.0;
                gain = std::exp (vedura::dbToGainFactor * (phase == 1 ? 24.0 : 6.0 * phase));
                makeup.setMakeupGain (gain);
            }
            // Input overdriven by 12 dB into the buffer's rails; primary current up to
            // 50 mA, past the point where the makeup rails collapse.
            const StereoPair v = s.at (n) * StereoPair::both (4.0);
            const double current = 0.025 + 0.025 * std::sin (n * 0.013);
            const StereoPair buffered = buffer.processInputBuffer (v, noise);
            const StereoPair amplified = makeup.processMakeup (s.at (n), { current, 0.5 * current }, noise);
            for (int ch = 0; ch < 2; ++ch)
            {
                const double x = ch == 0 ? v.left() : v.right();
                const double u = ch == 0 ? s.left[static_cast<size_t> (n)] : s.right[static_cast<size_t> (n)];
                out.add (0, ch == 0 ? buffered.left() : buffered.right(), referenceBuffer[ch].processInputBuffer (x, noise));
                out.add (1, ch == 0 ? amplified.left() : amplified.right(),
                         referenceMakeup[ch].processMakeup (u, gain, ch == 0 ? current : 0.5 * current, noise));
            }
        }
        return out;
    }

    Outputs runCoupling (Drive drive)
    {
        const auto& s = Signal::get();
        const auto starts = blockStarts (drive);
        vedura::CouplingHighPass fast[2];
        ref::CouplingHighPass reference[2][2];
        Outputs out ({ "input coupling", "output coupling" });
        for (int n = 0; n < length; ++n)
        {
            if (n == 0)
                for (int p = 0; p < 2; ++p)
                {
                    fast[p].prepare (p == 0 ? vedura::CouplingHighPass::Position::input : vedura::CouplingHighPass::Position::output, stageRate);
                    for (auto& r : reference[p])
                        r.prepare (p == 0 ? ref::CouplingHighPass::Position::input : ref::CouplingHighPass::Position::output, stageRate);
                }
            // A block start at the middle of a split drive clears the state, as an engine reset does.
            if (drive == Drive::splitBlocks && starts[static_cast<size_t> (n)] && phaseAt (n) != phaseAt (n - 1))
                for (int p = 0; p < 2; ++p)
                {
                    fast[p].reset();
                    for (auto& r : reference[p])
                        r.reset();
                }
            // A DC offset on top of the programme, so the high-passes have something to remove.
            const StereoPair v = s.at (n) + StereoPair { 3.0, -2.0 };
            for (int p = 0; p < 2; ++p)
            {
                const StereoPair y = fast[p].process (v);
                out.add (static_cast<size_t> (p), y.left(), reference[p][0].process (v.left()));
                out.add (static_cast<size_t> (p), y.right(), reference[p][1].process (v.right()));
            }
        }
        return out;
    }

    Outputs runDetector (Drive drive)
    {
        const auto& s = Signal::get();
        const auto starts = blockStarts (drive);
        vedura::SidechainDetector fast;
        ref::SidechainDetector reference;
        fast.prepare (stageRate);
        reference.prepare (stageRate);
        Outputs out ({ "linked level" });
        for (int n = 0; n < length; ++n)
        {
            if (starts[static_cast<size_t> (n)])
            {
                const double cutoffs[] { 0.0, 120.0, 40.0, 180.0 };
                fast.setHighPassCutoff (cutoffs[phaseAt (n)]);
                reference.setHighPassCutoff (cutoffs[phaseAt (n)]);
            }
            const StereoPair d = s.at (n) * StereoPair::both (0.5);
            out.add (0, fast.process (d), reference.process (d.left(), d.right()));
        }
        return out;
    }

    Outputs runGainComputer (Drive drive)
    {
        const auto& s = Signal::get();
        const auto starts = blockStarts (drive);
        vedura::GainComputer fast;
        ref::GainComputer reference;
        fast.prepare (stageRate);
        reference.prepare (stageRate);
        Outputs out ({ "control voltage" });
        vedura::GainComputer::Settings settings;
        for (int n = 0; n < length; ++n)
        {
            if (starts[static_cast<size_t> (n)])
            {
                const int phase = phaseAt (n);
                settings = { 2.0 + 2.5 * phase, phase == 2 ? 0.1 : 3.0, 0.1 + 0.35 * phase, phase >= 2 };
                fast.setSettings (settings);
            }
            // A rectified programme envelope swinging around a 2 V threshold.
            const double level = 0.6 * (std::abs (s.left[static_cast<size_t> (n)]) + std::abs (s.right[static_cast<size_t> (n)]));
            out.add (0, fast.process (level, 2.0),
                     reference.process (level, 2.0, settings.ratio, settings.attackMs, settings.releaseSeconds, settings.autoRelease));
        }
        return out;
    }

    struct Row
    {
        const StageCase* stage;
        Drive drive;
    };

    void PrintTo (const Row& row, std::ostream* os) { *os << row.stage->name << " " << nameOf (row.drive); }

    const std::vector<StageCase>& stages()
    {
        // Measured on x86-64 (largest relative difference over the three drives):
        // transformers 3.7e-10 (primary current; 6e-12 on the voltages), VCA 3.3e-16,
        // amplifiers 1.8e-15, gain computer 2.8e-16; coupling and detector repeat the
        // reference's arithmetic exactly. The tolerances leave a margin for another
        // target's libm; the transformers' solves start from their own guesses and
        // stop on their own tests, so they agree to the solve tolerances only.
        static const std::vector<StageCase> list {
            { "transformers", 1.0e-8, runTransformers },
            { "vca", 1.0e-13, runVca },
            { "amplifiers", 1.0e-13, runAmplifiers },
            { "coupling", 0.0, runCoupling },
            { "detector", 0.0, runDetector },
            { "gain_computer", 1.0e-13, runGainComputer },
        };
        return list;
    }

    std::vector<Row> rows()
    {
        std::vector<Row> list;
        for (const auto& stage : stages())
            for (Drive d : { Drive::wholeSignal, Drive::sampleBySample, Drive::splitBlocks })
                list.push_back ({ &stage, d });
        return list;
    }

    class FastStage : public ::testing::TestWithParam<Row>
    {
    };
}

TEST_P (FastStage, FollowsTheReferenceStageWithinItsTolerance)
{
    const auto& row = GetParam();
    const Outputs out = row.stage->run (row.drive);
    for (size_t o = 0; o < out.names.size(); ++o)
    {
        ASSERT_EQ (out.fast[o].size(), out.reference[o].size());
        double worst = 0.0, largest = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < out.fast[o].size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.fast[o][i])) << out.names[o] << " at " << i / 2;
            largest = std::max (largest, std::abs (out.reference[o][i]));
            const double difference = std::abs (out.fast[o][i] - out.reference[o][i]);
            if (difference > worst)
            {
                worst = difference;
                worstAt = i;
            }
        }
        EXPECT_LE (worst, row.stage->tolerance * largest)
            << out.names[o] << ": sample " << worstAt / 2 << (worstAt % 2 == 0 ? " left" : " right")
            << " (largest reference value " << largest << ")";
        // The comparison means something only if the stage produced a signal.
        EXPECT_GT (largest, 0.0) << out.names[o];
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, FastStage, ::testing::ValuesIn (rows()),
                          [] (const auto& info) { return info.param.stage->name + "_" + nameOf (info.param.drive); });
