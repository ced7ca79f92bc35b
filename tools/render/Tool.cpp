/*
 * Parses the command line, answers help, version and rejected arguments at once, and otherwise
 * renders one file or a batch, wiring feedback callbacks to a progress display on the error
 * stream. A single render gets a one-line ProgressBar, made on the first progress callback because
 * the sample rate arrives with it. A batch gets BatchProgress, which redraws one line per file
 * plus a total line in place with terminal escape codes. Every error is one line prefixed with
 * programName, and the result is exitSuccess, exitFailure or exitUsage.
 */
#include "Tool.h"

#include "Batch.h"
#include "Renderer.h"
#include "Paths.h"

#include <filesystem>

#include <cstdio>
#include <exception>
#include <memory>

namespace vedura::render
{
namespace
{
// Both displays draw bars this many characters wide, and ProgressBar::finish blanks barWidth + 32
// columns.
constexpr int barWidth = 40;

/** A one-line progress bar, redrawn only when the shown percentage changes. */
class ProgressBar
{
public:
    ProgressBar (std::ostream& stream, double rate) : out (stream), sampleRate (rate) {}

    void show (std::int64_t done, std::int64_t total)
    {
        // Integer percentage: done 250 of total 1000 gives 25, and 25 * 40 / 100 fills 10 of the
        // 40 cells; a total of 0 reads as 100 so an empty input shows as complete.
        const int percent = total > 0 ? (int) (done * 100 / total) : 100;
        // Redrawing only on a new percentage keeps the writes to at most 101 per render.
        if (percent == shownPercent)
            return;
        shownPercent = percent;
        const int filled = percent * barWidth / 100;
        char line[160];
        // The leading carriage return puts each draw over the previous one on the same line;
        // snprintf truncates anything past the 160-byte buffer.
        std::snprintf (line, sizeof (line), "\r[%s%s] %3d%%  %.1f / %.1f s", std::string ((size_t) filled, '#').c_str(),
                       std::string ((size_t) (barWidth - filled), '-').c_str(), percent, (double) done / sampleRate,
                       (double) total / sampleRate);
        out << line << std::flush;
        drawn = true;
    }

    /** Clears the bar's line so that what follows starts clean. */
    void finish()
    {
        // Writes nothing if the bar was never drawn, so a run with no progress output leaves the
        // stream untouched.
        if (drawn)
            out << "\r" << std::string (barWidth + 32, ' ') << "\r" << std::flush;
        drawn = false;
    }

private:
    std::ostream& out;
    double sampleRate;
    // -1 matches no real percentage, so the first show always draws, even at 0%.
    int shownPercent = -1;
    bool drawn = false;
};

/** The progress of a batch: a line per file and a total, redrawn in place. */
class BatchProgress
{
public:
    // The name column is as wide as the longest file name, at least 5 so "total" fits and at most
    // 40; barLine truncates longer names to that width.
    BatchProgress (std::ostream& stream, const std::vector<std::string>& inputs) : out (stream)
    {
        for (const auto& input : inputs)
        {
            auto name = toText (toPath (input).filename());
            nameWidth = std::max (nameWidth, name.size());
            files.push_back ({ std::move (name), "waiting", 0 });
        }
        nameWidth = std::min<size_t> (nameWidth, 40);
    }

    void started (size_t file)
    {
        files[file].status = "rendering";
        draw();
    }

    void progress (size_t file, std::int64_t done, std::int64_t total)
    {
        const int percent = total > 0 ? (int) (done * 100 / total) : 100;
        if (percent == files[file].percent)
            return;
        files[file].percent = percent;
        draw();
    }

    // A failed file keeps the percentage it reached; draw counts it as 100 towards the total.
    void finished (size_t file, bool rendered)
    {
        files[file].status = rendered ? "done" : "FAILED";
        if (rendered)
            files[file].percent = 100;
        draw();
    }

private:
    struct File
    {
        std::string name;
        std::string status;
        int percent = 0;
    };

    std::string barLine (const std::string& label, int percent, const std::string& status) const
    {
        const int filled = percent * barWidth / 100;
        char line[256];
        // "%-*.*s" pads and truncates the label to exactly nameWidth characters so the bars line
        // up.
        std::snprintf (line, sizeof (line), "%-*.*s [%s%s] %3d%%  %s", (int) nameWidth, (int) nameWidth, label.c_str(),
                       std::string ((size_t) filled, '#').c_str(), std::string ((size_t) (barWidth - filled), '-').c_str(), percent,
                       status.c_str());
        return line;
    }

    void draw()
    {
        std::string text;
        // "ESC[nA" moves the cursor up over the block drawn last time, and each line's "\r ESC[2K"
        // clears it before rewriting, so the whole block is redrawn in place.
        if (drawnLines > 0)
            text += "\x1b[" + std::to_string (drawnLines) + "A";
        int sum = 0, done = 0, failed = 0;
        for (const auto& file : files)
        {
            text += "\r\x1b[2K" + barLine (file.name, file.percent, file.status) + "\n";
            // Failed files count as finished so the total can reach 100: files at 100, 50 and
            // FAILED give (100 + 50 + 100) / 3 = 83.
            sum += file.status == "FAILED" ? 100 : file.percent;
            done += file.status == "done" ? 1 : 0;
            failed += file.status == "FAILED" ? 1 : 0;
        }
        const int total = files.empty() ? 100 : sum / (int) files.size();
        text += "\r\x1b[2K" + barLine ("total", total, std::to_string (done) + " of " + std::to_string (files.size()) + " done"
                                                           + (failed > 0 ? ", " + std::to_string (failed) + " failed" : ""))
                + "\n";
        // Every file line plus the total line, the distance the next draw moves up.
        drawnLines = (int) files.size() + 1;
        out << text << std::flush;
    }

    std::ostream& out;
    std::vector<File> files;
    size_t nameWidth = 5;
    int drawnLines = 0;
};

int runBatch (const RenderOptions& options, const ToolEnvironment& environment)
{
    auto& err = environment.err;
    // Progress appears only when not quiet, and then on a terminal unless forced.
    const bool showProgress = ! options.quiet && (options.forceProgress || environment.errIsTerminal);
    std::unique_ptr<BatchProgress> display;
    if (showProgress)
        display = std::make_unique<BatchProgress> (err, options.batchInputs);

    BatchFeedback feedback;
    feedback.cancelRequested = environment.cancelRequested;
    if (display != nullptr)
    {
        // The lambdas capture display by reference; it lives until runBatch returns, after
        // renderBatch has finished calling them.
        feedback.started = [&] (size_t file) { display->started (file); };
        feedback.progress = [&] (size_t file, std::int64_t done, std::int64_t total) { display->progress (file, done, total); };
    }
    feedback.finished = [&] (size_t file, const BatchFileResult& result)
    {
        if (display != nullptr)
            display->finished (file, result.rendered());
    };

    try
    {
        const auto report = renderBatch (options, feedback);
        // Errors, then warnings, one line each, naming the input.
        for (const auto& file : report.files)
        {
            const auto name = toText (toPath (file.inputPath).filename());
            // Errors are printed even when quiet; warnings only when not.
            if (! file.rendered())
                err << programName << ": " << name << ": " << file.error << "\n";
            else if (! options.quiet)
                for (const auto& warning : file.warnings)
                    err << programName << ": " << name << ": warning: " << warning << "\n";
        }
        if (! options.quiet)
            environment.out << batchSummaryText (report) << std::flush;
        // One failed file makes the whole batch exit with exitFailure even if the others rendered.
        return report.failedCount() > 0 ? exitFailure : exitSuccess;
    }
    catch (const UsageError& e)
    {
        err << programName << ": " << e.what() << "\n";
        return exitUsage;
    }
    catch (const std::exception& e)
    {
        err << programName << ": " << e.what() << "\n";
        return exitFailure;
    }
}
} // namespace

int runTool (const std::vector<std::string>& arguments, const ToolEnvironment& environment)
{
    auto& err = environment.err;
    const auto parsed = parseCommandLine (arguments);

    switch (parsed.action)
    {
        case ParseResult::Action::showHelp:
        case ParseResult::Action::showVersion:
            environment.out << parsed.text;
            return exitSuccess;
        // A rejected command line exits with exitUsage after one line pointing to --help.
        case ParseResult::Action::reject:
            err << programName << ": " << parsed.text << " (see --help)\n";
            return exitUsage;
        case ParseResult::Action::render:
            break;
    }

    const auto& options = parsed.options;
    if (options.isBatch())
        return runBatch (options, environment);

    const bool showProgress = ! options.quiet && (options.forceProgress || environment.errIsTerminal);
    std::unique_ptr<ProgressBar> bar;

    RenderFeedback feedback;
    feedback.cancelRequested = environment.cancelRequested;
    // The warning first clears the bar so the message starts at column 0; the bar comes back at
    // the next change of percentage, since shownPercent is kept.
    if (! options.quiet)
        feedback.warning = [&err, &bar] (const std::string& message)
        {
            if (bar != nullptr)
                bar->finish();
            err << programName << ": warning: " << message << "\n";
        };

    try
    {
        if (showProgress)
            feedback.progress = [&bar, &err] (std::int64_t done, std::int64_t total, double sampleRate)
            {
                if (bar == nullptr)
                    bar = std::make_unique<ProgressBar> (err, sampleRate);
                bar->show (done, total);
            };

        const auto report = render (options, feedback);
        // Clearing the bar before the summary keeps it from mixing with the summary lines when
        // both streams reach the same terminal.
        if (bar != nullptr)
            bar->finish();
        if (! options.quiet)
            environment.out << summaryText (report) << std::flush;
        return exitSuccess;
    }
    catch (const UsageError& e)
    {
        if (bar != nullptr)
            bar->finish();
        err << programName << ": " << e.what() << "\n";
        return exitUsage;
    }
    catch (const std::exception& e)
    {
        if (bar != nullptr)
            bar->finish();
        err << programName << ": " << e.what() << "\n";
        return exitFailure;
    }
}

} // namespace vedura::render
