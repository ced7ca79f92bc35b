#pragma once

#include "DspUtilities.h"

namespace vedura
{

/** Linked-stereo level detector: per channel a switchable high-pass on the feed,
    a smooth rectifier and a fast envelope low-pass; the louder channel wins.
    Left and right run side by side in the lanes of one register, each lane
    computed exactly as a single channel.

    Per channel, with TPT one-poles (TptOnePole):
        hp = d - lowpass_hp (d)                   g = pi cutoff / rate
        r  = sqrt (hp^2 + (2e-5)^2)               smooth |hp| with a 20 uV floor
        e  = max (lowpass_env (r - 2e-5), 0)       g = 2 pi 60 kHz / rate
    level = eR when eR > eL, otherwise eL (ties give the left value).

    A cutoff of 0 gives a high-pass coefficient of 0: the state never moves and
    hp = d - state. The cutoff survives reset(); only prepare() returns it to 0.
*/
class SidechainDetector
{
public:
    static constexpr double envelopeOmega = 376991.1184307752; // 2 pi x 60000
    static constexpr double rectifierFloorSquared = 4.0000000000000007e-10;
    static constexpr double rectifierFloor = 2.0e-5;

    /** Computes the envelope coefficient for the oversampled rate, turns the
        high-pass off (coefficient and cutoff 0) and clears all states. */
    void prepare (double oversampledRate) noexcept
    {
        rate = oversampledRate;
        envelope.coefficient = TptOnePole::coefficientFor (envelopeOmega / rate);
        highPass.coefficient = 0.0;
        cutoff = 0.0;
        reset();
    }

    /** Clears the filter states; coefficients and cutoff stay. */
    void reset() noexcept
    {
        envelope.reset();
        highPass.reset();
    }

    /** Recomputes the high-pass coefficient for hz (negative values act as 0)
        and remembers hz itself as the cutoff. The states are kept. */
    void setHighPassCutoff (double hz) noexcept
    {
        highPass.coefficient = TptOnePole::coefficientFor (((hz > 0.0 ? hz : 0.0) * 3.141592653589793) / rate);
        cutoff = hz;
    }

    /** Returns the linked level in volts (>= 0) for one step of both feeds. */
    double process (StereoPair d) noexcept
    {
        const StereoPair hp = d - highPass.lowPass (d);
        const StereoPair r = lanes::sqrt (hp * hp + StereoPair::both (rectifierFloorSquared));
        const StereoPair lp = envelope.lowPass (r - StereoPair::both (rectifierFloor));
        const StereoPair e = lanes::select (lp < StereoPair(), StereoPair(), lp);
        return e.right() > e.left() ? e.right() : e.left();
    }

    double process (double dL, double dR) noexcept { return process (StereoPair { dL, dR }); }

    /** The cutoff last given to setHighPassCutoff (0 after prepare). */
    double getCutoff() const noexcept { return cutoff; }

private:
    double rate = 192000.0;
    TptOnePole envelope;
    TptOnePole highPass; // its low-pass output is subtracted from the feed
    double cutoff = 0.0;
};

} // namespace vedura
