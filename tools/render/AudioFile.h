#pragma once

#include "RenderOptions.h"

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

/** One audio file opened for reading through libsndfile, read front to back as
    interleaved doubles. Opening refuses what cannot be rendered faithfully: a
    format libsndfile does not know, more than two channels, a rate outside the
    engine's range, and a file that ends before the length its header declares. */
class AudioFileReader
{
public:
    /** `what` names the file in messages ("INPUT", "--sidechain"). Throws RenderFailure. */
    AudioFileReader (const std::string& path, std::string what);
    ~AudioFileReader();
    AudioFileReader (const AudioFileReader&) = delete;
    AudioFileReader& operator= (const AudioFileReader&) = delete;

    int channels() const noexcept { return numChannels; }
    double sampleRate() const noexcept { return rate; }
    std::int64_t frames() const noexcept { return numFrames; }

    /** Reads the next `count` frames into `interleaved` (count x channels values).
        Throws RenderFailure if the file ends early or cannot be read. */
    void read (double* interleaved, int count);

private:
    void checkDeclaredLength();

    std::string path, what;
    sf_private_tag* file = nullptr;
    int numChannels = 0;
    double rate = 0.0;
    std::int64_t numFrames = 0;
    std::int64_t framesRead = 0;
};

/** The value a sample reads back as from a file of `format`, given the sample as
    the writer receives it: integer formats clip at full scale and keep the bits
    libsndfile keeps; float formats are passed through. */
double sampleAsStored (double sample, SampleFormat format) noexcept;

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
