#pragma once

#include "DspUtilities.h"

namespace vedura::reference
{

/** Linked-stereo level detector: per channel a switchable high-pass on the feed,
    a smooth rectifier and a fast envelope low-pass; the louder channel wins.

    Per channel, with TPT one-poles (see TptOnePole):
        hp = d - lowpass_hp (d)                   g = pi cutoff / rate
        r  = sqrt (hp^2 + (2e-5)^2)               smooth |hp| with a 20 uV floor
        e  = max (lowpass_env (r - 2e-5), 0)       g = 2 pi 60 kHz / rate
    level = eR when eR > eL, otherwise eL (ties give the left value).

    A cutoff of 0 gives a high-pass coefficient of 0: the state never moves and
    hp = d - state. The cutoff survives reset(); only prepare() returns it to 0.
*/
struct SidechainDetector
{
    static constexpr double envelopeOmega = 376991.1184307752; // 2 pi x 60000
    static constexpr double rectifierFloorSquared = 4.0000000000000007e-10;
    static constexpr double rectifierFloor = 2.0e-5;

    double rate = 192000.0;
    TptOnePole envelopeLeft;
    TptOnePole envelopeRight;
    TptOnePole highPassLeft;
    TptOnePole highPassRight;
    double cutoff = 0.0;

    /** Computes the envelope coefficients for the oversampled rate, turns the
        high-pass off (coefficient and cutoff 0) and clears all states. */
    void prepare (double oversampledRate) noexcept
    {
        rate = oversampledRate;
        envelopeLeft.coefficient = TptOnePole::coefficientFor (envelopeOmega / rate);
        envelopeRight.coefficient = envelopeLeft.coefficient;
        highPassLeft.coefficient = 0.0;
        highPassRight.coefficient = 0.0;
        cutoff = 0.0;
        reset();
    }

    /** Clears the four filter states; coefficients and cutoff stay. */
    void reset() noexcept
    {
        envelopeLeft.state = 0.0;
        envelopeRight.state = 0.0;
        highPassLeft.state = 0.0;
        highPassRight.state = 0.0;
    }

    /** Recomputes both high-pass coefficients for hz (negative values act as 0)
        and remembers hz itself as the cutoff. The states are kept. */
    void setHighPassCutoff (double hz) noexcept
    {
        const double g = ((hz > 0.0 ? hz : 0.0) * 3.141592653589793) / rate;
        highPassLeft.coefficient = g / (g + 1.0);
        highPassRight.coefficient = highPassLeft.coefficient;
        cutoff = hz;
    }

    /** Returns the linked level in volts (>= 0) for one step of both feeds. */
    double process (double dL, double dR) noexcept
    {
        const double eL = channelEnvelope (highPassLeft, envelopeLeft, dL);
        const double eR = channelEnvelope (highPassRight, envelopeRight, dR);
        return eR > eL ? eR : eL;
    }

private:
    static double channelEnvelope (TptOnePole& highPass, TptOnePole& envelope, double d) noexcept
    {
        const double hp = highPass.highPass (d);
        const double r = std::sqrt (hp * hp + rectifierFloorSquared);
        const double lp = envelope.lowPass (r - rectifierFloor);
        return lp < 0.0 ? 0.0 : lp;
    }
};

} // namespace vedura::reference
