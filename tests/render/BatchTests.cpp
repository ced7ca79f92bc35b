// Several inputs at once (-o OUTDIR): each file rendered by its own processor as a
// single render would, failures kept to their own file, and one report for all.
#include "RenderFixture.h"

#include <nlohmann/json.hpp>

using BatchTest = RenderFixture;

// Four inputs are rendered two at a time with pictures and a JSON report. The checks cover the
// exit status, the error line, the outputs, each output against its single render, the table and
// the report.
TEST_F (BatchTest, EachFileRendersAsAloneAndAFailureStaysWithItsFile)
{
    // Three different programmes and a file cut short, two at a time: each output
    // must equal the single render of its file, so no state passes between files.
    const std::vector<std::string> inputs { writeAudio ("a.wav", sineBurst (9000, 110.0, 0.9f)),
                                            writeAudio ("b.wav", sineBurst (7000, 440.0, 0.2f, 1)),
                                            writeBytes ("broken.wav", fileBytes (path ("a.wav")).substr (0, 9000)),
                                            writeAudio ("c.aiff", sineBurst (5000, 1000.0, 0.6f)) };
    // The batch and each single render below get the same settings, so a differing output points
    // to state passed between files.
    const std::vector<std::string> settings { "--quality", "studio", "--threshold", "-24", "--attack", "1", "--format", "s24" };

    // Settings follow the inputs, so options must be accepted after the input list.
    auto arguments = std::vector<std::string> { "-o", path ("out"), "--jobs", "2", "--plot", "--json", path ("album.json") };
    arguments.insert (arguments.end(), inputs.begin(), inputs.end());
    arguments.insert (arguments.end(), settings.begin(), settings.end());
    const auto batch = run (arguments);

    // Status 1 means a file failed while running; problems with the batch as a whole give 2, as
    // the next test shows.
    EXPECT_EQ (batch.exitCode, 1);
    // broken.wav is the first 9000 bytes of a.wav, whose header still declares 9000 frames, so it
    // is refused as cut short.
    EXPECT_EQ (batch.err.rfind ("vedura-render: broken.wav: INPUT " + inputs[2] + " is cut short: its header declares 9000 samples, the file holds ", 0), 0u)
        << batch.err;
    EXPECT_EQ (lineCount (batch.err), 1u);
    // The refused file leaves no audio and no picture; c.aiff keeps its type and its picture is
    // c.png.
    EXPECT_EQ (folderContents ("out"), (std::vector<std::string> { "a.png", "a.wav", "b.png", "b.wav", "c.aiff", "c.png" }));

    for (const auto* name : { "a.wav", "b.wav", "c.aiff" })
    {
        SCOPED_TRACE (name);
        auto single = std::vector<std::string> { path (name), path (std::string ("single-") + name) };
        single.insert (single.end(), settings.begin(), settings.end());
        ASSERT_EQ (run (single).exitCode, 0);
        EXPECT_EQ (readAudio (path ("out/" + std::string (name))).channels, readAudio (path (std::string ("single-") + name)).channels);
    }

    // The table: a row per file, in the order given, and the totals.
    for (const auto* row : { "\na.wav ", "\nb.wav ", "\nbroken.wav  FAILED  INPUT", "\nc.aiff ",
                             "\n4 files: 3 rendered, 1 failed; ", "2 jobs)\n" })
        EXPECT_NE (batch.out.find (row), std::string::npos) << row << "\n" << batch.out;
    // Rows follow the order of the command line, whatever order the two jobs finish in.
    EXPECT_LT (batch.out.find ("\na.wav "), batch.out.find ("\nb.wav "));

    // Report entries follow input order too: 1 is b.wav, 2 is the failed broken.wav and 3 is
    // c.aiff.
    const auto json = nlohmann::json::parse (fileBytes (path ("album.json")));
    ASSERT_EQ (json["files"].size(), 4u);
    EXPECT_EQ (json["rendered"], 3);
    EXPECT_EQ (json["failed"], 1);
    EXPECT_EQ (json["jobs"], 2);
    EXPECT_EQ (json["files"][1]["input"], inputs[1]);
    EXPECT_EQ (json["files"][1]["output"], path ("out/b.wav"));
    EXPECT_EQ (json["files"][1]["status"], "rendered");
    EXPECT_EQ (json["files"][1]["inputChannels"], 1);
    EXPECT_EQ (json["files"][1]["outputSamples"], 7000);
    EXPECT_EQ (json["files"][2]["status"], "failed");
    EXPECT_NE (json["files"][2]["error"].get<std::string>().find ("is cut short"), std::string::npos);
    EXPECT_EQ (json["files"][3]["outputFormat"], "AIFF");
}

// Clashing output names and an existing report are caught before rendering: status 2, one exact
// line, and no out folder at all.
TEST_F (BatchTest, ProblemsWithTheBatchAsAWholeStopItBeforeAnythingIsWritten)
{
    folder.getChildFile ("one").createDirectory();
    folder.getChildFile ("two").createDirectory();
    const auto first = writeAudio ("one/x.wav", impulseAt (1000, 10));
    const auto second = writeAudio ("two/x.wav", impulseAt (1000, 20));
    const auto other = writeAudio ("y.wav", impulseAt (1000, 30));
    const auto aiff = writeAudio ("x.aiff", impulseAt (1000, 40));
    folder.getChildFile ("taken.json").replaceWithText ("keep");

    struct Case
    {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The later input is named first; x.aiff and x.wav clash only on x.png, as their audio keeps
    // its own extension.
    const Case cases[] = {
        { { "-o", path ("out"), first, other, second }, "INPUT " + second + " and " + first + " would both be written to " + path ("out/x.wav") },
        { { "-o", path ("out"), first, aiff, "--plot" }, "INPUT " + aiff + " and " + first + " would both be written to " + path ("out/x.png") },
        { { "-o", path ("out"), first, other, "--json", path ("taken.json") }, path ("taken.json") + " exists (use --overwrite to replace it)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto result = run (c.arguments);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_EQ (result.err, "vedura-render: " + c.message + "\n");
        EXPECT_FALSE (folder.getChildFile ("out").exists());
    }
    // The refused report file still holds its old text.
    EXPECT_EQ (folder.getChildFile ("taken.json").loadFileAsString(), "keep");
}

// An existing output fails only its own file, with status 1, while b.wav renders; with --overwrite
// both render.
TEST_F (BatchTest, AnExistingOutputIsKeptWhileTheOtherFilesRender)
{
    const auto a = writeAudio ("a.wav", impulseAt (1000, 10));
    const auto b = writeAudio ("b.wav", impulseAt (1000, 20));
    folder.getChildFile ("out").createDirectory();
    folder.getChildFile ("out/a.wav").replaceWithText ("precious");

    const auto result = run ({ "-o", path ("out"), a, b, "--quality", "studio", "--quiet" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (result.err, "vedura-render: a.wav: " + path ("out/a.wav") + " exists (use --overwrite to replace it)\n");
    EXPECT_TRUE (result.out.empty());
    EXPECT_EQ (folder.getChildFile ("out/a.wav").loadFileAsString(), "precious");
    EXPECT_EQ (readAudio (path ("out/b.wav")).numSamples(), 1000);

    EXPECT_EQ (run ({ "-o", path ("out"), a, b, "--quality", "studio", "--quiet", "--overwrite" }).exitCode, 0);
    EXPECT_EQ (readAudio (path ("out/a.wav")).numSamples(), 1000);
    // Only the two outputs remain after overwriting.
    EXPECT_EQ (folderContents ("out"), (std::vector<std::string> { "a.wav", "b.wav" }));
}

TEST_F (BatchTest, AnInterruptedBatchLeavesNothingBehind)
{
    const auto a = writeAudio ("a.wav", sineBurst (48000, 100.0, 0.5f));
    const auto b = writeAudio ("b.wav", sineBurst (48000, 200.0, 0.5f));
    // The flag is set before the run starts, so each file is interrupted before it writes.
    const std::atomic<bool> cancel { true };
    const auto result = run ({ "-o", path ("out"), a, b, "--plot", "--json", path ("s.json") }, &cancel);
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (result.err, "vedura-render: a.wav: interrupted; nothing was written\nvedura-render: b.wav: interrupted; nothing was written\n");
    // No audio, picture or report remains.
    EXPECT_TRUE (folderContents ("out").empty());
    EXPECT_FALSE (folder.getChildFile ("s.json").exists());
}

TEST_F (BatchTest, OneProgressDisplayShowsEveryFileAndTheTotal)
{
    const auto a = writeAudio ("a.wav", impulseAt (3000, 10));
    const auto b = writeBytes ("b.wav", "not audio");
    // b.wav is plain text and fails to read; one job renders one file at a time.
    const auto result = run ({ "-o", path ("out"), a, b, "--quality", "studio", "--progress", "--jobs", "1" });
    EXPECT_EQ (result.exitCode, 1);

    // Each redraw moves up over the previous one and rewrites a line per file and the total.
    const auto lastFrame = result.err.substr (result.err.rfind ("\x1b[3A"));
    // \x1b[3A moves the cursor up three lines (two files and the total), so the text from its last
    // occurrence is the final redraw; \r and \x1b[2K then go to the line start and clear it.
    EXPECT_NE (lastFrame.find ("\r\x1b[2Ka.wav [########################################] 100%  done\n"), std::string::npos) << lastFrame;
    // A failed file keeps its empty bar at 0%, yet the total counts it as finished and reaches
    // 100%.
    EXPECT_NE (lastFrame.find ("\r\x1b[2Kb.wav [----------------------------------------]   0%  FAILED\n"), std::string::npos) << lastFrame;
    EXPECT_NE (lastFrame.find ("\r\x1b[2Ktotal [########################################] 100%  1 of 2 done, 1 failed\n"),
               std::string::npos)
        << lastFrame;
    // The error line for b.wav starts on a fresh line after the display.
    EXPECT_NE (result.err.find ("\nvedura-render: b.wav: INPUT " + b + ": cannot read it as audio"), std::string::npos) << result.err;
}
