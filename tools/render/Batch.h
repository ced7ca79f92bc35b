#pragma once

#include "Report.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vedura::render
{

/** How one file of a batch went. */
struct BatchFileResult
{
    std::string inputPath;
    std::string outputPath;
    int exitCode = exitFailure;          // exitSuccess when rendered
    std::string error;                   // the one-line reason otherwise
    std::vector<std::string> warnings;
    RenderReport report;                 // valid when rendered (without its level tracks)

    bool rendered() const noexcept { return exitCode == exitSuccess; }
};

/** What a batch did. */
struct BatchReport
{
    std::vector<BatchFileResult> files; // in the order given
    int jobs = 1;
    double elapsedSeconds = 0.0;
    /** The rendered files taken together as one programme (an album). */
    LoudnessFigures albumInput, albumOutput;

    int failedCount() const noexcept;
};

/** Hooks into a running batch; called from the worker threads, never at the same time. */
struct BatchFeedback
{
    std::function<void (size_t file)> started;
    std::function<void (size_t file, std::int64_t done, std::int64_t total)> progress;
    std::function<void (size_t file, const BatchFileResult& result)> finished;
    const std::atomic<bool>* cancelRequested = nullptr;
};

/** The render of each input of a batch: OUTDIR/NAME, and OUTDIR/NAME.png beside it
    when plotting. Throws UsageError when two inputs would be written to one file. */
std::vector<RenderOptions> batchRenders (const RenderOptions& options);

/** Renders every input of a batch, `options.jobs` at a time, each through its own
    processor. A file that fails leaves nothing and does not stop the others; its
    result says why. The batch's --json file is written, atomically, at the end.
    Throws UsageError or RenderFailure only for what stops the whole batch. */
BatchReport renderBatch (const RenderOptions& options, const BatchFeedback& feedback = {});

/** The table printed at the end: one row per file and a total line. */
std::string batchSummaryText (const BatchReport& report);

/** The --json document of a batch: one record per file, and the totals. */
std::string batchSummaryJson (const BatchReport& report);

} // namespace vedura::render
