/*
 * Renders a batch of inputs, one render per file, over a small pool of threads, and turns the
 * results into a table and a JSON document. batchRenders derives each file's options (destination
 * in the output folder, plus a plot beside it when asked) and refuses two inputs that would land
 * on one file. renderBatch checks the --json destination, creates the folder, then lets workers
 * claim files through a shared atomic counter, each writing only its own slot of the report. The
 * feedback hooks are serialized by one mutex. Once all workers are joined, the rendered files'
 * loudness meters are pooled into album figures, and the JSON document is written unless the batch
 * was cancelled.
 */
#include "Batch.h"

#include "PendingFile.h"
#include "Renderer.h"
#include "Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace vedura::render
{
namespace fs = std::filesystem;

int BatchReport::failedCount() const noexcept
{
    // A result counts as failed whenever its exitCode is not exitSuccess, and exitFailure is the
    // default until a worker sets it.
    return (int) std::count_if (files.begin(), files.end(), [] (const BatchFileResult& f) { return ! f.rendered(); });
}

std::vector<RenderOptions> batchRenders (const RenderOptions& options)
{
    std::vector<RenderOptions> renders;
    // Destinations are compared after making them absolute and lexically normal, so "out/a.wav"
    // and "out/../out/a.wav" collide. Inputs "x/song.wav" and "y/song.wav" both map to
    // OUTDIR/song.wav and are refused.
    std::map<std::string, std::string> writtenBy; // destination -> the input that writes it
    const auto claim = [&writtenBy] (const std::string& destination, const std::string& input)
    {
        const auto key = toText (fs::absolute (toPath (destination)).lexically_normal());
        const auto [at, added] = writtenBy.emplace (key, input);
        if (! added)
            throw UsageError ("INPUT " + input + " and " + at->second + " would both be written to " + destination);
    };

    for (const auto& input : options.batchInputs)
    {
        // Each render starts as a copy of the batch options; the batch-only fields are cleared so
        // render() sees a single-file job.
        auto render = options;
        render.batchInputs.clear();
        render.outputDirectory.clear();
        render.jsonPath.clear(); // the batch writes one document for all
        render.inputPath = input;
        // The destination keeps the input's file name, extension included, inside the output
        // directory.
        render.outputPath = toText (toPath (options.outputDirectory) / toPath (input).filename());
        claim (render.outputPath, input);
        if (options.plotBesideOutput)
        {
            render.plotPath = plotPathBeside (render.outputPath);
            // The plot path is claimed in the same map, so a plot cannot share a path with another
            // file's output or plot either.
            claim (render.plotPath, input);
        }
        renders.push_back (std::move (render));
    }
    return renders;
}

BatchReport renderBatch (const RenderOptions& options, const BatchFeedback& feedback)
{
    // Collisions are found here, before the --json file or the folder is touched.
    const auto renders = batchRenders (options);

    std::error_code error;
    if (! options.jsonPath.empty())
    {
        // When the JSON path does not exist yet, equivalent only sets `error` and returns false,
        // so a new path passes.
        for (const auto& input : options.batchInputs)
            if (fs::equivalent (toPath (options.jsonPath), toPath (input), error))
                throw UsageError ("--json " + options.jsonPath + " is an input; it is never overwritten");
        // symlink_status also counts a dangling symbolic link as existing.
        if (fs::exists (fs::symlink_status (toPath (options.jsonPath), error)) && ! options.overwrite)
            throw UsageError (options.jsonPath + " exists (use --overwrite to replace it)");
    }
    fs::create_directories (toPath (options.outputDirectory), error);
    // The error_code overloads clear `error` on success, so a failure left over from the probes
    // above cannot reach this check.
    if (error)
        throw RenderFailure ("cannot create the folder " + options.outputDirectory + ": " + error.message());

    BatchReport report;
    report.files.resize (renders.size());
    const int cores = std::max (1, (int) std::thread::hardware_concurrency());
    // For example, jobs 0 on 8 cores with 3 inputs gives clamp (8, 1, 3) = 3. An empty batch still
    // gets 1, and a hardware_concurrency of 0 counts as one core.
    report.jobs = std::clamp (options.jobs > 0 ? options.jobs : cores, 1, std::max (1, (int) renders.size()));

    std::mutex reporting; // the feedback hooks are called one at a time
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        // The fetch-add hands each index to exactly one worker, so files start in the given order
        // whatever the number of jobs.
        for (size_t i; (i = next++) < renders.size();)
        {
            // The vector was sized before any thread started and never grows, so this reference
            // stays valid and no lock is needed for this file's own slot.
            auto& result = report.files[i];
            result.inputPath = renders[i].inputPath;
            result.outputPath = renders[i].outputPath;
            if (feedback.started)
            {
                const std::scoped_lock lock (reporting);
                feedback.started (i);
            }

            RenderFeedback fileFeedback;
            fileFeedback.cancelRequested = feedback.cancelRequested;
            // Warnings go straight into this file's result without the mutex, because only this
            // thread touches it.
            fileFeedback.warning = [&result] (const std::string& message) { result.warnings.push_back (message); };
            if (feedback.progress)
                fileFeedback.progress = [&, i] (std::int64_t done, std::int64_t total, double)
                {
                    const std::scoped_lock lock (reporting);
                    feedback.progress (i, done, total);
                };

            try
            {
                result.report = render (renders[i], fileFeedback);
                // The level tracks are emptied as soon as a file is done, so the kept reports hold
                // none of them, as BatchFileResult documents.
                result.report.inputLevels = {};
                result.report.outputLevels = {};
                result.report.gainReduction = {};
                result.exitCode = exitSuccess;
            }
            catch (const UsageError& e)
            {
                // Failures stay in this file's result instead of propagating, so one bad input
                // does not stop the other workers.
                result.exitCode = exitUsage;
                result.error = e.what();
            }
            catch (const std::exception& e)
            {
                result.exitCode = exitFailure;
                result.error = e.what();
            }

            if (feedback.finished)
            {
                const std::scoped_lock lock (reporting);
                feedback.finished (i, result);
            }
        }
    };

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    // The calling thread is one of the jobs: jobs 3 starts two threads and then works itself.
    for (int j = 1; j < report.jobs; ++j)
        workers.emplace_back (work);
    work();
    for (auto& worker : workers)
        worker.join();
    report.elapsedSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    // Only rendered files contribute to the album. together() finishes each meter and pools their
    // gating blocks.
    std::vector<LoudnessMeter*> inputMeters, outputMeters;
    for (const auto& file : report.files)
        if (file.rendered())
        {
            inputMeters.push_back (file.report.inputMeter.get());
            outputMeters.push_back (file.report.outputMeter.get());
        }
    report.albumInput = LoudnessMeter::together (inputMeters);
    report.albumOutput = LoudnessMeter::together (outputMeters);
    for (auto& file : report.files)
    {
        // The meters are released for every file once the album figures exist; none is needed
        // after this.
        file.report.inputMeter.reset();
        file.report.outputMeter.reset();
    }

    const bool interrupted = feedback.cancelRequested != nullptr && feedback.cancelRequested->load();
    // A cancelled batch leaves no JSON document behind.
    if (! options.jsonPath.empty() && ! interrupted)
    {
        PendingFile json (toPath (options.jsonPath));
        const auto text = batchSummaryJson (report) + "\n";
        json.writeBytes (text.data(), text.size());
        // The document goes to a pending file first and only replaces the destination on commit,
        // honouring --overwrite.
        json.commit (options.overwrite);
    }
    return report;
}

namespace
{
std::string fileName (const std::string& path)
{
    return toText (toPath (path).filename());
}
} // namespace

std::string batchSummaryText (const BatchReport& report)
{
    // Four is the width of the "file" heading, so the column is never narrower than its title.
    size_t nameWidth = 4;
    for (const auto& file : report.files)
        nameWidth = std::max (nameWidth, fileName (file.inputPath).size());

    std::string text;
    char line[1024];
    std::snprintf (line, sizeof (line), "%-*s  %-6s  %10s  %8s  %8s  %9s  %9s  %9s  %9s  %9s  %9s  %7s  %7s  %7s\n", (int) nameWidth,
                   "file", "status", "duration", "in peak", "out peak", "in LUFS", "out LUFS", "in LRA", "out LRA", "in dBTP",
                   "out dBTP", "max GR", "mean GR", "speed");
    text += line;

    // Loudness columns: the number alone, or why there is none.
    const auto figure = [] (const LoudnessFigure& value, int decimals)
    {
        // A figure without a number prints its reason ("too short" or "silent"), with no unit.
        if (! value.defined())
            return loudnessText (value, "");
        char number[32];
        std::snprintf (number, sizeof (number), "%.*f", decimals, value.value);
        return std::string (number);
    };
    const auto loudnessColumns = [&figure] (const LoudnessFigures& in, const LoudnessFigures& out)
    {
        char columns[128];
        std::snprintf (columns, sizeof (columns), "%9s  %9s  %9s  %9s  %9s  %9s", figure (in.integrated, 1).c_str(),
                       figure (out.integrated, 1).c_str(), figure (in.range, 1).c_str(), figure (out.range, 1).c_str(),
                       figure (in.truePeak, 2).c_str(), figure (out.truePeak, 2).c_str());
        return std::string (columns);
    };

    double audioSeconds = 0.0;
    LevelStatistics albumInput, albumOutput; // their peaks
    for (const auto& file : report.files)
    {
        const auto name = fileName (file.inputPath);
        if (! file.rendered())
        {
            std::snprintf (line, sizeof (line), "%-*s  %-6s  %s\n", (int) nameWidth, name.c_str(), "FAILED", file.error.c_str());
            text += line;
            continue;
        }
        const auto& r = file.report;
        // The album duration sums the output durations of the rendered files only.
        audioSeconds += r.outputSeconds();
        albumInput.peak = std::max (albumInput.peak, r.input.peak);
        albumOutput.peak = std::max (albumOutput.peak, r.output.peak);
        char duration[32], speed[32];
        std::snprintf (duration, sizeof (duration), "%.3f s", r.outputSeconds());
        std::snprintf (speed, sizeof (speed), "%.1fx", r.realTimeFactor());
        std::snprintf (line, sizeof (line), "%-*s  %-6s  %10s  %8s  %8s  %s  %7.2f  %7.2f  %7s\n", (int) nameWidth, name.c_str(), "done",
                       duration, decibelsText (r.input.peakDb()).c_str(), decibelsText (r.output.peakDb()).c_str(),
                       loudnessColumns (r.inputLoudness, r.outputLoudness).c_str(), r.maximumGainReductionDb, r.meanGainReductionDb, speed);
        text += line;
    }
    // The album row appears only when at least one file rendered.
    if (report.failedCount() < (int) report.files.size())
    {
        // The rendered files as one programme: loudness and range over all, the highest peaks.
        char duration[32];
        std::snprintf (duration, sizeof (duration), "%.3f s", audioSeconds);
        std::snprintf (line, sizeof (line), "%-*s  %-6s  %10s  %8s  %8s  %s\n", (int) nameWidth, "album", "", duration,
                       decibelsText (albumInput.peakDb()).c_str(), decibelsText (albumOutput.peakDb()).c_str(),
                       loudnessColumns (report.albumInput, report.albumOutput).c_str());
        text += line;
    }

    const int failed = report.failedCount();
    // For example, 120 s of audio rendered in 10 s shows 12.0x; an elapsed time of zero shows 0.0x
    // instead of dividing.
    std::snprintf (line, sizeof (line), "%zu files: %d rendered, %d failed; %.2f s of audio in %.2f s (%.1fx real time, %d jobs)\n",
                   report.files.size(), (int) report.files.size() - failed, failed, audioSeconds, report.elapsedSeconds,
                   report.elapsedSeconds > 0.0 ? audioSeconds / report.elapsedSeconds : 0.0, report.jobs);
    text += line;
    return text;
}

std::string batchSummaryJson (const BatchReport& report)
{
    auto records = nlohmann::json::array();
    for (const auto& file : report.files)
    {
        nlohmann::json record;
        if (file.rendered())
        {
            // A rendered file's record is its single-file summary reparsed, so batch and single
            // renders share one record shape.
            record = nlohmann::json::parse (summaryJson (file.report));
            record["status"] = "rendered";
        }
        else
        {
            record = { { "input", file.inputPath }, { "output", file.outputPath }, { "status", "failed" }, { "error", file.error } };
        }
        // Warnings are attached to failed files as well.
        record["warnings"] = file.warnings;
        records.push_back (std::move (record));
    }
    const int failed = report.failedCount();
    nlohmann::json json { { "files", records },
                          { "rendered", (int) report.files.size() - failed },
                          { "failed", failed },
                          { "album", { { "inputLevel", loudnessJson (report.albumInput) },
                                       { "outputLevel", loudnessJson (report.albumOutput) },
                                       { "loudnessChangeLu", figureJson (loudnessChange (report.albumInput, report.albumOutput)) } } },
                          { "jobs", report.jobs },
                          { "elapsedSeconds", report.elapsedSeconds } };
    return json.dump (2);
}

} // namespace vedura::render
