// vedura-render: runs the plug-in's processor over an audio file, offline.
#include "Tool.h"

#include <juce_events/juce_events.h>

#include <ext/stdio_filebuf.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include <fcntl.h>

#ifdef _WIN32
 #include <io.h>
 #include <windows.h>
 #include <shellapi.h>
 #define STDERR_FILENO 2
 // Closing the console window.
 #define SIGHUP SIGBREAK
#else
 #include <unistd.h>
#endif

namespace
{
// A second descriptor for `fd`, and one open on the null device; neither is
// handed to a child process (the tool starts none, but a library might).
#ifdef _WIN32
int copyOf (int fd)       { return ::_dup (fd); }
int openNullDevice()      { return ::_open ("NUL", _O_WRONLY | _O_NOINHERIT); }
#else
int copyOf (int fd)       { return ::fcntl (fd, F_DUPFD_CLOEXEC, 3); }
int openNullDevice()      { return ::open ("/dev/null", O_WRONLY | O_CLOEXEC); }
#endif

std::atomic<bool> interrupted { false };

extern "C" void requestStop (int)
{
    interrupted.store (true);
}

std::vector<std::string> commandLineArguments ([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
   #ifdef _WIN32
    // The arguments as typed, in UTF-8: main's are in the ANSI code page, which
    // cannot hold every file name.
    int count = 0;
    auto** wide = ::CommandLineToArgvW (::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i)
        arguments.push_back (juce::String (wide[i]).toStdString());
    ::LocalFree (wide);
    return arguments;
   #else
    return { argv + 1, argv + argc };
   #endif
}

int terminal = -1; // the standard error the program started with
std::terminate_handler defaultTerminate = nullptr;

/** A program fault still reaches the terminal. */
[[noreturn]] void terminateOnTheTerminal()
{
    ::dup2 (terminal, STDERR_FILENO);
    if (defaultTerminate != nullptr)
        defaultTerminate();
    std::abort();
}

/** The tool's messages go to a copy of the standard error descriptor, and the
    descriptor itself to the null device: what the libraries print there (the MPEG
    decoder's "Note: ..." lines while libsndfile tries a file) never reaches the
    terminal. Done once, before any thread starts, so renders running side by
    side never race over descriptor 2. Returns null when it cannot be done. */
std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> ownStandardError()
{
    const int copy = copyOf (STDERR_FILENO);
    const int nothing = openNullDevice();
    if (copy < 0 || nothing < 0 || ::dup2 (nothing, STDERR_FILENO) < 0)
    {
        if (copy >= 0)
            ::close (copy);
        if (nothing >= 0)
            ::close (nothing);
        return nullptr;
    }
    ::close (nothing);
    terminal = copy;
    defaultTerminate = std::set_terminate (terminateOnTheTerminal);
    return std::make_unique<__gnu_cxx::stdio_filebuf<char>> (copy, std::ios::out);
}
} // namespace

int main (int argc, char** argv)
{
    // An interrupt stops the render at the next block; its files are removed.
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    std::signal (SIGHUP, requestStop);

    const bool errIsTerminal = ::isatty (STDERR_FILENO) == 1;
    const auto errorBuffer = ownStandardError();
    std::ostream ownErr (errorBuffer != nullptr ? errorBuffer.get() : std::cerr.rdbuf());
    ownErr << std::unitbuf; // unbuffered, as std::cerr

    // The processor's parameter tree needs JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto arguments = commandLineArguments (argc, argv);
    return vedura::render::runTool (arguments, { std::cout, ownErr, errIsTerminal, &interrupted });
}
