// vedura-render: runs the plug-in's processor over an audio file, offline.
#include "Tool.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>

#include <unistd.h>

namespace
{
std::atomic<bool> interrupted { false };

extern "C" void requestStop (int)
{
    interrupted.store (true);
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

    const std::vector<std::string> arguments (argv + 1, argv + argc);
    return vedura::render::runTool (arguments, { std::cout, std::cerr, ::isatty (STDERR_FILENO) == 1, &interrupted });
}
