#pragma once

#include "RenderOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct sf_private_tag;

namespace vedura::render
{

/** Sample rates the tool accepts: the engine's own range. */
double minimumSampleRate() noexcept;
double maximumSampleRate() noexcept;

/** A container the tool writes, chosen by the output's extension. */
enum class Container { wav, aiff, flac, w64, rf64, caf };

/** The container for a file name's extension, or a UsageError naming `what`,
    the path and the extensions known. */
Container containerFor (const std::string& path, const char* what);

/** "WAV", "AIFF", ... */
const char* containerName (Container container) noexcept;

/** Throws a UsageError when the container cannot hold the sample format
    (FLAC holds integers only). */
void checkContainerHolds (Container container, SampleFormat format, const char* what);

/** The most samples one render may run (input, latency and tail together):
    about 66 days at 192 kHz. Every sum and product of sample counts in the tool
    stays far inside 64 bits below it. */
inline constexpr std::int64_t maximumRenderSamples = std::int64_t { 1 } << 40;

/** a + b, or a RenderFailure naming `what` when the sum would pass maximumRenderSamples
    (or overflow). Both must be 0 or more. */
std::int64_t checkedSampleSum (std::int64_t a, std::int64_t b, const std::string& what);

/** One audio file opened for reading through libsndfile, read front to back as
    interleaved doubles. Opening refuses what cannot be rendered faithfully: a
    format libsndfile does not know, MPEG audio (whose length libsndfile only
    estimates), more than two channels, a rate outside the engine's range, and a
    file that ends before the length its header declares. A stream whose header
    gives no length (a FLAC written to a pipe, an Ogg file with bytes after its
    last page) is decoded once to count its frames, then read from its start. */
class AudioFileReader
{
public:
    /** `what` names the file in messages ("INPUT", "--sidechain"). Throws RenderFailure. */
    AudioFileReader (const std::string& path, std::string what);
    /** The same over bytes in memory (libsndfile's virtual I/O); `name` stands
        for the path in messages. The bytes must outlive the reader. */
    AudioFileReader (const void* data, std::size_t size, std::string name, std::string what);
    ~AudioFileReader();
    AudioFileReader (const AudioFileReader&) = delete;
    AudioFileReader& operator= (const AudioFileReader&) = delete;

    int channels() const noexcept { return numChannels; }
    double sampleRate() const noexcept { return rate; }
    /** The frames the file holds: as its header declares, or as counted. */
    std::int64_t frames() const noexcept { return numFrames; }
    /** True when the header gave no length and the frames were counted. */
    bool lengthWasCounted() const noexcept { return counted; }

    /** Reads the next `count` frames into `interleaved` (count x channels values).
        Throws RenderFailure if the file ends early or cannot be read. */
    void read (double* interleaved, int count);

    /** libsndfile's virtual I/O over bytes in memory. */
    struct Memory
    {
        const unsigned char* data = nullptr;
        std::int64_t size = 0, position = 0;
    };

private:
    void open();
    void openAndCheck();
    void close() noexcept;
    void checkDeclaredLength();
    void countFrames();

    std::string path, what;
    bool inMemory = false;
    Memory memory;
    sf_private_tag* file = nullptr;
    int numChannels = 0;
    double rate = 0.0;
    std::int64_t numFrames = 0;
    std::int64_t framesRead = 0;
    bool counted = false;
};

/** An audio file written through libsndfile to a descriptor opened by the caller. */
class AudioFileWriter
{
public:
    /** `shownPath` names the destination in messages. Throws RenderFailure. */
    AudioFileWriter (int descriptor, std::string shownPath, Container container, SampleFormat format, double sampleRate,
                     int channels);
    ~AudioFileWriter();
    AudioFileWriter (const AudioFileWriter&) = delete;
    AudioFileWriter& operator= (const AudioFileWriter&) = delete;

    /** Writes `count` interleaved frames. Integer formats clip at full scale. */
    void write (const double* interleaved, int count);

    /** Completes the header. Throws RenderFailure. */
    void close();

private:
    std::string shownPath;
    sf_private_tag* file = nullptr;
};

} // namespace vedura::render
