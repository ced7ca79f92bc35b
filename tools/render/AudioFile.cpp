/*
 * Wraps libsndfile for the render tool. AudioFileReader opens a file on disk or a block of memory.
 * It refuses what the renderer cannot use: wrong channel counts or rates, MPEG audio, and headers
 * that promise more data than the file holds. It then reads interleaved double frames and reports
 * any short read. AudioFileWriter writes interleaved doubles to an open descriptor in a chosen
 * container and sample format. Free helpers map extensions and enums to libsndfile codes, model
 * integer storage of a sample, and add counts with an overflow check. Both classes open files
 * under one process-wide mutex.
 */
#include "AudioFile.h"

#include "CompressorEngine.h"
#include "Paths.h"

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 // Makes sndfile.h declare sf_wchar_open, which opens wide-character Windows paths; it must be
 // defined before the include.
 #define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

namespace vedura::render
{
namespace
{
std::string lowercaseExtension (const std::string& path)
{
    // Only the last extension counts and case is ignored: "Take.WAV" gives ".wav", and
    // "a.tar.flac" gives ".flac".
    auto extension = toText (toPath (path).extension());
    std::transform (extension.begin(), extension.end(), extension.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return extension;
}

std::string rateText (double rate)
{
    char text[48];
    // %.0f rounds to a whole number, so 44100.4 shows as "44100 Hz".
    std::snprintf (text, sizeof (text), "%.0f Hz", rate);
    return text;
}

/** Bytes per sample of an uncompressed subtype; 0 for compressed ones. */
int bytesPerSample (int format) noexcept
{
    // Masks off the container bits, leaving only the sample encoding.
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
    // The return after the switch also covers a value outside the enum.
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

// The accepted rate range comes from the engine, so the reader's check and the engine agree.
double minimumSampleRate() noexcept { return CompressorEngine::minimumSampleRate; }
double maximumSampleRate() noexcept { return CompressorEngine::maximumSampleRate; }

// Predicts the value a written sample will hold. Float formats keep it unchanged. Integer formats
// scale it to a 32-bit word, with clipping at full scale and NaN giving 0, keep the top 16 or 24
// bits, and return them as a fraction of full scale. Example for int16: 0.5 becomes 2^30, shifted
// right by 16 gives 16384, times 2^-15 gives 0.5. A sample of 1.0 clips to INT32_MAX and comes
// back as 32767 / 32768.
double sampleAsStored (double sample, SampleFormat format) noexcept
{
    int bits = 0;
    switch (format)
    {
        case SampleFormat::int16: bits = 16; break;
        case SampleFormat::int24: bits = 24; break;
        case SampleFormat::float32:
        case SampleFormat::float64: return sample;
    }
    // libsndfile (with clipping on) scales to 32 bits, rounds, and keeps the top bits.
    constexpr double fullScale32 = 2147483648.0;
    const double scaled = sample * fullScale32;
    const std::int32_t word = std::isnan (scaled)             ? 0
                              : scaled >= fullScale32 - 1.0 ? INT32_MAX
                              : scaled <= -fullScale32    ? INT32_MIN
                                                          : (std::int32_t) std::lrint (scaled);
    return std::ldexp ((double) (word >> (32 - bits)), 1 - bits);
}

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
    // Any extension not matched above is a usage error; `what` names the argument in the message.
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
    // FLAC stores only integers. The hint suggests a .wav file only when the checked file is the
    // OUTPUT.
    if (container == Container::flac && (format == SampleFormat::float32 || format == SampleFormat::float64))
        throw UsageError (std::string ("--format ") + formatName (format) + ": FLAC holds integer samples only (use --format s24 or s16"
                          + (std::strcmp (what, "OUTPUT") == 0 ? ", or a .wav output)" : ")"));
}

std::int64_t checkedSampleSum (std::int64_t a, std::int64_t b, const std::string& what)
{
    std::int64_t sum = 0;
    // A negative input, a 64-bit overflow or a sum above maximumRenderSamples throws, so any
    // returned total is a valid render length.
    if (a < 0 || b < 0 || __builtin_add_overflow (a, b, &sum) || sum > maximumRenderSamples)
        throw RenderFailure (what + " is too long: a render holds at most " + std::to_string (maximumRenderSamples) + " samples");
    return sum;
}

//==============================================================================
namespace
{
using Memory = AudioFileReader::Memory;

sf_count_t memoryLength (void* user) { return static_cast<Memory*> (user)->size; }

// SEEK_SET, SEEK_CUR and SEEK_END pick the base, and any other whence counts as SEEK_SET. A
// negative or overflowing target returns -1 and leaves the position unchanged.
sf_count_t memorySeek (sf_count_t offset, int whence, void* user)
{
    auto& memory = *static_cast<Memory*> (user);
    const sf_count_t base = whence == SEEK_CUR ? memory.position : whence == SEEK_END ? memory.size : 0;
    sf_count_t target = 0;
    if (__builtin_add_overflow (base, offset, &target) || target < 0)
        return -1;
    memory.position = target; // past the end is allowed; reads there find nothing
    return target;
}

// Copies from the current position up to the end of the block. At or past the end it returns 0
// bytes, which libsndfile reads as end of file.
sf_count_t memoryRead (void* destination, sf_count_t count, void* user)
{
    auto& memory = *static_cast<Memory*> (user);
    if (count <= 0 || memory.position >= memory.size)
        return 0;
    const auto n = std::min<sf_count_t> (count, memory.size - memory.position);
    std::memcpy (destination, memory.data + memory.position, (size_t) n);
    memory.position += n;
    return n;
}

// The block is opened for reading only; any write reports zero bytes written.
sf_count_t memoryWrite (const void*, sf_count_t, void*) { return 0; }

sf_count_t memoryTell (void* user) { return static_cast<Memory*> (user)->position; }

/** libsndfile's own code for "File does not exist or is not a regular file
    (possibly a pipe?)", which it also gives for an existing file its MPEG probe
    turns down. */
constexpr int sndfileBadFile = 7;
} // namespace

// Missing files and folders get their own messages before libsndfile is asked. Any other status,
// including a failed status call, goes on to open, whose message then applies.
AudioFileReader::AudioFileReader (const std::string& filePath, std::string description)
    : path (filePath), what (std::move (description))
{
    std::error_code error;
    const auto status = std::filesystem::status (toPath (path), error);
    if (status.type() == std::filesystem::file_type::not_found)
        throw RenderFailure (what + " " + path + ": no such file");
    if (status.type() == std::filesystem::file_type::directory)
        throw RenderFailure (what + " " + path + " is a folder, not an audio file");
    openAndCheck();
}

AudioFileReader::AudioFileReader (const void* data, std::size_t size, std::string name, std::string description)
    : path (std::move (name)), what (std::move (description)), inMemory (true)
{
    // Only the pointer is stored, so the data must outlive the reader. `name` appears in messages
    // as the path.
    memory.data = static_cast<const unsigned char*> (data);
    memory.size = (std::int64_t) size;
    openAndCheck();
}

void AudioFileReader::open()
{
    SF_INFO info {};
    {
        // The lock covers both the open and the reading of sf_error (nullptr) and sf_strerror
        // (nullptr), the process-wide failure state.
        const std::scoped_lock lock (openingFiles());
        if (inMemory)
        {
            static SF_VIRTUAL_IO io { memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell };
            // Rewinds the block, because countFrames opens it a second time.
            memory.position = 0;
            file = sf_open_virtual (&io, SFM_READ, &info, &memory);
        }
        else
        {
           #ifdef _WIN32
            file = sf_wchar_open (toPath (path).c_str(), SFM_READ, &info);
           #else
            file = sf_open (path.c_str(), SFM_READ, &info);
           #endif
        }
        if (file == nullptr)
        {
            std::error_code error;
            const bool regular = inMemory || std::filesystem::is_regular_file (toPath (path), error);
            // Code 7 for a regular file or memory block means libsndfile recognised no format, so
            // a plain message is given. For anything else, such as a pipe, libsndfile's own text
            // is shown.
            const auto reason = sf_error (nullptr) == sndfileBadFile && regular ? std::string ("not audio in a format the tool reads")
                                                                                : std::string (sf_strerror (nullptr));
            throw RenderFailure (what + " " + path + ": cannot read it as audio (" + reason + ")");
        }
    }
    numChannels = info.channels;
    rate = (double) info.samplerate;
    numFrames = (std::int64_t) info.frames;
    framesRead = 0;

    // libsndfile only estimates the frame count of MPEG audio, so such files are closed and
    // refused.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
    {
        close();
        throw RenderFailure (what + " " + path + " is MPEG audio, which the tool does not read (its length is only estimated, "
                             + "so a render could end early unnoticed); convert it to WAV or FLAC first");
    }
}

void AudioFileReader::close() noexcept
{
    if (file != nullptr)
        sf_close (file);
    file = nullptr;
}

void AudioFileReader::openAndCheck()
{
    open();
    try
    {
        // The checks run in order: channels, rate, a truncated header, and then frame counting
        // when the length is unknown. Each later check relies on the earlier ones; countFrames
        // sizes its buffer from the channel count.
        if (numChannels < 1 || numChannels > 2)
            throw RenderFailure (what + " " + path + " has " + std::to_string (numChannels)
                                 + " channels; only mono and stereo are supported");
        if (! (rate >= minimumSampleRate() && rate <= maximumSampleRate()))
            throw RenderFailure (what + " " + path + " runs at " + rateText (rate) + "; the sample rate must be "
                                 + rateText (minimumSampleRate()) + " to " + rateText (maximumSampleRate()));
        checkDeclaredLength();
        // libsndfile gives the largest count it has for a stream of unknown length.
        if (numFrames < 0 || numFrames == SF_COUNT_MAX)
            countFrames();
    }
    catch (...)
    {
        // No destructor runs for an object whose constructor throws.
        close();
        throw;
    }
}

AudioFileReader::~AudioFileReader()
{
    close();
}

// Decodes the whole stream in 4096-frame chunks to learn its length, checking the running total
// against the render limit; a decode error or an empty stream throws. It then reopens the file so
// reading starts at the first frame, and refuses a file whose channel count or rate differs the
// second time. `counted` changes the wording of read's error.
void AudioFileReader::countFrames()
{
    constexpr int chunk = 4096;
    std::vector<double> scratch ((size_t) (chunk * numChannels));
    std::int64_t total = 0;
    for (sf_count_t got; (got = sf_readf_double (file, scratch.data(), chunk)) > 0;)
        total = checkedSampleSum (total, got, what + " " + path);
    if (sf_error (file) != SF_ERR_NO_ERROR)
        throw RenderFailure (what + " " + path + " is damaged: it cannot be decoded after " + std::to_string (total) + " samples ("
                             + sf_strerror (file) + ")");
    if (total == 0)
        throw RenderFailure (what + " " + path + " holds no audio that can be decoded");

    // Again from the start, with the count as the length.
    const int countedChannels = numChannels;
    const double countedRate = rate;
    close();
    open();
    if (numChannels != countedChannels || rate != countedRate)
        throw RenderFailure (what + " " + path + " changed while it was being read");
    numFrames = total;
    counted = true;
}

void AudioFileReader::checkDeclaredLength()
{
    // libsndfile reads a file that ends early up to its end and notes what the
    // header claimed in its log: the size of the audio data (WAV "data", AIFF
    // "SSND"), of the whole file (W64 "riff"), or the frame count (RF64's "ds64");
    // for Ogg, that the stream's end is missing.
    std::string log (65536, '\0');
    // Fetches up to 64 KiB of libsndfile's log; the resize trims it at the first NUL.
    sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size());
    log.resize (std::strlen (log.c_str()));

    SF_INFO info {};
    sf_command (file, SFC_GET_CURRENT_SF_INFO, &info, sizeof (info));
    const bool w64 = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64;
    // frameBytes is 0 for compressed subtypes, which then skip the sample-count message.
    const int frameBytes = bytesPerSample (info.format) * numChannels;

    std::istringstream lines (log);
    for (std::string line; std::getline (lines, line);)
    {
        char label[8] = {};
        long long declared = 0, present = 0;
        // Matches lines of the form "data : 1000 (should be 600)", a chunk claiming more bytes
        // than the file holds. For 16-bit stereo, frameBytes is 4, so this reports 250 declared
        // and 150 held samples.
        if (std::sscanf (line.c_str(), "%7s : %lld (should be %lld)", label, &declared, &present) == 3 && declared > present)
        {
            const std::string chunk (label);
            const bool audioData = chunk == "data" || chunk == "SSND";
            if (chunk == "SSND") // its size counts an offset and a block size before the samples
                declared -= 8, present -= 8;
            if (audioData && frameBytes > 0)
                throw RenderFailure (what + " " + path + " is cut short: its header declares " + std::to_string (declared / frameBytes)
                                     + " samples, the file holds " + std::to_string (present / frameBytes));
            // Without a frame size, the audio chunk (or a W64 riff chunk) is reported in bytes.
            // Other chunks that claim extra size are let through.
            if (audioData || (w64 && chunk == "riff"))
                throw RenderFailure (what + " " + path + " is cut short: its header declares " + std::to_string (declared)
                                     + " bytes, the file holds " + std::to_string (present));
        }
        // An Ogg stream whose last page lacks the end-of-stream mark: libsndfile
        // then decodes nothing from it at all.
        if (line.find ("File ended unexpectedly without an End-Of-Stream flag") != std::string::npos)
            throw RenderFailure (what + " " + path + " is cut short: its last Ogg page ends without the end-of-stream mark");
        // Here the calculated count comes first and the declared one second.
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
        // All `count` frames must arrive. A shorter read reports how many frames were read,
        // calling the total "declared" unless countFrames measured it.
        const auto reason = sf_error (file) != SF_ERR_NO_ERROR ? std::string (" (") + sf_strerror (file) + ")" : std::string();
        throw RenderFailure (what + " " + path + " is cut short or damaged: it ends after " + readable + " of its "
                             + (counted ? "" : "declared ") + std::to_string (numFrames) + " samples" + reason);
    }
    framesRead += count;
}

//==============================================================================
AudioFileWriter::AudioFileWriter (int descriptor, std::string shown, Container container, SampleFormat format, double sampleRate,
                                  int channels)
    : shownPath (std::move (shown))
{
    // The rate is truncated to an int for libsndfile. sf_format_check refuses an unsupported mix
    // of container, subtype and rate before the descriptor is used.
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = channels;
    info.format = majorFormatFor (container) | subtypeFor (format);
    if (! sf_format_check (&info))
        throw RenderFailure ("cannot write " + shownPath + " as " + containerName (container) + " " + formatName (format) + " at "
                             + rateText (sampleRate));
    {
        const std::scoped_lock lock (openingFiles());
        // SF_FALSE leaves the descriptor open when the SNDFILE closes, so its owner still closes
        // it.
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

// Closes without reporting errors; call close() to find out whether the file was written in full.
AudioFileWriter::~AudioFileWriter()
{
    if (file != nullptr)
        sf_close (file);
}

void AudioFileWriter::write (const double* interleaved, int count)
{
    // A short write throws with libsndfile's message.
    if (sf_writef_double (file, interleaved, count) != count)
        throw RenderFailure ("OUTPUT " + shownPath + ": write error (" + sf_strerror (file) + ")");
}

void AudioFileWriter::close()
{
    if (file == nullptr)
        return;
    sf_write_sync (file);
    // The error state is read before sf_close releases the handle. Clearing the handle first makes
    // a second close(), and the destructor, do nothing.
    const int error = sf_error (file);
    const int closed = sf_close (file);
    file = nullptr;
    if (error != SF_ERR_NO_ERROR || closed != 0)
        throw RenderFailure ("OUTPUT " + shownPath + ": write error (disk full?)");
}

} // namespace vedura::render
