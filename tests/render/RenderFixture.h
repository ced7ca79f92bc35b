#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "Tool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

/** Channels of float samples, as written to and read from files. */
struct Audio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;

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
        std::vector<const float*> pointers;
        for (const auto& channel : audio.channels)
            pointers.push_back (channel.data());
        writer->writeFromFloatArrays (pointers.data(), audio.numChannels(), audio.numSamples());
        return file.getFullPathName().toStdString();
    }

    static Audio readAudio (const std::string& filePath)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (filePath)));
        Audio audio;
        EXPECT_NE (reader, nullptr) << filePath;
        if (reader == nullptr)
            return audio;
        audio.sampleRate = reader->sampleRate;
        audio.channels.assign (reader->numChannels, std::vector<float> ((size_t) reader->lengthInSamples));
        std::vector<float*> pointers;
        for (auto& channel : audio.channels)
            pointers.push_back (channel.data());
        reader->read (pointers.data(), (int) reader->numChannels, 0, (int) reader->lengthInSamples);
        return audio;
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

    /** The names in the folder, hidden ones included. */
    std::vector<std::string> folderContents() const
    {
        std::vector<std::string> names;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.push_back (file.getFileName().toStdString());
        std::sort (names.begin(), names.end());
        return names;
    }
};

/** A signal of `length` samples per channel: silence with single impulses, or a
    sine burst for level-dependent behaviour. */
inline Audio impulseAt (int length, int index, int channels = 2, float height = 0.5f)
{
    Audio audio;
    audio.channels.assign ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    for (auto& channel : audio.channels)
        channel[(size_t) index] = height;
    return audio;
}

inline Audio sineBurst (int length, double frequency, float peak, int channels = 2, double rate = 48000.0)
{
    Audio audio;
    audio.sampleRate = rate;
    audio.channels.assign ((size_t) channels, std::vector<float> ((size_t) length));
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            audio.channels[(size_t) c][(size_t) n] =
                peak * (float) std::sin (2.0 * 3.141592653589793 * frequency * (1.0 + 0.01 * c) * n / rate);
    return audio;
}
