# The Windows build (cross-compiled with MinGW-w64, see cmake/MinGW-w64.cmake and
# scripts/setup-windows.sh). Included from cmake/Juce.cmake when WIN32.
set(VEDURA_JUCE_ROOT "${CMAKE_SOURCE_DIR}/deps/juce-mingw")

# Static archives only (MinGW's platform files also accept DLL import libraries):
# the programs need nothing but Windows' own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
if(NOT EXISTS "${VEDURA_JUCE_ROOT}/.complete")
    message(FATAL_ERROR "deps/juce-mingw is missing: run scripts/setup-windows.sh (or make windows) first.")
endif()

# Icon and version of every program and plug-in, from one resource script.
set(VEDURA_RC_FILE "${CMAKE_BINARY_DIR}/vedura-resources.rc")
set(VEDURA_ICO_FILE "${CMAKE_BINARY_DIR}/vedura.ico")
string(REPLACE "." "," VEDURA_RC_VERSION "${PROJECT_VERSION}.0")
configure_file("${CMAKE_CURRENT_LIST_DIR}/windows/resources.rc.in" "${VEDURA_RC_FILE}" @ONLY)

# JUCE's resource step asks juceaide for the .rc; Debian's JUCE has no juceaide,
# so a stand-in hands over the one above (and refuses every other request).
configure_file("${CMAKE_CURRENT_LIST_DIR}/windows/juceaide.sh.in" "${CMAKE_BINARY_DIR}/juceaide-windows.sh"
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_executable(juce::juceaide IMPORTED GLOBAL)
set_target_properties(juce::juceaide PROPERTIES
    IMPORTED_LOCATION "${CMAKE_BINARY_DIR}/juceaide-windows.sh"
    CROSSCOMPILING_EMULATOR "")

# The Windows libraries JUCE's modules use (MSVC finds them through #pragma comment).
set(VEDURA_WINDOWS_SYSTEM_LIBS
    d2d1 dwrite dxgi d3d11 dcomp dxguid vfw32 imm32 comctl32 dwmapi
    uuid wsock32 wininet version ole32 ws2_32 oleaut32 comdlg32 shlwapi rpcrt4 winmm
    ksuser setupapi)

# vedura_windows_resources (TARGET): icon and version resource for a program
# that is not one of JUCE's targets.
function(vedura_windows_resources target)
    target_sources(${target} PRIVATE "${VEDURA_RC_FILE}")
    set_source_files_properties("${VEDURA_RC_FILE}" PROPERTIES OBJECT_DEPENDS "${VEDURA_ICO_FILE}")
endfunction()

# The icon: the desktop icon tool's pictures (run under Wine) in one .ico.
function(vedura_windows_icon)
    set(pictures "")
    set(items "")
    foreach(size IN ITEMS 16 32 48 256)
        set(png "${CMAKE_BINARY_DIR}/icon/vedura-${size}.png")
        add_custom_command(OUTPUT "${png}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/icon"
            COMMAND vedura-icon "${CMAKE_SOURCE_DIR}/assets/ved_ura_fascia.png"
                    "${CMAKE_SOURCE_DIR}/assets/ved_ura_knob.png" ${size} "${png}"
            DEPENDS vedura-icon "${CMAKE_SOURCE_DIR}/assets/ved_ura_fascia.png" "${CMAKE_SOURCE_DIR}/assets/ved_ura_knob.png"
            VERBATIM)
        list(APPEND pictures "${png}")
        list(APPEND items "${size}:${png}")
    endforeach()
    add_custom_command(OUTPUT "${VEDURA_ICO_FILE}"
        COMMAND bash "${CMAKE_SOURCE_DIR}/cmake/windows/make-ico.sh" "${VEDURA_ICO_FILE}" ${items}
        DEPENDS ${pictures} "${CMAKE_SOURCE_DIR}/cmake/windows/make-ico.sh"
        COMMENT "Making the Windows icon"
        VERBATIM)
    add_custom_target(vedura_windows_icon DEPENDS "${VEDURA_ICO_FILE}")
endfunction()
vedura_windows_icon()
