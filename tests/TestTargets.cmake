# The test programs' recipes, shared by the Linux build (tests/CMakeLists.txt)
# and the Windows build (tests/windows), which register them with CTest in
# their own ways.
set(VEDURA_TESTS_DIR "${CMAKE_CURRENT_LIST_DIR}")

# vedura_test_executable (NAME DIR [NEEDS_RENDER_TOOL] [EXCLUDE files...] LIBS libs...):
# every .cpp in DIR but the excluded ones, linked with gtest. No target when DIR
# has none. NEEDS_RENDER_TOOL: the tests also run the built vedura-render, where
# only a separate process shows the behaviour.
function(vedura_test_executable name dir)
    cmake_parse_arguments(arg "NEEDS_RENDER_TOOL" "" "EXCLUDE;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${VEDURA_TESTS_DIR}/${dir}/*.cpp")
    foreach(file IN LISTS arg_EXCLUDE)
        list(REMOVE_ITEM sources "${VEDURA_TESTS_DIR}/${dir}/${file}")
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock)
    if(TARGET VEDURA AND "vedura_test_support" IN_LIST arg_LIBS)
        vedura_link_shared_code(${name})
    endif()
    target_include_directories(${name} PRIVATE "${VEDURA_TESTS_DIR}/support")
    target_compile_definitions(${name} PRIVATE
        VEDURA_TEST_DATA_DIR="${VEDURA_TESTS_DIR}/data"
        VEDURA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(arg_NEEDS_RENDER_TOOL)
        target_compile_definitions(${name} PRIVATE VEDURA_RENDER_TOOL="$<TARGET_FILE:vedura-render>")
        add_dependencies(${name} vedura-render)
    endif()
endfunction()

# vedura_test_support_library (): vedura_test_support, the processor, state and
# resources linked to the plug-in's shared code.
function(vedura_test_support_library)
    file(GLOB support_sources CONFIGURE_DEPENDS "${VEDURA_TESTS_DIR}/support/*.cpp")
    add_library(vedura_test_support STATIC ${support_sources})
    target_link_libraries(vedura_test_support PUBLIC GTest::gtest)
    target_include_directories(vedura_test_support PUBLIC "${VEDURA_TESTS_DIR}/support")
    vedura_link_shared_code(vedura_test_support)
endfunction()

# vedura_host_test_executable ([LV2]): the plug-in host test, JUCE's own plug-in
# hosting in a program that shares no code with the plug-in, for the VST3 and,
# with LV2, the LV2 bundle.
function(vedura_host_test_executable)
    cmake_parse_arguments(arg "LV2" "" "" ${ARGN})
    add_executable(vedura_host_tests "${VEDURA_TESTS_DIR}/host/HostTests.cpp" "${VEDURA_TESTS_DIR}/support/JuceTestMain.cpp")
    target_link_libraries(vedura_host_tests PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_recommended_config_flags
        PNG::PNG JPEG::JPEG ZLIB::ZLIB
        GTest::gtest
        ${VEDURA_WINDOWS_SYSTEM_LIBS})
    target_compile_features(vedura_host_tests PRIVATE cxx_std_20)
    target_compile_definitions(vedura_host_tests PRIVATE
        JUCE_PLUGINHOST_VST3=1
        ${VEDURA_JUCE_COMMON_DEFINITIONS}
        VEDURA_VST3_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:VEDURA_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        VEDURA_RENDER_TOOL="$<TARGET_FILE:vedura-render>")
    # The tests load these products; build them first.
    add_dependencies(vedura_host_tests VEDURA_VST3 vedura-render)
    if(arg_LV2)
        target_compile_definitions(vedura_host_tests PRIVATE
            JUCE_PLUGINHOST_LV2=1
            VEDURA_LV2_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:VEDURA_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
        add_dependencies(vedura_host_tests VEDURA_LV2)
    endif()
endfunction()
