// Audio files in and out: every format the tool reads, every container and sample
// format it writes, files of every kind of length, and hostile or damaged input
// files, which are refused with one line and leave nothing.
#include "RenderFixture.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>

namespace
{
std::string littleEndian (std::uint64_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += (char) ((value >> (8 * i)) & 0xff);
    return text;
}

/** A canonical WAV file with every header field as given, whatever it says. */
std::string wavFile (std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t blockAlign,
                     const std::string& data, std::uint32_t declaredDataBytes)
{
    const auto fmt = littleEndian (tag, 2) + littleEndian (channels, 2) + littleEndian (rate, 4)
                     + littleEndian ((std::uint32_t) ((std::uint64_t) rate * blockAlign), 4) + littleEndian (blockAlign, 2)
                     + littleEndian (bits, 2);
    const auto body = "WAVEfmt " + littleEndian (fmt.size(), 4) + fmt + "data" + littleEndian (declaredDataBytes, 4) + data;
    return "RIFF" + littleEndian (body.size(), 4) + body;
}

/** 16-bit stereo samples from integer values (left, right per frame). */
std::string pcm16 (const std::vector<std::int16_t>& values)
{
    std::string data;
    for (const auto value : values)
        data += littleEndian ((std::uint16_t) value, 2);
    return data;
}

std::vector<std::int16_t> sineValues (int frames, int peak, int step = 1)
{
    std::vector<std::int16_t> values;
    for (int i = 0; i < frames; ++i)
    {
        const auto value = (std::int16_t) (std::lround (peak * std::sin (i * 0.05)) * step);
        values.push_back (value);
        values.push_back (value);
    }
    return values;
}
} // namespace

class AudioFileTest : public RenderFixture
{
protected:
    /** What libsndfile decodes from a file when read until it gives no more. */
    static Audio decodeAll (const std::string& filePath)
    {
        Audio audio;
        SF_INFO info {};
        SNDFILE* file = sf_open (filePath.c_str(), SFM_READ, &info);
        EXPECT_NE (file, nullptr) << filePath << ": " << sf_strerror (nullptr);
        if (file == nullptr)
            return audio;
        audio.sampleRate = info.samplerate;
        audio.channels.assign ((size_t) info.channels, {});
        std::vector<double> block ((size_t) (1024 * info.channels));
        for (sf_count_t got; (got = sf_readf_double (file, block.data(), 1024)) > 0;)
            for (sf_count_t i = 0; i < got; ++i)
                for (int c = 0; c < info.channels; ++c)
                    audio.channels[(size_t) c].push_back (block[(size_t) (i * info.channels + c)]);
        sf_close (file);
        return audio;
    }

    /** Runs the tool on a damaged input and expects a one-line failure containing `message` and no file. */
    void expectRefused (const std::string& input, const std::string& message)
    {
        const auto result = run ({ input, path ("out.wav"), "--quality", "studio", "--plot" });
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_NE (result.err.find (message), std::string::npos) << result.err;
        EXPECT_EQ (result.err.rfind ("vedura-render: ", 0), 0u) << result.err;
        EXPECT_EQ (lineCount (result.err), 1u) << result.err;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        EXPECT_FALSE (folder.getChildFile ("out.png").exists());
        for (const auto& name : folderContents())
            EXPECT_EQ (name.find ("partial"), std::string::npos) << name;
    }
};

TEST_F (AudioFileTest, DamagedAndHostileHeadersAreRefusedWithOneLine)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const auto sine = pcm16 (sineValues (1000, 8000));
    const Case cases[] = {
        // 65 bits per sample at 0xFFFFFFFF Hz, 444 bytes in all.
        { "bits65.wav", wavFile (1, 2, 0xFFFFFFFFu, 65, 18, std::string (400, '\x01'), 400), "bits65.wav: cannot read it as audio (" },
        // Ends after 1000 of 48000 declared frames.
        { "truncated.wav", wavFile (1, 2, 48000, 16, 4, sine, 48000 * 4),
          "truncated.wav is cut short: its header declares 48000 samples, the file holds 1000" },
        // 192 KB declaring 4 GB of audio.
        { "huge.wav", wavFile (1, 2, 48000, 16, 4, std::string (192 * 1024, '\0'), 0xFFFFFFF0u),
          "huge.wav is cut short: its header declares 1073741820 samples, the file holds 49152" },
        // An IEEE float tag with 16-bit samples.
        { "float16.wav", wavFile (3, 2, 48000, 16, 4, sine, (std::uint32_t) sine.size()), "float16.wav: cannot read it as audio (" },
        // No sample rate at all.
        { "rate0.wav", wavFile (1, 2, 0, 16, 4, sine, (std::uint32_t) sine.size()), "rate0.wav: cannot read it as audio (" },
        // Eight channels.
        { "eight.wav", wavFile (1, 8, 48000, 16, 16, sine, (std::uint32_t) sine.size()), "eight.wav has 8 channels" },
    };
    EXPECT_EQ (cases[0].bytes.size(), 444u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRefused (writeBytes (c.name, c.bytes), c.message);
    }
}

TEST_F (AudioFileTest, AFileIsReadToItsRealEndAndOneCutShortOfItsHeaderIsRefused)
{
    // Each file is made from a whole one of 20000 noise frames.
    enum class Change
    {
        cutTo60Percent,
        cutToHalf,
        bytesAppended,
        lengthZeroedInHeader, // FLAC "total samples 0", as an encoder writing to a pipe leaves it
    };
    struct Case
    {
        const char* name;
        int format;
        Change change;
        std::string refusal; // empty: rendered whole
    };
    const Case cases[] = {
        // The header states the length: a file that ends before it is refused.
        { "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, Change::cutTo60Percent,
          "cut.wav is cut short: its header declares 20000 samples, the file holds " },
        { "cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, Change::cutTo60Percent, "cut.aiff is cut short: its header declares 20000 samples" },
        { "cut.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, Change::cutTo60Percent, "cut.w64 is cut short: its header declares " },
        { "cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_DOUBLE, Change::cutTo60Percent, "cut.rf64 is cut short: its header declares 20000 samples" },
        { "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Change::cutTo60Percent, "cut.flac is cut short or damaged: it ends after " },
        { "cut.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, Change::cutTo60Percent, "cut.caf: cannot read it as audio (" },
        // An Ogg stream ends with a marked last page; without it, it is cut short.
        { "cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, Change::cutToHalf,
          "cut.ogg is cut short: its last Ogg page ends without the end-of-stream mark" },
        // No length in the header, or none libsndfile can find: read to the real end.
        { "piped.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Change::lengthZeroedInHeader, "" },
        { "trailing.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, Change::bytesAppended, "" },
        { "trailing.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, Change::bytesAppended, "" },
        { "trailing.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, Change::bytesAppended, "" },
    };
    // Noise, so that no compressed file can shrink to nothing.
    const Audio noise = whiteNoise (20000, 0.5, 7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto original = writeWithLibsndfile (std::string ("whole-") + c.name, noise, c.format);
        const auto decoded = decodeAll (original);
        ASSERT_EQ (decoded.numSamples(), 20000);
        auto bytes = fileBytes (original);
        ASSERT_GT (bytes.size(), 5000u);
        switch (c.change)
        {
            case Change::cutTo60Percent: bytes.resize (bytes.size() * 6 / 10); break;
            case Change::cutToHalf: bytes.resize (bytes.size() / 2); break;
            case Change::bytesAppended: bytes += std::string (300, '\x5a'); break;
            case Change::lengthZeroedInHeader:
                // STREAMINFO's 36-bit sample count: the low half of byte 21 and bytes 22 to 25.
                ASSERT_EQ (bytes.substr (0, 4), "fLaC");
                bytes[21] = (char) (bytes[21] & 0xf0);
                std::fill (bytes.begin() + 22, bytes.begin() + 26, '\0');
                break;
        }
        const auto input = writeBytes (c.name, bytes);

        if (! c.refusal.empty())
        {
            expectRefused (input, c.refusal);
            continue;
        }
        // Bypassed in double precision into 64-bit float: exactly the decoded samples,
        // with the latency removed or kept.
        for (const bool keepLatency : { false, true })
        {
            SCOPED_TRACE (keepLatency ? "--keep-latency" : "latency removed");
            std::vector<std::string> arguments { input, path ("out.wav"), "--bypass", "--quality", "studio", "--format", "f64", "--overwrite" };
            if (keepLatency)
                arguments.push_back ("--keep-latency");
            const auto result = run (arguments);
            ASSERT_EQ (result.exitCode, 0) << result.err;
            EXPECT_NE (result.out.find ("duration        0.417 s at 48000 Hz"), std::string::npos) << result.out;
            const auto output = readAudio (path ("out.wav"));
            ASSERT_EQ (output.numSamples(), 20000);
            if (! keepLatency)
                EXPECT_EQ (output.channels, decoded.channels);
        }
    }
}

TEST_F (AudioFileTest, TwelveBitPcmReadsAsTheSixteenBitValuesItHolds)
{
    // 12-bit samples sit left-justified in 16-bit words.
    const auto values = sineValues (4000, 2000, 16);
    const auto twelve = writeBytes ("twelve.wav", wavFile (1, 2, 48000, 12, 4, pcm16 (values), (std::uint32_t) values.size() * 2));
    const auto sixteen = writeBytes ("sixteen.wav", wavFile (1, 2, 48000, 16, 4, pcm16 (values), (std::uint32_t) values.size() * 2));

    ASSERT_EQ (run ({ twelve, path ("from12.wav"), "--quality", "studio", "--bypass" }).exitCode, 0);
    ASSERT_EQ (run ({ sixteen, path ("from16.wav"), "--quality", "studio", "--bypass" }).exitCode, 0);
    const auto from12 = readAudio (path ("from12.wav"));
    EXPECT_EQ (from12.channels, readAudio (path ("from16.wav")).channels);
    EXPECT_NEAR (*std::max_element (from12.channels[0].begin(), from12.channels[0].end()), 2000.0 * 16 / 32768.0, 1.0e-9);
}

TEST_F (AudioFileTest, SixtyFourBitFloatPassesThroughWithoutRounding)
{
    // Values a float cannot hold: bypassed in double precision, a 64-bit output
    // equals the 64-bit input exactly, which a 32-bit one cannot.
    const Audio input = whiteNoise (3000, 0.9, 11);
    const auto file = writeWithLibsndfile ("in64.wav", input, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);

    ASSERT_EQ (run ({ file, path ("out64.wav"), "--bypass", "--quality", "studio", "--format", "f64" }).exitCode, 0);
    ASSERT_EQ (run ({ file, path ("out32.wav"), "--bypass", "--quality", "studio" }).exitCode, 0);
    const auto out64 = readAudio (path ("out64.wav"));
    const auto out32 = readAudio (path ("out32.wav"));
    EXPECT_EQ (out64.channels, input.channels);
    EXPECT_NE (out32.channels, input.channels);
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_EQ (out32.channels[0][i], (double) (float) input.channels[0][i]) << i;
}

TEST_F (AudioFileTest, EveryContainerAndSampleFormatIsWrittenAsAsked)
{
    struct Case
    {
        const char* name;
        const char* format;
        int expected; // libsndfile's container and subtype
        double tolerance;
    };
    const Case cases[] = {
        { "f32.wav", "f32", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0 },
        { "f64.wav", "f64", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0.0 },
        { "s24.wav", "s24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0 / (1 << 23) },
        { "s16.wav", "s16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / (1 << 15) },
        { "f32.aiff", "f32", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0 },
        { "s24.aif", "s24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1.0 / (1 << 23) },
        { "s24.flac", "s24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0 / (1 << 23) },
        { "s16.flac", "s16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / (1 << 15) },
        { "f32.w64", "f32", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 0.0 },
        { "f64.rf64", "f64", SF_FORMAT_RF64 | SF_FORMAT_DOUBLE, 0.0 },
        { "s24.caf", "s24", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 1.0 / (1 << 23) },
    };
    const auto input = writeAudio ("in.wav", impulseAt (1500, 700, 2, 0.3f));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (run ({ input, path (c.name), "--bypass", "--quality", "studio", "--format", c.format }).exitCode, 0);
        SF_INFO info {};
        SNDFILE* file = sf_open (path (c.name).c_str(), SFM_READ, &info);
        ASSERT_NE (file, nullptr);
        sf_close (file);
        EXPECT_EQ (info.format, c.expected);
        EXPECT_EQ (info.samplerate, 48000);

        const auto output = readAudio (path (c.name));
        ASSERT_EQ (output.numChannels(), 2);
        ASSERT_EQ (output.numSamples(), 1500);
        for (int i = 0; i < 1500; ++i)
            ASSERT_NEAR (output.channels[1][(size_t) i], i == 700 ? (double) 0.3f : 0.0, c.tolerance) << "sample " << i;
    }
}

TEST_F (AudioFileTest, EveryInputFormatTheToolNamesIsReadWholeAndMpegIsRefused)
{
    struct Case
    {
        const char* name;
        int format;
        std::string refusal; // empty: read
    };
    const Case cases[] = {
        { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "" },
        { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "" },
        { "in.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "" },
        { "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "" },
        { "in.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, "" },
        { "in.rf64", SF_FORMAT_RF64 | SF_FORMAT_DOUBLE, "" },
        { "in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, "" },
        { "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "" },
        { "in.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "" },
        // libsndfile takes an MPEG file's length from the decoder's estimate.
        { "in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
          "in.mp3 is MPEG audio, which the tool does not read (its length is only estimated, so a render could end early "
          "unnoticed); convert it to WAV or FLAC first" },
    };
    const auto input = sineBurst (6000, 440.0, 0.5f);

    // The Windows build's libsndfile is made without MPEG (no encoder or decoder
    // among its static libraries): it can neither make the MP3 nor read one, and
    // the tool refuses such a file as audio it cannot read.
    const auto libraryHas = [] (int major)
    {
        int count = 0;
        sf_command (nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof (count));
        for (int i = 0; i < count; ++i)
        {
            SF_FORMAT_INFO info {};
            info.format = i;
            if (sf_command (nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof (info)) == 0 && info.format == major)
                return true;
        }
        return false;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (! libraryHas (c.format & SF_FORMAT_TYPEMASK))
        {
            std::cout << "[ skipped  ] " << c.name << ": this build's libsndfile has no such format\n";
            continue;
        }
        const auto file = writeWithLibsndfile (c.name, input, c.format);
        if (! c.refusal.empty())
        {
            expectRefused (file, c.refusal);
            continue;
        }
        // Bypassed in double precision into 64-bit float: exactly the samples libsndfile decodes.
        const auto output = path (std::string ("out-") + c.name + ".wav");
        const auto result = run ({ file, output, "--bypass", "--quality", "studio", "--format", "f64" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto decoded = decodeAll (file);
        ASSERT_EQ (decoded.numSamples(), 6000);
        EXPECT_EQ (readAudio (output).channels, decoded.channels);
    }
}

TEST_F (AudioFileTest, IntegerOutputClipsAtFullScaleInsteadOfWrappingAround)
{
    Audio loud = impulseAt (1000, 100, 2, 0.9f);
    loud.channels[0][200] = -0.9;
    const auto input = writeAudio ("loud.wav", loud);
    // 24 dB of makeup takes the impulse far beyond full scale.
    ASSERT_EQ (run ({ input, path ("s16.wav"), "--quality", "studio", "--makeup", "24", "--threshold", "12", "--format", "s16" }).exitCode, 0);
    const auto output = readAudio (path ("s16.wav"));
    EXPECT_NEAR (*std::max_element (output.channels[0].begin(), output.channels[0].end()), 1.0, 1.0e-4);
    EXPECT_NEAR (*std::min_element (output.channels[0].begin(), output.channels[0].end()), -1.0, 1.0e-4);
}
