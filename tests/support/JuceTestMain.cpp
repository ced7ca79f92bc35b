// A gtest main that runs every test with JUCE's message manager initialised,
// as the plug-in always is inside a host.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if ! JUCE_WINDOWS
 #include <dlfcn.h>
#endif

namespace
{
/** Makes X protocol errors non-fatal for this process, as JUCE does itself in
    a standalone application (a test executable is not one, so Xlib's default
    handler would end the run). On a bare Xvfb display without a window
    manager some window-manager atoms do not exist and JUCE's window setup
    names them as 0. Xlib is the library JUCE itself loads at run time; where
    it is missing there is no display to protect against. */
void installNonFatalXErrorHandler()
{
   #if ! JUCE_WINDOWS
    using ErrorHandler = int (*) (void* display, void* event);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
   #endif
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    installNonFatalXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
