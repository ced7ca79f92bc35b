// The fast engine's stereo-pair oversampler against the reference's
// one-channel-per-row filters (the same taps; only the order of the sum
// differs), and the side-chain row's rebuild.
#include "Oversampler.h"
#include "ProgrammeSignal.h"
#include "reference/Oversampler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using vedura::Oversampler;
using vedura::StereoPair;

namespace
{
    // Signals here stay below 4: a few ulps of that.
    constexpr double rounding = 4.0e-15;

    // Builds a fresh source on each call, so both tests read the generator from its start.
    std::vector<StereoPair> programme (int length)
    {
        vedura::golden::ProgrammeSignal source (48000.0, 0.1);
        std::vector<StereoPair> samples;
        for (int n = 0; n < length; ++n)
        {
            double l, r;
            source.next (l, r);
            samples.push_back ({ l, r });
        }
        return samples;
    }
}

TEST (StereoOversampler, EachLaneFollowsTheReferenceChannelToRounding)
{
    const auto input = programme (700);
    for (int quality : { 0, 1, 2 })
    {
        auto pair = std::make_unique<Oversampler>();
        auto single = std::make_unique<vedura::reference::Oversampler>();
        pair->configure (quality);
        single->configure (quality);
        // Factor and latency must match before any sample is compared.
        const int factor = pair->getFactor();
        ASSERT_EQ (factor, single->getFactor());
        ASSERT_EQ (pair->getLatency(), single->getLatency());

        for (const auto& x : input)
        {
            // The arrays are sized for the largest factor; only the first factor entries are used.
            StereoPair up[Oversampler::maxFactor];
            double upL[Oversampler::maxFactor], upR[Oversampler::maxFactor];
            pair->upsample (Oversampler::input, x, up);
            // The reference filters one channel per call, at index 0 and 1; the pair filters both
            // channels in one call on the input row.
            single->upsample (0, x.left(), upL);
            single->upsample (1, x.right(), upR);
            for (int k = 0; k < factor; ++k)
            {
                ASSERT_NEAR (up[k].left(), upL[k], rounding) << quality;
                ASSERT_NEAR (up[k].right(), upR[k], rounding) << quality;
            }

            // Down again through the output row, fed with a distorted copy.
            for (int k = 0; k < factor; ++k)
            {
                // Squaring the left channel and negating the right gives the down path different
                // content, written to both copies so the pair and the reference see the same
                // values.
                upL[k] = upL[k] * upL[k];
                upR[k] = -upR[k];
                up[k] = { upL[k], upR[k] };
            }
            const auto down = pair->downsample (up);
            ASSERT_NEAR (down.left(), single->downsample (0, upL), rounding) << quality;
            ASSERT_NEAR (down.right(), single->downsample (1, upR), rounding) << quality;
        }
    }
}

TEST (StereoOversampler, RebuildingARowFromItsRecentInputContinuesItExactly)
{
    const auto input = programme (1500);
    for (int quality : { 0, 1, 2 })
    {
        auto running = std::make_unique<Oversampler>();
        auto rebuilt = std::make_unique<Oversampler>();
        running->configure (quality);
        rebuilt->configure (quality);
        StereoPair a[Oversampler::maxFactor], b[Oversampler::maxFactor];

        const int resume = 1000;
        for (int n = 0; n < resume; ++n)
            running->upsample (Oversampler::sidechain, input[(size_t) n], a);
        // Seeds the second oversampler with only the last memorySamples inputs before the resume
        // point.
        rebuilt->rebuild (Oversampler::sidechain, input.data() + resume - Oversampler::memorySamples, Oversampler::memorySamples);

        for (int n = resume; n < (int) input.size(); ++n)
        {
            running->upsample (Oversampler::sidechain, input[(size_t) n], a);
            rebuilt->upsample (Oversampler::sidechain, input[(size_t) n], b);
            for (int k = 0; k < running->getFactor(); ++k)
            {
                // Compared with exact equality: a rebuild that left any part of the filter memory
                // different would change a sample here.
                ASSERT_EQ (a[k].left(), b[k].left()) << quality << " " << n;
                ASSERT_EQ (a[k].right(), b[k].right()) << quality << " " << n;
            }
        }
    }
}
