// Loudness, loudness range and true peak: the EBU's compliance signals through the
// meter, and the figures in the summary, the JSON and the plot of a render.
#include "AudioFile.h"
#include "Loudness.h"
#include "RenderFixture.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

using namespace vedura::render;

namespace
{
// Sample rate of every generated stream and every meter in this file; section lengths in seconds
// are multiplied by it, so 20 s is 960000 frames.
constexpr double rate = 48000.0;

/** A stereo 1 kHz sine whose level (peak, dBFS, in each channel) changes by
    sections: { dBFS, seconds }, as the EBU's test signals are written. */
struct Section
{
    // Peak level of the section; the amplitude is 10^(dbfs/20), so -20 gives 0.1 and -HUGE_VAL
    // gives 0, which is silence.
    double dbfs;
    // Rounded to the nearest whole frame at rate, so 20.1 s gives 964800 frames.
    double seconds;
};

// Each frame repeats the same sample in every channel, so a stereo stream carries identical left
// and right signals.
std::vector<double> sineSections (const std::vector<Section>& sections, int channels = 2, double frequency = 1000.0)
{
    std::vector<double> interleaved;
    // Counts frames across all sections, so the sine keeps its phase where the level changes
    // instead of restarting at zero.
    std::int64_t n = 0;
    for (const auto& section : sections)
    {
        const double amplitude = std::pow (10.0, section.dbfs / 20.0);
        const auto length = (std::int64_t) std::llround (section.seconds * rate);
        for (std::int64_t i = 0; i < length; ++i, ++n)
        {
            // Sine of the given frequency at frame n, scaled to the section's peak amplitude.
            const double sample = amplitude * std::sin (2.0 * 3.141592653589793 * frequency * (double) n / rate);
            for (int c = 0; c < channels; ++c)
                interleaved.push_back (sample);
        }
    }
    return interleaved;
}

/** The figures of one stream, fed in blocks of 1000 frames as a render feeds them. */
LoudnessFigures measure (const std::vector<double>& interleaved, int channels = 2)
{
    LoudnessMeter meter (channels, rate);
    // Integer division: a trailing partial frame, if any, is dropped.
    const auto frames = (std::int64_t) interleaved.size() / channels;
    // The last block takes what remains, so 2500 frames go in as 1000, 1000 and 500.
    for (std::int64_t start = 0; start < frames; start += 1000)
        meter.add (interleaved.data() + start * channels, std::min<std::int64_t> (1000, frames - start));
    // Called once every block has been added and before the figures are read, the order these
    // tests keep throughout.
    meter.finish();
    return meter.figures();
}

// Turns per-channel Audio into frame-major interleaved samples. numSamples() is used as the frame
// count for every channel, so each channel must hold at least that many samples.
std::vector<double> interleave (const Audio& audio)
{
    std::vector<double> interleaved;
    for (int i = 0; i < audio.numSamples(); ++i)
        for (const auto& channel : audio.channels)
            interleaved.push_back (channel[(size_t) i]);
    return interleaved;
}
} // namespace

TEST (Loudness, EbuComplianceSignalsReadTheirStatedValues)
{
    // EBU Tech 3341 cases 1 to 5 (integrated loudness within 0.1 LU; a steady sine's
    // momentary and short-term maxima equal its loudness) and Tech 3342 cases 1 to 4
    // (loudness range within 1 LU).
    struct Case
    {
        const char* name;
        std::vector<Section> signal;
        double integrated, range;
    };
    // NAN in the integrated or range column means that figure is not compared for the case, though
    // it must still be defined.
    const std::vector<Case> cases {
        { "3341-1", { { -23, 20 } }, -23.0, 0.0 },
        { "3341-2", { { -33, 20 } }, -33.0, 0.0 },
        { "3341-3", { { -36, 10 }, { -23, 60 }, { -36, 10 } }, -23.0, NAN },
        { "3341-4", { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, -23.0, NAN },
        { "3341-5", { { -26, 20 }, { -20, 20.1 }, { -26, 20 } }, -23.0, NAN },
        { "3342-1", { { -20, 20 }, { -30, 20 } }, NAN, 10.0 },
        { "3342-2", { { -20, 20 }, { -15, 20 } }, NAN, 5.0 },
        { "3342-3", { { -40, 20 }, { -20, 20 } }, NAN, 20.0 },
        { "3342-4", { { -50, 20 }, { -35, 20 }, { -20, 20 }, { -35, 20 }, { -50, 20 } }, NAN, 15.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto figures = measure (sineSections (c.signal));
        // Both figures must carry values even for cases that compare only one of them.
        ASSERT_TRUE (figures.integrated.defined());
        ASSERT_TRUE (figures.range.defined());
        if (! std::isnan (c.integrated))
            EXPECT_NEAR (figures.integrated.value, c.integrated, 0.1);
        if (! std::isnan (c.range))
            EXPECT_NEAR (figures.range.value, c.range, 1.0);
        // Only single-section signals are steady throughout, so their maxima and their true peak
        // can be checked against the stated level.
        if (c.signal.size() == 1)
        {
            EXPECT_NEAR (figures.maxMomentary.value, c.integrated, 0.1);
            EXPECT_NEAR (figures.maxShortTerm.value, c.integrated, 0.1);
            EXPECT_NEAR (figures.truePeak.value, c.signal[0].dbfs, 0.1);
        }
    }
}

TEST (Loudness, TruePeakFindsThePeakBetweenSamples)
{
    // A sine at a quarter of the rate, 45 degrees from its zero crossings: every
    // sample reads 0 dBFS, the wave between them +3 dBTP (EBU Tech 3341's window
    // for it: +0.2 / -0.4 dB). The same wave in phase with the samples reads its peak.
    for (const auto& [phase, samplePeak, truePeak] : { std::tuple { 0.25, 0.0, 3.01 }, std::tuple { 0.5, 0.0, 0.0 } })
    {
        SCOPED_TRACE (phase);
        // Scales the wave so the largest sample is exactly 1. For phase 0.25 every sample sits at
        // ±sin(π/4), so the amplitude is √2 and the true peak is +3.01 dB. For phase 0.5 the
        // samples alternate between ±1 and 0, so the amplitude is 1.
        const double amplitude = 1.0 / std::abs (std::sin (3.141592653589793 * phase));
        std::vector<double> interleaved;
        for (int n = 0; n < 48000; ++n)
            for (int c = 0; c < 2; ++c)
                interleaved.push_back (amplitude * std::sin (3.141592653589793 * (0.5 * n + phase)));
        const auto peak = std::max_element (interleaved.begin(), interleaved.end());
        // Confirms the sample peak of the generated stream is 0 dBFS before the meter is asked for
        // its true peak.
        EXPECT_NEAR (20.0 * std::log10 (*peak), samplePeak, 1.0e-9);
        const auto figures = measure (interleaved);
        ASSERT_TRUE (figures.truePeak.defined());
        EXPECT_GE (figures.truePeak.value, truePeak - 0.4);
        EXPECT_LE (figures.truePeak.value, truePeak + 0.2);
    }
}

TEST (Loudness, MonoIsMeasuredAsItIsPlayedOnBothSides)
{
    // The same -23 dBFS sine, once as one channel and once as two identical channels; the two
    // readings must agree to 1e-9.
    const auto mono = measure (sineSections ({ { -23, 5 } }, 1), 1);
    const auto stereo = measure (sineSections ({ { -23, 5 } }, 2), 2);
    ASSERT_TRUE (mono.integrated.defined());
    EXPECT_NEAR (mono.integrated.value, stereo.integrated.value, 1.0e-9);
    EXPECT_NEAR (mono.truePeak.value, stereo.truePeak.value, 1.0e-9);
}

TEST (Loudness, TooShortAndSilentStreamsHaveNoValue)
{
    using Kind = LoudnessFigure::Kind;
    struct Case
    {
        const char* name;
        std::vector<double> signal;
        Kind integrated, range, maxMomentary, maxShortTerm, truePeak;
    };
    // Each row lists the kind expected from each of the five figures. 0.3 s is shorter than the
    // 400 ms momentary window yet still has a true peak. 2 s fills the momentary window but not
    // the 3 s short-term one. The -80 dBFS sine has momentary and short-term values, but its gated
    // figures, integrated and range, come out silent.
    const std::vector<Case> cases {
        { "nothing", {}, Kind::tooShort, Kind::tooShort, Kind::tooShort, Kind::tooShort, Kind::tooShort },
        { "0.3 s of sine", sineSections ({ { -20, 0.3 } }), Kind::tooShort, Kind::tooShort, Kind::tooShort, Kind::tooShort, Kind::value },
        { "2 s of sine", sineSections ({ { -20, 2 } }), Kind::value, Kind::tooShort, Kind::value, Kind::tooShort, Kind::value },
        { "1 s of silence", sineSections ({ { -HUGE_VAL, 1 } }), Kind::silent, Kind::tooShort, Kind::silent, Kind::tooShort, Kind::silent },
        { "5 s of silence", sineSections ({ { -HUGE_VAL, 5 } }), Kind::silent, Kind::silent, Kind::silent, Kind::silent, Kind::silent },
        { "5 s below the gate", sineSections ({ { -80, 5 } }), Kind::silent, Kind::silent, Kind::value, Kind::value, Kind::value },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto figures = measure (c.signal);
        EXPECT_EQ (figures.integrated.kind, c.integrated);
        EXPECT_EQ (figures.range.kind, c.range);
        EXPECT_EQ (figures.maxMomentary.kind, c.maxMomentary);
        EXPECT_EQ (figures.maxShortTerm.kind, c.maxShortTerm);
        EXPECT_EQ (figures.truePeak.kind, c.truePeak);
    }
    // For the tooShort and silent kinds the value is ignored and a word is printed. A value is
    // rounded to one decimal, so -23.04 gives "-23.0 LUFS".
    EXPECT_EQ (loudnessText ({ Kind::tooShort, 0.0 }, "LUFS"), "too short");
    EXPECT_EQ (loudnessText ({ Kind::silent, 0.0 }, "LUFS"), "silent");
    EXPECT_EQ (loudnessText ({ Kind::value, -23.04 }, "LUFS"), "-23.0 LUFS");
}

TEST (Loudness, AnAlbumIsMeasuredAsOneProgramme)
{
    // Tech 3342 case 1 split into two files, and a third too short to count: the
    // album reads what the whole programme reads as one stream.
    const auto whole = measure (sineSections ({ { -20, 20 }, { -30, 20 } }));
    // The third file is a 0.2 s burst at -6 dBFS, too short to fill a short-term window.
    const std::vector<std::vector<double>> files { sineSections ({ { -20, 20 } }), sineSections ({ { -30, 20 } }),
                                                   sineSections ({ { -6, 0.2 } }) };
    std::vector<std::unique_ptr<LoudnessMeter>> meters;
    std::vector<LoudnessMeter*> pointers;
    for (const auto& file : files)
    {
        // Each file gets its own meter, fed in a single add call. unique_ptr keeps each meter
        // alive while the raw pointers handed to together() refer to it.
        meters.push_back (std::make_unique<LoudnessMeter> (2, rate));
        meters.back()->add (file.data(), (std::int64_t) file.size() / 2);
        pointers.push_back (meters.back().get());
    }
    const auto album = LoudnessMeter::together (pointers);
    ASSERT_TRUE (album.integrated.defined());
    // The combined integrated loudness must match that of the two halves measured as one
    // continuous stream, within 0.05 LU.
    EXPECT_NEAR (album.integrated.value, whole.integrated.value, 0.05);
    EXPECT_NEAR (album.range.value, 10.0, 1.0);
    // The short burst is expected to set the album's true peak. Max short-term is expected to stay
    // at the -20 section's level, so the burst is not expected to raise it.
    EXPECT_NEAR (album.truePeak.value, -6.0, 0.1);
    EXPECT_NEAR (album.maxShortTerm.value, -20.0, 0.1);
}

TEST_F (RenderFixture, IntegerOutputSamplesAreMeasuredAsTheFileHoldsThem)
{
    // The writer's rounding and clipping, value for value, against libsndfile's.
    std::vector<double> values;
    // 601 ramp values running from about -1.113 to +1.113, past full scale on both sides. The
    // small (i % 7) offset moves most of them off exact quantisation steps.
    for (int i = -300; i <= 300; ++i)
        values.push_back (i * 0.00371 + (i % 7) * 1.3e-6);
    // Edge values: full scale, beyond full scale, half a 16-bit step on either side of zero, just
    // under 1.0, and zero.
    for (const double edge : { 1.0, -1.0, 1.5, -1.5, 0.5 / 32768.0, -0.5 / 32768.0, 1.0 - 1.0e-12, 0.0 })
        values.push_back (edge);
    for (const auto format : { SampleFormat::int16, SampleFormat::int24 })
    {
        SCOPED_TRACE (formatName (format));
        Audio audio;
        audio.channels.assign (2, values);
        const auto name = std::string ("stored-") + formatName (format) + ".wav";
        // The writer gets a raw descriptor; it is closed only after the writer's scope ends and
        // close() has been called.
        const int descriptor = ::open (path (name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (descriptor, 0);
        {
            AudioFileWriter writer (descriptor, name, Container::wav, format, rate, 2);
            const auto interleaved = interleave (audio);
            // The frame count is values.size(), because each channel holds all of the values.
            writer.write (interleaved.data(), (int) values.size());
            writer.close();
        }
        ::close (descriptor);
        const auto stored = readAudio (path (name));
        // Only channel 0 is compared, against sampleAsStored, the value expected after rounding
        // and clipping to this format.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (sampleAsStored (values[i], format), stored.channels[0][i]) << values[i];
    }
}

// The input amplitude 0.125 is about -18.06 dBFS; adding the 24 dB of makeup would give about +6,
// which 16-bit output cannot hold.
TEST_F (RenderFixture, TheSummaryAndTheJsonGiveLoudnessOfInputAndOutputAsWritten)
{
    // 6 s at -18 dBFS with makeup 24 dB into 16-bit: the output clips, and its true
    // peak is that of the clipped file, not of the processor's output.
    const auto input = writeAudio ("in.wav", sineBurst (6 * 48000, 997.0, 0.125f));
    const auto result = run ({ input, path ("out.wav"), "--quality", "studio", "--threshold", "0", "--makeup", "24", "--format", "s16",
                               "--json", path ("s.json") });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto json = nlohmann::json::parse (fileBytes (path ("s.json")));
    // The output file is read back and measured here, so the JSON figures must equal these
    // exactly, not merely be close to them.
    const auto written = measure (interleave (readAudio (path ("out.wav"))));
    const auto& out = json["outputLevel"];
    EXPECT_DOUBLE_EQ (out["integratedLufs"].get<double>(), written.integrated.value);
    EXPECT_DOUBLE_EQ (out["truePeakDbtp"].get<double>(), written.truePeak.value);
    EXPECT_DOUBLE_EQ (out["loudnessRangeLu"].get<double>(), written.range.value);
    EXPECT_LT (out["truePeakDbtp"].get<double>(), 3.0); // unclipped it would be +6

    const auto& in = json["inputLevel"];
    // For this steady sine, loudness and true peak both read its peak level in dBFS,
    // 20·log10(0.125).
    EXPECT_NEAR (in["integratedLufs"].get<double>(), 20.0 * std::log10 (0.125), 0.1);
    EXPECT_NEAR (in["truePeakDbtp"].get<double>(), 20.0 * std::log10 (0.125), 0.1);
    EXPECT_TRUE (in["maxMomentaryLufs"].is_number());
    EXPECT_TRUE (in["maxShortTermLufs"].is_number());
    // The change is the output's integrated loudness minus the input's.
    EXPECT_NEAR (json["loudnessChangeLu"].get<double>(), out["integratedLufs"].get<double>() - in["integratedLufs"].get<double>(), 1.0e-9);

    char line[128];
    // The two spaces after "input loudness" line it up with "output loudness". The figures are
    // printed to one decimal, as the summary prints them.
    std::snprintf (line, sizeof (line), "\ninput loudness  integrated %.1f LUFS, range ", in["integratedLufs"].get<double>());
    EXPECT_NE (result.out.find (line), std::string::npos) << result.out;
    // The change is printed with an explicit sign, for example "(+5.9 LU)".
    std::snprintf (line, sizeof (line), "\noutput loudness integrated %.1f LUFS (%+.1f LU), range ", out["integratedLufs"].get<double>(),
                   json["loudnessChangeLu"].get<double>());
    EXPECT_NE (result.out.find (line), std::string::npos) << result.out;
}

TEST_F (RenderFixture, ShortAndSilentFilesSayWhyTheyHaveNoLoudness)
{
    struct Case
    {
        const char* name;
        Audio audio;
        const char* integrated;
    };
    // The second case is a file made by impulseAt with an amplitude argument of 0.0.
    const std::vector<Case> cases { { "short.wav", sineBurst (12000, 440.0, 0.5f), "integrated too short" },
                                    { "silent.wav", impulseAt (48000, 0, 2, 0.0f), "integrated silent" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = writeAudio (c.name, c.audio);
        const auto json = path (std::string (c.name) + ".json");
        const auto result = run ({ input, path (std::string ("out-") + c.name), "--quality", "studio", "--json", json });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // Both files are also expected to report their range as too short.
        EXPECT_NE (result.out.find (std::string ("\ninput loudness  ") + c.integrated + ", range too short"), std::string::npos)
            << result.out;
        // Takes the summary text from "input loudness" up to "gain reduction"; both markers must
        // be present in the output.
        const auto loudnessLines = result.out.substr (result.out.find ("input loudness"),
                                                      result.out.find ("gain reduction") - result.out.find ("input loudness"));
        EXPECT_EQ (loudnessLines.find ("inf"), std::string::npos) << loudnessLines;
        EXPECT_EQ (loudnessLines.find ("nan"), std::string::npos) << loudnessLines;
        const auto summary = nlohmann::json::parse (fileBytes (json));
        // Figures with no value are written to the JSON as null rather than as numbers.
        for (const auto* field : { "integratedLufs", "loudnessRangeLu", "maxShortTermLufs" })
            EXPECT_TRUE (summary["inputLevel"][field].is_null()) << field;
        EXPECT_TRUE (summary["loudnessChangeLu"].is_null());
    }
}

TEST_F (RenderFixture, AnAlbumGivesEachFilesLoudnessAndTheirsTogether)
{
    Audio loud, quiet;
    for (const auto& [audio, dbfs] : { std::pair { &loud, -20.0 }, std::pair { &quiet, -30.0 } })
    {
        const auto interleaved = sineSections ({ { dbfs, 4 } });
        // De-interleaves the generated stream: even indices go to channel 0 and odd indices to
        // channel 1.
        audio->channels.assign (2, {});
        for (size_t i = 0; i < interleaved.size(); ++i)
            audio->channels[i % 2].push_back (interleaved[i]);
    }
    const auto result = run ({ "-o", path ("out"), "--jobs", "2", "--json", path ("album.json"), writeAudio ("loud.wav", loud),
                               writeAudio ("quiet.wav", quiet), "--quality", "studio", "--threshold", "12" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto json = nlohmann::json::parse (fileBytes (path ("album.json")));
    // files[0] is expected to be loud.wav and files[1] quiet.wav, in the order they were given on
    // the command line.
    EXPECT_NEAR (json["files"][0]["inputLevel"]["integratedLufs"].get<double>(), -20.0, 0.1);
    EXPECT_NEAR (json["files"][1]["inputLevel"]["integratedLufs"].get<double>(), -30.0, 0.1);
    // The reference for the album figures: both files measured as one continuous stream.
    const auto whole = measure (sineSections ({ { -20, 4 }, { -30, 4 } }));
    const auto& album = json["album"];
    EXPECT_NEAR (album["inputLevel"]["integratedLufs"].get<double>(), whole.integrated.value, 0.05);
    EXPECT_NEAR (album["inputLevel"]["loudnessRangeLu"].get<double>(), whole.range.value, 0.5);
    // The album's true peak is the louder file's -20 dBFS.
    EXPECT_NEAR (album["inputLevel"]["truePeakDbtp"].get<double>(), -20.0, 0.1);
    EXPECT_TRUE (album["outputLevel"]["integratedLufs"].is_number());
    EXPECT_TRUE (album["loudnessChangeLu"].is_number());

    EXPECT_NE (result.out.find ("  in LUFS   out LUFS     in LRA    out LRA    in dBTP   out dBTP"), std::string::npos) << result.out;
    char row[64];
    // The album's integrated loudness printed 9 wide to one decimal; it is searched for only after
    // the start of the "album" row.
    std::snprintf (row, sizeof (row), "%9.1f", album["inputLevel"]["integratedLufs"].get<double>());
    const auto albumRow = result.out.find ("\nalbum ");
    ASSERT_NE (albumRow, std::string::npos) << result.out;
    EXPECT_NE (result.out.find (row, albumRow), std::string::npos) << result.out;
}
