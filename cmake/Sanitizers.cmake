# Sanitizer and fuzzing builds (scripts/run-sanitizers.sh, scripts/run-fuzz.sh),
# each in a build folder of its own. The flags go on every target, JUCE's module
# code included, so the plug-in is checked as a whole.
#   VEDURA_SANITIZERS  "address,undefined" or "thread" (empty: a normal build)
#   VEDURA_FUZZ        also build the state-restore fuzzer (clang's libFuzzer)
set(VEDURA_SANITIZERS "" CACHE STRING "Sanitizers for every target: address,undefined or thread")
option(VEDURA_FUZZ "Build the libFuzzer target for state restore (needs clang)" OFF)

if(VEDURA_SANITIZERS)
    # Every finding ends the run: nothing is reported and then carried on past.
    # The debug information comes with the build type's flags (see scripts/sanitizer-build.sh).
    add_compile_options(-fsanitize=${VEDURA_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VEDURA_SANITIZERS})
endif()

if(VEDURA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VEDURA_FUZZ needs clang (libFuzzer): configure with CXX=clang++-14")
    endif()
    # Coverage feedback for libFuzzer in all code; only the fuzzer links its main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# vedura_sanitizer_exceptions([SOURCES...]): called in each folder that compiles
# JUCE's modules. JUCE's bundled LV2 libraries (serd, sord: C code) call their
# callbacks through pointers of another function type, which the "function"
# check reports; that check is left out for that translation unit, and for the
# further SOURCES a folder names, only.
function(vedura_sanitizer_exceptions)
    if(VEDURA_SANITIZERS MATCHES "undefined")
        set_source_files_properties("${CMAKE_SOURCE_DIR}/deps/juce/modules/juce_audio_processors/juce_audio_processors_lv2_libs.cpp"
                                    ${ARGN}
            PROPERTIES COMPILE_OPTIONS -fno-sanitize=function)
    endif()
endfunction()
