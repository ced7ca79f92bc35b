#pragma once

#include "Report.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace vedura::render
{

/** Hooks into a running render. All optional. */
struct RenderFeedback
{
    /** Called after every block with the samples processed so far and in all. */
    std::function<void (std::int64_t done, std::int64_t total, double sampleRate)> progress;
    /** Non-fatal problems, e.g. clipped samples in an integer format. */
    std::function<void (const std::string&)> warning;
    /** Checked before every block; when set, the render stops and writes nothing. */
    const std::atomic<bool>* cancelRequested = nullptr;
};

/** Runs the processor over the input as a host would and writes every requested
    file. Output files appear only when everything succeeded: each is written
    beside its destination and renamed into place at the end.

    Throws UsageError for requests that cannot be met (exit 2) and RenderFailure
    for failures while running (exit 1); nothing is left behind after either. */
RenderReport render (const RenderOptions& options, const RenderFeedback& feedback = {});

} // namespace vedura::render
