# JUCE 8.0.6 from deps/juce (fetched by scripts/setup.sh). Only JUCE's own CMake
# API is used; the packaged JUCEConfig.cmake is not, since it hard-codes system
# paths and imports prebuilt helper binaries.
set(VEDURA_JUCE_ROOT "${CMAKE_SOURCE_DIR}/deps/juce")
if(WIN32)
    # The MinGW build's own tree: deps/juce with the MinGW patch set (cmake/Windows.cmake).
    include(cmake/Windows.cmake)
endif()
if(NOT EXISTS "${VEDURA_JUCE_ROOT}/modules/juce_core/juce_core.h")
    message(FATAL_ERROR "JUCE 8.0.6 is missing from deps/juce: run scripts/setup.sh (or make) first.")
endif()

# scripts/setup.sh patches the VST3 wrapper (scripts/patches): never build without it.
file(STRINGS "${VEDURA_JUCE_ROOT}/modules/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
     VEDURA_VST3_PATCH_MARK REGEX "processAudioPiece" LIMIT_COUNT 1)
if(NOT VEDURA_VST3_PATCH_MARK)
    message(FATAL_ERROR "deps/juce lacks the VST3 wrapper patch: run scripts/setup.sh (or make) first.")
endif()
# ... and the LV2 wrapper's bypass patch.
file(STRINGS "${VEDURA_JUCE_ROOT}/modules/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
     VEDURA_LV2_PATCH_MARK REGEX "exactlyEqual \\(param->getValue\\(\\), bypassValue\\)" LIMIT_COUNT 1)
if(NOT VEDURA_LV2_PATCH_MARK)
    message(FATAL_ERROR "deps/juce lacks the LV2 wrapper patch: run scripts/setup.sh (or make) first.")
endif()

set(JUCE_MODULES_DIR "${VEDURA_JUCE_ROOT}/modules" CACHE INTERNAL "The path to JUCE modules")

# On Linux nothing this project uses runs juceaide (binary data, the JuceHeader and
# the web browser are not used), so the target is a stand-in that fails loudly.
if(NOT TARGET juce::juceaide AND NOT WIN32)
    add_executable(juce::juceaide IMPORTED GLOBAL)
    set_target_properties(juce::juceaide PROPERTIES
        IMPORTED_LOCATION "${CMAKE_SOURCE_DIR}/cmake/juceaide-unavailable.sh")
endif()

include("${VEDURA_JUCE_ROOT}/cmake/JUCEModuleSupport.cmake")
include("${VEDURA_JUCE_ROOT}/cmake/JUCEUtils.cmake")

foreach(module IN ITEMS
        juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
        juce_gui_extra juce_audio_basics juce_audio_formats juce_audio_devices
        juce_audio_processors juce_audio_utils juce_audio_plugin_client)
    juce_add_module("${JUCE_MODULES_DIR}/${module}" ALIAS_NAMESPACE juce)
endforeach()

find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

# The framework configuration every JUCE build of this project shares (the
# plug-in and the test host): no browser, network, or codecs beyond WAV and AIFF.
set(VEDURA_JUCE_COMMON_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1)
