// libFuzzer target: any bytes handed to vedura-render as an input file, read by
// the tool's own reader (over the bytes in memory, through libsndfile's virtual
// I/O) exactly as a render reads them: opened and checked, its length added up
// with the latency and the longest tail, then every frame read in blocks. A
// refusal is a RenderFailure; anything else (a crash, a memory or undefined
// behaviour finding, an accepted file whose length no render can hold, as a
// stream of unknown length once reported, a hang) is a fault.
#include "AudioFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "audio input fuzzer: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vedura::render;
    std::optional<AudioFileReader> reader;
    try
    {
        reader.emplace (data, size, "fuzz-input", "INPUT");
    }
    catch (const RenderFailure&)
    {
        return 0; // refused, in the tool's words
    }

    // An accepted file: what it reports must be what a render can use.
    const std::int64_t frames = reader->frames();
    if (frames < 0 || reader->channels() < 1 || reader->channels() > 2)
        fail ("a length or channel count out of range");
    if (! (reader->sampleRate() >= minimumSampleRate() && reader->sampleRate() <= maximumSampleRate()))
        fail ("a sample rate out of range");
    try
    {
        // As a render sums it: the input, the latency, an hour's tail at the highest rate.
        // A file of a few kilobytes cannot hold a render's maximum.
        const auto tail = (std::int64_t) (3600.0 * maximumSampleRate());
        checkedSampleSum (checkedSampleSum (frames, 248, "INPUT"), tail, "INPUT");
    }
    catch (const RenderFailure&)
    {
        fail ("an accepted file reports a length no render can hold");
    }

    try
    {
        constexpr int blockSize = 512;
        std::vector<double> block ((size_t) (blockSize * reader->channels()));
        for (std::int64_t done = 0; done < frames;)
        {
            const int n = (int) std::min<std::int64_t> (blockSize, frames - done);
            reader->read (block.data(), n);
            done += n;
        }
    }
    catch (const RenderFailure&)
    {
        // Damaged after its header: refused while reading.
    }
    return 0;
}
