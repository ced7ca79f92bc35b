/*
 * Measures loudness as BS.1770 and EBU R128 define it through libebur128, for single files and for
 * several files taken together. LoudnessMeter feeds frames in 100 ms steps and, after each step,
 * reads that step's loudness into a 30-slot ring of mean squares, from which it derives the
 * maximum momentary and short-term levels and the list of short-term values. finish() reads
 * integrated loudness, range and true peak, then shrinks the libebur128 state to its gating blocks
 * so that together() can pool several meters into album figures. LoudnessFigure carries either a
 * number or why there is none. BackgroundMeasurement moves metering onto one worker thread fed
 * through a bounded queue of pieces.
 */
#include "Loudness.h"

#include "RenderErrors.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vedura::render
{
namespace
{
// Steps per momentary (400 ms) and short-term (3 s) window.
constexpr std::int64_t momentarySteps = 4;
// Thirty steps of 100 ms make the 3 s short-term window; the ring of step energies has this many
// slots.
constexpr std::int64_t shortTermSteps = 30;

// Mean squares below -70 LUFS are silence to the gates of BS.1770.
const double absoluteGateEnergy = std::pow (10.0, (-70.0 + 0.691) / 10.0);

double loudnessOf (double energy) noexcept
{
    // A mean square of 1.0 gives -0.691 LUFS; zero gives minus infinity, which LoudnessFigure::of
    // turns into silent.
    return energy > 0.0 ? 10.0 * std::log10 (energy) - 0.691 : -HUGE_VAL;
}

double energyOf (double loudness) noexcept
{
    // The inverse of loudnessOf: a silent step (minus infinity) contributes an energy of 0 to the
    // window means.
    return std::isfinite (loudness) ? std::pow (10.0, (loudness + 0.691) / 10.0) : 0.0;
}

LoudnessFigure figureOf (double value, bool longEnough) noexcept
{
    return longEnough ? LoudnessFigure::of (value) : LoudnessFigure {};
}

void check (int error)
{
    // Every libebur128 error code is reported as the same RenderFailure.
    if (error != EBUR128_SUCCESS)
        throw RenderFailure ("out of memory while measuring loudness");
}
} // namespace

LoudnessFigure LoudnessFigure::of (double value) noexcept
{
    // Minus infinity, as produced for silence, becomes a silent figure rather than a number.
    if (std::isfinite (value))
        return { Kind::value, value };
    return { Kind::silent, 0.0 };
}

LoudnessFigure loudnessChange (const LoudnessFigures& before, const LoudnessFigures& after) noexcept
{
    // When either integrated level is undefined, the change takes that figure's reason, checking
    // before first.
    if (! before.integrated.defined())
        return before.integrated;
    if (! after.integrated.defined())
        return after.integrated;
    return LoudnessFigure::of (after.integrated.value - before.integrated.value);
}

std::string loudnessText (const LoudnessFigure& figure, const char* unit, int decimals)
{
    switch (figure.kind)
    {
        case LoudnessFigure::Kind::tooShort: return "too short";
        case LoudnessFigure::Kind::silent: return "silent";
        case LoudnessFigure::Kind::value: break;
    }
    char text[48];
    // For example, value -14.25 with unit "LUFS" and 1 decimal gives "-14.2 LUFS" or "-14.3 LUFS",
    // as printf rounds.
    std::snprintf (text, sizeof (text), "%.*f %s", decimals, figure.value, unit);
    return text;
}

struct LoudnessMeter::State
{
    ebur128_state* meter = nullptr;
    ~State()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }
};

LoudnessMeter::LoudnessMeter (int channelCount, double rate)
    : state (std::make_unique<State>()), channels (channelCount), sampleRate (rate)
{
    // libebur128 takes a whole rate in hertz, so 44100.0 becomes 44100.
    const auto hertz = (unsigned long) std::lround (rate);
    state->meter = ebur128_init ((unsigned) channels, hertz, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    if (state->meter == nullptr)
        throw RenderFailure ("cannot measure loudness of " + std::to_string (channels) + " channels at "
                             + std::to_string (hertz) + " Hz");
    if (channels == 1)
        ebur128_set_channel (state->meter, 0, EBUR128_DUAL_MONO);
    // The frames libebur128 reads for a window of 100 ms.
    stepLength = (std::int64_t) (hertz * 100 / 1000);
    stepEnergies.assign ((size_t) shortTermSteps, 0.0);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const double* interleaved, std::int64_t frames)
{
    while (frames > 0)
    {
        // Frames are cut at step boundaries so that endStep always sees exactly one whole step.
        // With stepLength 4800, inStep 4000 and 2000 frames, 800 frames end the step and 1200
        // begin the next.
        const auto n = std::min (frames, stepLength - inStep);
        check (ebur128_add_frames_double (state->meter, interleaved, (size_t) n));
        interleaved += n * channels;
        frames -= n;
        inStep += n;
        if (inStep == stepLength)
            endStep();
    }
}

void LoudnessMeter::endStep()
{
    inStep = 0;
    double stepLoudness = 0.0;
    // libebur128's 100 ms window covers exactly the frames of the step just completed, because add
    // stops at each boundary.
    check (ebur128_loudness_window (state->meter, 100, &stepLoudness));
    stepEnergies[(size_t) (steps % shortTermSteps)] = energyOf (stepLoudness);
    ++steps;

    // Windows are whole numbers of steps, so their mean squares are means of the steps'.
    const auto meanOfLast = [this] (std::int64_t count)
    {
        double sum = 0.0;
        for (std::int64_t i = 1; i <= count; ++i)
            sum += stepEnergies[(size_t) ((steps - i) % shortTermSteps)];
        return sum / (double) count;
    };
    if (steps >= momentarySteps)
        maxMomentaryEnergy = std::max (maxMomentaryEnergy, meanOfLast (momentarySteps));
    if (steps >= shortTermSteps)
    {
        const double energy = meanOfLast (shortTermSteps);
        maxShortTermEnergy = std::max (maxShortTermEnergy, energy);
        // Short-term values are recorded only once the first full 3 s window exists, so entry 0 is
        // the window ending at step 30.
        shortTerm.push_back ((float) loudnessOf (energy));
    }
}

double LoudnessMeter::shortTermSeconds (size_t entry) const noexcept
{
    // Entry k is the window ending after k + 30 steps. At 48000 Hz entry 0 ends at 30 × 4800 /
    // 48000 = 3.0 s.
    return (double) (((std::int64_t) entry + shortTermSteps) * stepLength) / sampleRate;
}

void LoudnessMeter::finish()
{
    // The flag makes a second call a no-op, so together() may call it on meters already finished.
    // add should not follow it, because afterwards the meter runs at 16 Hz.
    if (finished)
        return;
    finished = true;
    auto* meter = state->meter;
    const std::int64_t frames = steps * stepLength + inStep;

    double integrated = 0.0, range = 0.0, truePeak = 0.0;
    check (ebur128_loudness_global (meter, &integrated));
    check (ebur128_loudness_range (meter, &range));
    for (int c = 0; c < channels; ++c)
    {
        double peak = 0.0;
        check (ebur128_true_peak (meter, (unsigned) c, &peak));
        truePeak = std::max (truePeak, peak);
    }

    // libebur128 gives a range of 0 LU when no 3 s window passes the gate: that is silence, not a steady level.
    result.integrated = figureOf (integrated, frames >= momentarySteps * stepLength);
    result.range = figureOf (maxShortTermEnergy >= absoluteGateEnergy ? range : -HUGE_VAL, steps >= shortTermSteps);
    result.maxMomentary = figureOf (loudnessOf (maxMomentaryEnergy), steps >= momentarySteps);
    result.maxShortTerm = figureOf (loudnessOf (maxShortTermEnergy), steps >= shortTermSteps);
    // A true peak of exactly zero maps to minus infinity, which reports silent when there were
    // frames.
    result.truePeak = figureOf (truePeak > 0.0 ? 20.0 * std::log10 (truePeak) : -HUGE_VAL, frames > 0);

    // What is left for an album is the list of gating blocks. Changing the rate
    // drops the audio history (seconds of filtered samples) and keeps the blocks.
    ebur128_change_parameters (meter, (unsigned) channels, 16);
}

LoudnessFigures LoudnessMeter::together (const std::vector<LoudnessMeter*>& meters)
{
    LoudnessFigures figures;
    std::vector<ebur128_state*> states;
    bool anyLongEnough = false, anyShortTerm = false, anyFrames = false;
    double maxMomentary = -1.0, maxShortTerm = -1.0, truePeak = -HUGE_VAL;
    for (auto* meter : meters)
    {
        // Finishing here guarantees each state holds only its gating blocks before they are
        // pooled.
        meter->finish();
        states.push_back (meter->state->meter);
        const auto& own = meter->result;
        anyLongEnough = anyLongEnough || own.maxMomentary.kind != LoudnessFigure::Kind::tooShort;
        anyShortTerm = anyShortTerm || own.maxShortTerm.kind != LoudnessFigure::Kind::tooShort;
        anyFrames = anyFrames || own.truePeak.kind != LoudnessFigure::Kind::tooShort;
        maxMomentary = std::max (maxMomentary, meter->maxMomentaryEnergy);
        maxShortTerm = std::max (maxShortTerm, meter->maxShortTermEnergy);
        if (own.truePeak.defined())
            truePeak = std::max (truePeak, own.truePeak.value);
    }
    if (states.empty())
        return figures;

    double integrated = 0.0, range = 0.0;
    // The gating is applied to the blocks of all files pooled together, not to an average of the
    // per-file results.
    check (ebur128_loudness_global_multiple (states.data(), states.size(), &integrated));
    check (ebur128_loudness_range_multiple (states.data(), states.size(), &range));
    figures.integrated = figureOf (integrated, anyLongEnough);
    figures.range = figureOf (maxShortTerm >= absoluteGateEnergy ? range : -HUGE_VAL, anyShortTerm);
    figures.maxMomentary = figureOf (loudnessOf (maxMomentary), anyLongEnough);
    figures.maxShortTerm = figureOf (loudnessOf (maxShortTerm), anyShortTerm);
    // Per-file true peaks are already in dB, so the album value is simply the highest of the
    // defined ones.
    figures.truePeak = figureOf (truePeak, anyFrames);
    return figures;
}

namespace
{
// Frames a piece holds before it is handed over, and pieces waiting at most.
constexpr size_t pieceFrames = 16384;
constexpr size_t queuedPieces = 8;
} // namespace

// The worker thread starts at construction and waits for pieces until destruction.
BackgroundMeasurement::BackgroundMeasurement() : worker ([this] { run(); }) {}

BackgroundMeasurement::~BackgroundMeasurement()
{
    {
        // Pieces still queued are dropped unmeasured; finish() must come first for all frames to
        // count.
        const std::scoped_lock hold (lock);
        stopping = true;
        queue.clear();
    }
    changed.notify_all();
    worker.join();
}

void BackgroundMeasurement::add (LoudnessMeter& meter, const double* interleaved, std::int64_t frames, int channels)
{
    // Each meter has its own filling piece, so frames of different meters are never mixed. The
    // frames are copied, so the caller may reuse its buffer at once.
    auto piece = std::find_if (filling.begin(), filling.end(), [&meter] (const Piece& p) { return p.meter == &meter; });
    if (piece == filling.end())
        piece = filling.insert (filling.end(), Piece { &meter, channels, {} });
    piece->samples.insert (piece->samples.end(), interleaved, interleaved + frames * channels);
    // A stereo piece, for example, is handed over once it holds 16384 × 2 = 32768 samples or more.
    if (piece->samples.size() >= pieceFrames * (size_t) channels)
        hand (*piece);
}

void BackgroundMeasurement::hand (Piece& piece)
{
    std::unique_lock hold (lock);
    // This is the back-pressure: the producer blocks while 8 pieces are waiting. A failure from
    // the worker wakes it and is rethrown here instead.
    changed.wait (hold, [this] { return queue.size() < queuedPieces || failure != nullptr; });
    if (failure != nullptr)
        std::rethrow_exception (failure);
    queue.push_back ({ piece.meter, piece.channels, std::move (piece.samples) });
    piece.samples = {};
    // The reserve leaves room beyond pieceFrames because one add can push a piece past the limit
    // before it is handed over.
    piece.samples.reserve ((pieceFrames + 8192) * (size_t) piece.channels);
    hold.unlock();
    changed.notify_all();
}

void BackgroundMeasurement::finish()
{
    // Partly filled pieces are flushed; then the call waits until the queue is empty and no piece
    // is still being measured.
    for (auto& piece : filling)
        if (! piece.samples.empty())
            hand (piece);
    std::unique_lock hold (lock);
    changed.wait (hold, [this] { return (queue.empty() && ! measuring) || failure != nullptr; });
    if (failure != nullptr)
        std::rethrow_exception (failure);
}

void BackgroundMeasurement::run()
{
    std::unique_lock hold (lock);
    for (;;)
    {
        changed.wait (hold, [this] { return stopping || ! queue.empty(); });
        if (stopping)
            return;
        auto piece = std::move (queue.front());
        queue.pop_front();
        // This flag keeps finish() from returning while a popped piece is still being measured,
        // even though the queue is already empty.
        measuring = true;
        hold.unlock();
        changed.notify_all();
        std::exception_ptr met;
        try
        {
            // Measuring runs outside the lock so producers can keep queuing. One worker takes
            // pieces in queue order, so each meter receives its frames in order.
            piece.meter->add (piece.samples.data(), (std::int64_t) (piece.samples.size() / (size_t) piece.channels));
        }
        catch (...)
        {
            met = std::current_exception();
        }
        hold.lock();
        measuring = false;
        if (met != nullptr)
            failure = met;
        changed.notify_all();
    }
}

} // namespace vedura::render
