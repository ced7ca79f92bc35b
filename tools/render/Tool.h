#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace vedura::render
{

/** Where the tool runs: its streams and what it knows about them. */
struct ToolEnvironment
{
    std::ostream& out;               // help and summary
    std::ostream& err;               // errors, warnings, progress
    bool errIsTerminal = false;      // draw the progress bar by default
    const std::atomic<bool>* cancelRequested = nullptr; // set by an interrupt
};

/** The whole command: parse, render, report. Returns the exit code (0, 1 or 2);
    every error is one line on `err`. */
int runTool (const std::vector<std::string>& arguments, const ToolEnvironment& environment);

} // namespace vedura::render
