#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vedura::render
{

/** One loudness figure, or why there is none: loudness needs 400 ms of audio
    (3 s for the short-term figures and the range), and silence has none. */
struct LoudnessFigure
{
    enum class Kind { value, tooShort, silent };

    Kind kind = Kind::tooShort;
    double value = 0.0; // LUFS, LU or dBTP; only for Kind::value

    bool defined() const noexcept { return kind == Kind::value; }
    /** A value, or silent for -infinity (and for no value at all). */
    static LoudnessFigure of (double value) noexcept;
};

/** What a stream measures as: loudness, range and true peak, as ITU-R BS.1770 and
    EBU R128 define them (measured by libebur128). */
struct LoudnessFigures
{
    LoudnessFigure integrated;   // LUFS, gated
    LoudnessFigure range;        // LU
    LoudnessFigure maxMomentary; // LUFS, 400 ms windows every 100 ms
    LoudnessFigure maxShortTerm; // LUFS, 3 s windows every 100 ms
    LoudnessFigure truePeak;     // dBTP, the highest channel
};

/** The change of integrated loudness from `before` to `after` in LU, when both have one. */
LoudnessFigure loudnessChange (const LoudnessFigures& before, const LoudnessFigures& after) noexcept;

/** "-23.0 LUFS" (with `decimals` and the unit), "too short" or "silent". */
std::string loudnessText (const LoudnessFigure& figure, const char* unit, int decimals = 1);

/** Measures one stream of interleaved frames fed in pieces of any length.
    Mono is measured as dual mono, as it is played (and rendered) on both sides. */
class LoudnessMeter
{
public:
    /** Momentary and short-term loudness are read at the end of every step. */
    static constexpr double stepSeconds = 0.1;

    /** Throws RenderFailure when libebur128 cannot be set up. */
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** Adds `frames` frames. Throws RenderFailure when libebur128 runs out of memory. */
    void add (const double* interleaved, std::int64_t frames);

    /** Ends the stream: fixes the figures and frees the audio history, keeping the
        gating blocks an album's figures are computed from. Nothing is added after. */
    void finish();

    /** After finish(). */
    const LoudnessFigures& figures() const noexcept { return result; }

    /** Short-term loudness (LUFS) at the end of every step, from the first whole
        3 s window on; -infinity for silence. */
    const std::vector<float>& shortTermTrack() const noexcept { return shortTerm; }
    /** The time at which the window of an entry of the track ends. */
    double shortTermSeconds (size_t entry) const noexcept;

    /** Integrated loudness and range of finished streams taken as one programme,
        the highest true peak and the highest momentary and short-term loudness. */
    static LoudnessFigures together (const std::vector<LoudnessMeter*>& meters);

private:
    struct State;
    void endStep();

    std::unique_ptr<State> state;
    int channels = 0;
    double sampleRate = 0.0;
    std::int64_t stepLength = 0;   // frames per step, as libebur128 counts 100 ms
    std::int64_t inStep = 0;       // frames of the current step so far
    std::int64_t steps = 0;        // whole steps so far
    std::vector<double> stepEnergies; // the last 30 steps' mean squares (a ring)
    double maxMomentaryEnergy = -1.0, maxShortTermEnergy = -1.0;
    std::vector<float> shortTerm;
    LoudnessFigures result;
    bool finished = false;
};

/** Feeds meters on a thread of its own: the render hands its samples over and
    goes on with the next block while they are measured, so on a machine with a
    core to spare measuring costs the render little time. */
class BackgroundMeasurement
{
public:
    BackgroundMeasurement();
    /** Stops the thread; what was not measured yet is dropped. */
    ~BackgroundMeasurement();
    BackgroundMeasurement (const BackgroundMeasurement&) = delete;
    BackgroundMeasurement& operator= (const BackgroundMeasurement&) = delete;

    /** Copies `frames` frames of `channels` samples for `meter`. Waits while the
        thread is far behind, so that memory stays bounded. */
    void add (LoudnessMeter& meter, const double* interleaved, std::int64_t frames, int channels);

    /** Returns once everything handed over is measured; rethrows what the thread met. */
    void finish();

private:
    struct Piece
    {
        LoudnessMeter* meter = nullptr;
        int channels = 0;
        std::vector<double> samples;
    };

    void hand (Piece& piece);
    void run();

    std::vector<Piece> filling; // one per meter, handed over when full
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Piece> queue;
    bool measuring = false; // the thread holds a piece
    bool stopping = false;
    std::exception_ptr failure;
    std::thread worker;
};

} // namespace vedura::render
