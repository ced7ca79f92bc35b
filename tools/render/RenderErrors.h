#pragma once

#include <stdexcept>

namespace vedura::render
{

/** Exit codes of the tool. */
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1; // something went wrong while running
inline constexpr int exitUsage = 2;   // the command line asks for something impossible

/** A problem with what was asked for (exit code 2). */
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** A problem met while running (exit code 1). */
struct RenderFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace vedura::render
