#pragma once

#include "DspUtilities.h"
#include "Oversampler.h"
#include "TransformerModel.h"

#include <algorithm>

namespace vedura
{

/** The oversampled output on its way back to the base rate: the output
    transformers' results, in the order of their steps, fill one sample's buffer
    of 2^stages values; a filled buffer waits for decimation (decimate), and
    the decimated sample passes the wet delay (delay, per channel).

    Two buffers take turns, so a sample's buffer can fill while the last one
    still waits for decimation. The last filled buffer stays readable
    (lastFilled) until its turn to fill comes again. */
class WetPath
{
public:
    /** The number of values that fill a buffer (the oversampling factor); clears everything. */
    void prepare (int newFactor) noexcept
    {
        factor = newFactor;
        reset();
    }

    void reset() noexcept
    {
        filling = 0;
        filled = 0;
        waiting = false;
        for (auto& line : delayLines)
            line.reset();
    }

    /** The next oversampled output value, in digital units. */
    void receive (StereoPair value) noexcept
    {
        buffers[filling][filled] = value;
        if (++filled == factor)
        {
            filled = 0;
            filling = 1 - filling;
            waiting = true;
        }
    }

    /** Decimates the filled buffer that waits (0 if none) through the
        oversampler's output row; the buffer itself is kept. */
    StereoPair decimate (Oversampler& oversampler) noexcept
    {
        if (! waiting)
            return {};
        waiting = false;
        StereoPair scratch[Oversampler::maxFactor];
        std::copy_n (lastFilled(), factor, scratch);
        return oversampler.downsample (scratch);
    }

    /** The last filled buffer (factor values). */
    const StereoPair* lastFilled() const noexcept { return buffers[1 - filling]; }

    /** Makes values (factor of them) the filled buffer that waits for decimation. */
    void awaitDecimation (const StereoPair* values) noexcept
    {
        std::copy_n (values, factor, buffers[1 - filling]);
        waiting = true;
    }

    /** One channel's decimated sample through its wet delay of length samples (0..511). */
    double delay (int channel, double wet, int length) noexcept { return delayLines[channel].process (wet, length); }

private:
    friend struct CompressorEngineTestAccess;

    int factor = 4;
    StereoPair buffers[2][Oversampler::maxFactor] {};
    int filling = 0;   // the buffer being filled
    int filled = 0;    // values in it so far
    bool waiting = false; // the other buffer is filled and not yet decimated
    DelayLine delayLines[2];
};

/** The four transformers of a stereo pair (input pair in the first half of the
    bank's lanes, output pair in the second), with each output transformer step
    solved together with the next input transformer step in one four-lane solve:
    the input stage does not depend on the output stage, so an output step can
    wait (queueOutput) until the next input step (input) or until it is solved
    alone (solveQueued). Output results go to the wet path, in volts times
    unitsPerVolt, in the order of the steps. */
class TransformerSolves
{
public:
    void prepare (double oversampledRate, double newUnitsPerVolt) noexcept
    {
        unitsPerVolt = newUnitsPerVolt;
        bank.prepare (oversampledRate);
        reset();
    }

    /** Clears the transformers' state and drops a queued output step. */
    void reset() noexcept
    {
        bank.reset();
        queued = false;
    }

    /** One input transformer step with this drive (volts), solved with the
        queued output step if there is one; returns the input pair's secondary. */
    StereoPair input (StereoPair drive, WetPath& wet) noexcept
    {
        const auto transformed = bank.process ({ drive, queuedDrive }, queued ? QuadMask::all() : QuadMask::firstHalf());
        if (queued)
            wet.receive (transformed.second * StereoPair::both (unitsPerVolt));
        queued = false;
        return transformed.first;
    }

    /** Queues an output transformer step with this drive (volts). */
    void queueOutput (StereoPair drive) noexcept
    {
        queuedDrive = drive;
        queued = true;
    }

    /** Solves a queued output step alone. */
    void solveQueued (WetPath& wet) noexcept
    {
        if (! queued)
            return;
        wet.receive (bank.process ({ StereoPair {}, queuedDrive }, QuadMask::secondHalf()).second * StereoPair::both (unitsPerVolt));
        queued = false;
    }

    /** The output transformers' primary current after their last solved step. */
    StereoPair outputPrimaryCurrent() const noexcept { return bank.primaryCurrent().second; }

    /** Takes over the core and circuit state of the source's transformers as
        they are after its queued step (solved on a copy, at the source's rate). */
    void copyStateFrom (const TransformerSolves& source) noexcept
    {
        if (! source.queued)
        {
            bank.copyStateFrom (source.bank);
            return;
        }
        TransformerBank completed = source.bank;
        completed.process ({ StereoPair {}, source.queuedDrive }, QuadMask::secondHalf());
        bank.copyStateFrom (completed);
    }

private:
    TransformerBank bank;
    StereoPair queuedDrive {};
    bool queued = false;
    double unitsPerVolt = 1.0;
};

/** The oversampler's side-chain row, run only while its feed can reach the
    detector. It records the base-rate side-chain input all the time; when it is
    needed again after idling, its history is rebuilt from the last
    Oversampler::memorySamples of that input, exactly as if it had run all along. */
class SidechainInterpolator
{
public:
    void reset() noexcept
    {
        for (auto& x : history)
            x = StereoPair();
        next = 0;
        live = true;
    }

    /** One base sample: runs the row when needed and records the sample.
        Returns true when out holds the interpolated feed. */
    bool upsample (Oversampler& oversampler, bool needed, StereoPair sidechain, StereoPair out[Oversampler::maxFactor]) noexcept
    {
        if (needed && ! live)
        {
            StereoPair ordered[Oversampler::memorySamples];
            for (int i = 0; i < Oversampler::memorySamples; ++i)
                ordered[i] = history[(next + i) % Oversampler::memorySamples];
            oversampler.rebuild (Oversampler::sidechain, ordered, Oversampler::memorySamples);
        }
        live = needed;
        if (live)
            oversampler.upsample (Oversampler::sidechain, sidechain, out);
        history[next] = sidechain;
        next = next + 1 == Oversampler::memorySamples ? 0 : next + 1;
        return live;
    }

private:
    StereoPair history[Oversampler::memorySamples] {};
    int next = 0;     // the oldest entry, written next
    bool live = true; // the row ran for the last sample
};

} // namespace vedura
