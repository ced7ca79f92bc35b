// vedura-render: runs the plug-in's processor over an audio file, offline.
#include "Tool.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>

#ifdef _WIN32
 #include <io.h>
 #include <windows.h>
 #include <shellapi.h>
 #define isatty _isatty
 #define STDERR_FILENO 2
 // Closing the console window.
 #define SIGHUP SIGBREAK
#else
 #include <unistd.h>
#endif

namespace
{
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
} // namespace

int main (int argc, char** argv)
{
    // An interrupt stops the render at the next block; its files are removed.
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    std::signal (SIGHUP, requestStop);

    // The processor's parameter tree needs JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto arguments = commandLineArguments (argc, argv);
    return vedura::render::runTool (arguments, { std::cout, std::cerr, ::isatty (STDERR_FILENO) == 1, &interrupted });
}
