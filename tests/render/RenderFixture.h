#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include "Tool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

/** Channels of samples, as written to and read from files. */
struct Audio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<double>> channels;

    int numChannels() const { return (int) channels.size(); }
    int numSamples() const { return channels.empty() ? 0 : (int) channels.front().size(); }
};

/** What one run of the tool printed and returned. */
struct ToolRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

/** A private folder per test, with helpers to write audio, run the tool as its
    command line would and read the results back. */
class RenderFixture : public ::testing::Test
{
protected:
    juce::File folder;

    void SetUp() override
    {
        folder = juce::File::createTempFile ("vedura-render-test");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    std::string path (const std::string& name) const { return folder.getChildFile (name).getFullPathName().toStdString(); }

    /** Writes 32-bit float WAV (or AIFF at 24 bits when the name says so). */
    std::string writeAudio (const std::string& name, const Audio& audio) const
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        std::unique_ptr<juce::AudioFormat> format;
        const bool aiff = file.hasFileExtension ("aif;aiff");
        if (aiff)
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), audio.sampleRate, (unsigned) audio.numChannels(), aiff ? 24 : 32, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return {};
        stream.release();
        std::vector<std::vector<float>> samples;
        std::vector<const float*> pointers;
        for (const auto& channel : audio.channels)
            samples.emplace_back (channel.begin(), channel.end());
        for (const auto& channel : samples)
            pointers.push_back (channel.data());
        writer->writeFromFloatArrays (pointers.data(), audio.numChannels(), audio.numSamples());
        return file.getFullPathName().toStdString();
    }

    /** Reads any file libsndfile reads, as doubles. */
    static Audio readAudio (const std::string& filePath)
    {
        Audio audio;
        SF_INFO info {};
        SNDFILE* file = sf_open (filePath.c_str(), SFM_READ, &info);
        EXPECT_NE (file, nullptr) << filePath << ": " << sf_strerror (nullptr);
        if (file == nullptr)
            return audio;
        audio.sampleRate = info.samplerate;
        std::vector<double> interleaved ((size_t) (info.frames * info.channels));
        EXPECT_EQ (sf_readf_double (file, interleaved.data(), info.frames), info.frames);
        sf_close (file);
        audio.channels.assign ((size_t) info.channels, std::vector<double> ((size_t) info.frames));
        for (sf_count_t i = 0; i < info.frames; ++i)
            for (int c = 0; c < info.channels; ++c)
                audio.channels[(size_t) c][(size_t) i] = interleaved[(size_t) (i * info.channels + c)];
        return audio;
    }

    /** Writes through libsndfile in any container and sample format it knows. */
    std::string writeWithLibsndfile (const std::string& name, const Audio& audio, int format) const
    {
        const auto filePath = path (name);
        SF_INFO info {};
        info.samplerate = (int) audio.sampleRate;
        info.channels = audio.numChannels();
        info.format = format;
        SNDFILE* file = sf_open (filePath.c_str(), SFM_WRITE, &info);
        EXPECT_NE (file, nullptr) << name << ": " << sf_strerror (nullptr);
        if (file == nullptr)
            return filePath;
        std::vector<double> interleaved ((size_t) (audio.numSamples() * audio.numChannels()));
        for (int i = 0; i < audio.numSamples(); ++i)
            for (int c = 0; c < audio.numChannels(); ++c)
                interleaved[(size_t) (i * audio.numChannels() + c)] = audio.channels[(size_t) c][(size_t) i];
        sf_writef_double (file, interleaved.data(), audio.numSamples());
        sf_close (file);
        return filePath;
    }

    /** Writes raw bytes, e.g. a hand-made header. */
    std::string writeBytes (const std::string& name, const std::string& bytes) const
    {
        folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
        return path (name);
    }

    /** Runs the tool in-process with these arguments (after the program name). */
    static ToolRun run (const std::vector<std::string>& arguments, const std::atomic<bool>* cancel = nullptr)
    {
        std::ostringstream out, err;
        ToolRun result;
        result.exitCode = vedura::render::runTool (arguments, { out, err, false, cancel });
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    /** The names in the folder (or in one of its subfolders), hidden ones included. */
    std::vector<std::string> folderContents (const std::string& subfolder = {}) const
    {
        std::vector<std::string> names;
        for (const auto& file : folder.getChildFile (subfolder).findChildFiles (juce::File::findFilesAndDirectories, false))
            names.push_back (file.getFileName().toStdString());
        std::sort (names.begin(), names.end());
        return names;
    }
};

/** How many lines the text holds: its count of newline characters. */
inline size_t lineCount (const std::string& text) { return (size_t) std::count (text.begin(), text.end(), '\n'); }

/** The whole file, byte for byte (empty when there is no such file). */
inline std::string fileBytes (const std::string& filePath)
{
    juce::MemoryBlock block;
    juce::File (filePath).loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

/** A signal of `length` samples per channel: silence with single impulses, or a
    sine burst for level-dependent behaviour. */
inline Audio impulseAt (int length, int index, int channels = 2, float height = 0.5f)
{
    Audio audio;
    audio.channels.assign ((size_t) channels, std::vector<double> ((size_t) length, 0.0));
    for (auto& channel : audio.channels)
        channel[(size_t) index] = height;
    return audio;
}

/** Stereo white noise, uniform in -peak..peak, the same for the same seed. */
inline Audio whiteNoise (int length, double peak, unsigned seed)
{
    Audio audio;
    audio.channels.assign (2, std::vector<double> ((size_t) length));
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-peak, peak);
    for (auto& channel : audio.channels)
        for (auto& sample : channel)
            sample = uniform (random);
    return audio;
}

inline Audio sineBurst (int length, double frequency, float peak, int channels = 2, double rate = 48000.0)
{
    Audio audio;
    audio.sampleRate = rate;
    audio.channels.assign ((size_t) channels, std::vector<double> ((size_t) length));
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            audio.channels[(size_t) c][(size_t) n] =
                (double) (peak * (float) std::sin (2.0 * 3.141592653589793 * frequency * (1.0 + 0.01 * c) * n / rate));
    return audio;
}
