#include "Tool.h"

#include "Renderer.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace vedura::render
{
namespace
{
constexpr const char* programName = "vedura-render";
constexpr int barWidth = 40;

/** A one-line progress bar, redrawn only when the shown percentage changes. */
class ProgressBar
{
public:
    ProgressBar (std::ostream& stream, double rate) : out (stream), sampleRate (rate) {}

    void show (std::int64_t done, std::int64_t total)
    {
        const int percent = total > 0 ? (int) (done * 100 / total) : 100;
        if (percent == shownPercent)
            return;
        shownPercent = percent;
        const int filled = percent * barWidth / 100;
        char line[160];
        std::snprintf (line, sizeof (line), "\r[%s%s] %3d%%  %.1f / %.1f s", std::string ((size_t) filled, '#').c_str(),
                       std::string ((size_t) (barWidth - filled), '-').c_str(), percent, (double) done / sampleRate,
                       (double) total / sampleRate);
        out << line << std::flush;
        drawn = true;
    }

    /** Clears the bar's line so that what follows starts clean. */
    void finish()
    {
        if (drawn)
            out << "\r" << std::string (barWidth + 32, ' ') << "\r" << std::flush;
        drawn = false;
    }

private:
    std::ostream& out;
    double sampleRate;
    int shownPercent = -1;
    bool drawn = false;
};
} // namespace

int runTool (const std::vector<std::string>& arguments, const ToolEnvironment& environment)
{
    auto& err = environment.err;
    const auto parsed = parseCommandLine (arguments);

    switch (parsed.action)
    {
        case ParseResult::Action::showHelp:
            environment.out << parsed.text;
            return exitSuccess;
        case ParseResult::Action::reject:
            err << programName << ": " << parsed.text << " (see --help)\n";
            return exitUsage;
        case ParseResult::Action::render:
            break;
    }

    const auto& options = parsed.options;
    const bool showProgress = ! options.quiet && (options.forceProgress || environment.errIsTerminal);
    std::unique_ptr<ProgressBar> bar;

    RenderFeedback feedback;
    feedback.cancelRequested = environment.cancelRequested;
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
