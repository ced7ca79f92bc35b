#include "AudioFile.h"

#include "CompressorEngine.h"

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace vedura::render
{
namespace
{
std::string lowercaseExtension (const std::string& path)
{
    auto extension = std::filesystem::path (path).extension().string();
    std::transform (extension.begin(), extension.end(), extension.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return extension;
}

std::string rateText (double rate)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.0f Hz", rate);
    return text;
}

/** Bytes per sample of an uncompressed subtype; 0 for compressed ones. */
int bytesPerSample (int format) noexcept
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

int subtypeFor (SampleFormat format) noexcept
{
    switch (format)
    {
        case SampleFormat::float64: return SF_FORMAT_DOUBLE;
        case SampleFormat::int24: return SF_FORMAT_PCM_24;
        case SampleFormat::int16: return SF_FORMAT_PCM_16;
        case SampleFormat::float32: break;
    }
    return SF_FORMAT_FLOAT;
}

/** libsndfile reports a failed open through process-wide state; renders of a
    batch open their files one at a time so that each reads its own message. */
std::mutex& openingFiles()
{
    static std::mutex lock;
    return lock;
}

int majorFormatFor (Container container) noexcept
{
    switch (container)
    {
        case Container::aiff: return SF_FORMAT_AIFF;
        case Container::flac: return SF_FORMAT_FLAC;
        case Container::w64: return SF_FORMAT_W64;
        case Container::rf64: return SF_FORMAT_RF64;
        case Container::caf: return SF_FORMAT_CAF;
        case Container::wav: break;
    }
    return SF_FORMAT_WAV;
}
} // namespace

double minimumSampleRate() noexcept { return CompressorEngine::minimumSampleRate; }
double maximumSampleRate() noexcept { return CompressorEngine::maximumSampleRate; }

Container containerFor (const std::string& path, const char* what)
{
    const auto extension = lowercaseExtension (path);
    if (extension == ".wav")
        return Container::wav;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return Container::aiff;
    if (extension == ".flac")
        return Container::flac;
    if (extension == ".w64")
        return Container::w64;
    if (extension == ".rf64")
        return Container::rf64;
    if (extension == ".caf")
        return Container::caf;
    throw UsageError (std::string (what) + " " + path + ": unknown file type '" + extension
                      + "' (use .wav, .aif, .aiff, .flac, .w64, .rf64 or .caf)");
}

const char* containerName (Container container) noexcept
{
    switch (container)
    {
        case Container::aiff: return "AIFF";
        case Container::flac: return "FLAC";
        case Container::w64: return "W64";
        case Container::rf64: return "RF64";
        case Container::caf: return "CAF";
        case Container::wav: break;
    }
    return "WAV";
}

void checkContainerHolds (Container container, SampleFormat format, const char* what)
{
    if (container == Container::flac && (format == SampleFormat::float32 || format == SampleFormat::float64))
        throw UsageError (std::string ("--format ") + formatName (format) + ": FLAC holds integer samples only (use --format s24 or s16"
                          + (std::strcmp (what, "OUTPUT") == 0 ? ", or a .wav output)" : ")"));
}

//==============================================================================
AudioFileReader::AudioFileReader (const std::string& filePath, std::string description)
    : path (filePath), what (std::move (description))
{
    SF_INFO info {};
    {
        const std::scoped_lock lock (openingFiles());
       #ifdef _WIN32
        file = sf_wchar_open (std::filesystem::u8path (path).c_str(), SFM_READ, &info); // paths are UTF-8
       #else
        file = sf_open (path.c_str(), SFM_READ, &info);
       #endif
        if (file == nullptr)
            throw RenderFailure (what + " " + path + ": cannot read it as audio (" + sf_strerror (nullptr) + ")");
    }

    numChannels = info.channels;
    rate = (double) info.samplerate;
    numFrames = (std::int64_t) info.frames;

    try
    {
        if (numChannels < 1 || numChannels > 2)
            throw RenderFailure (what + " " + path + " has " + std::to_string (numChannels)
                                 + " channels; only mono and stereo are supported");
        if (! (rate >= minimumSampleRate() && rate <= maximumSampleRate()))
            throw RenderFailure (what + " " + path + " runs at " + rateText (rate) + "; the sample rate must be "
                                 + rateText (minimumSampleRate()) + " to " + rateText (maximumSampleRate()));
        checkDeclaredLength();
    }
    catch (...)
    {
        // No destructor runs for an object whose constructor throws.
        sf_close (file);
        file = nullptr;
        throw;
    }
}

AudioFileReader::~AudioFileReader()
{
    if (file != nullptr)
        sf_close (file);
}

void AudioFileReader::checkDeclaredLength()
{
    // libsndfile reads a file that ends early up to its end and notes what the
    // header claimed in its log: the size of the audio data (WAV "data", AIFF
    // "SSND"), of the whole file (W64 "riff"), or the frame count (RF64's "ds64").
    std::string log (65536, '\0');
    sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size());
    log.resize (std::strlen (log.c_str()));

    SF_INFO info {};
    sf_command (file, SFC_GET_CURRENT_SF_INFO, &info, sizeof (info));
    const bool w64 = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64;
    const int frameBytes = bytesPerSample (info.format) * numChannels;

    std::istringstream lines (log);
    for (std::string line; std::getline (lines, line);)
    {
        char label[8] = {};
        long long declared = 0, present = 0;
        if (std::sscanf (line.c_str(), "%7s : %lld (should be %lld)", label, &declared, &present) == 3 && declared > present)
        {
            const std::string chunk (label);
            const bool audioData = chunk == "data" || chunk == "SSND";
            if (chunk == "SSND") // its size counts an offset and a block size before the samples
                declared -= 8, present -= 8;
            if (audioData && frameBytes > 0)
                throw RenderFailure (what + " " + path + " is cut short: its header declares " + std::to_string (declared / frameBytes)
                                     + " samples, the file holds " + std::to_string (present / frameBytes));
            if (audioData || (w64 && chunk == "riff"))
                throw RenderFailure (what + " " + path + " is cut short: its header declares " + std::to_string (declared)
                                     + " bytes, the file holds " + std::to_string (present));
        }
        if (std::sscanf (line.c_str(), "*** Calculated frame count %lld does not match value from 'ds64' chunk of %lld",
                         &present, &declared) == 2
            && declared > present)
            throw RenderFailure (what + " " + path + " is cut short: its header declares " + std::to_string (declared)
                                 + " samples, the file holds " + std::to_string (present));
    }
}

void AudioFileReader::read (double* interleaved, int count)
{
    const auto got = sf_readf_double (file, interleaved, count);
    if (got != count)
    {
        // A compressed file that ends early shows as a decoding error.
        const auto readable = std::to_string (framesRead + (std::int64_t) std::max<sf_count_t> (got, 0));
        const auto reason = sf_error (file) != SF_ERR_NO_ERROR ? std::string (" (") + sf_strerror (file) + ")" : std::string();
        throw RenderFailure (what + " " + path + " is cut short or damaged: it ends after " + readable + " of its declared "
                             + std::to_string (numFrames) + " samples" + reason);
    }
    framesRead += count;
}

//==============================================================================
AudioFileWriter::AudioFileWriter (int descriptor, std::string shown, Container container, SampleFormat format, double sampleRate,
                                  int channels)
    : shownPath (std::move (shown))
{
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = channels;
    info.format = majorFormatFor (container) | subtypeFor (format);
    if (! sf_format_check (&info))
        throw RenderFailure ("cannot write " + shownPath + " as " + containerName (container) + " " + formatName (format) + " at "
                             + rateText (sampleRate));
    {
        const std::scoped_lock lock (openingFiles());
        file = sf_open_fd (descriptor, SFM_WRITE, &info, SF_FALSE);
        if (file == nullptr)
            throw RenderFailure ("cannot write " + shownPath + " as " + containerName (container) + " " + formatName (format) + " at "
                                 + rateText (sampleRate) + " (" + sf_strerror (nullptr) + ")");
    }
    // Integer samples beyond full scale are clipped, not wrapped around.
    sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // No PEAK chunk: it carries the time of writing, and the same render must
    // give the same bytes.
    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

AudioFileWriter::~AudioFileWriter()
{
    if (file != nullptr)
        sf_close (file);
}

void AudioFileWriter::write (const double* interleaved, int count)
{
    if (sf_writef_double (file, interleaved, count) != count)
        throw RenderFailure ("OUTPUT " + shownPath + ": write error (" + sf_strerror (file) + ")");
}

void AudioFileWriter::close()
{
    if (file == nullptr)
        return;
    sf_write_sync (file);
    const int error = sf_error (file);
    const int closed = sf_close (file);
    file = nullptr;
    if (error != SF_ERR_NO_ERROR || closed != 0)
        throw RenderFailure ("OUTPUT " + shownPath + ": write error (disk full?)");
}

} // namespace vedura::render
