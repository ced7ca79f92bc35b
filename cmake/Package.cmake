# The Debian package: `make package` builds the products and the files below,
# then runs CPack's DEB generator. Everything the package holds is installed
# by install() rules of the component "debian" only, under the prefix /usr;
# `make install` (scripts/install.sh) into the user's home does not use them.
if(NOT TARGET VEDURA_VST3 OR NOT TARGET VEDURA_LV2 OR NOT TARGET VEDURA_Standalone
   OR NOT TARGET vedura-render OR NOT TARGET vedura-icon)
    return()
endif()

find_program(VEDURA_HELP2MAN help2man)
find_program(VEDURA_GZIP gzip)
if(NOT VEDURA_HELP2MAN OR NOT VEDURA_GZIP)
    message(STATUS "help2man or gzip is missing: no Debian package (run scripts/setup.sh)")
    return()
endif()

set(VEDURA_PACKAGE_NAME vedura)
set(VEDURA_PACKAGE_RELEASE 1)
set(VEDURA_PACKAGE_VERSION "${PROJECT_VERSION}-${VEDURA_PACKAGE_RELEASE}")
set(VEDURA_PACKAGE_MAINTAINER "VED-URA Audio <support@vedura.invalid>")
set(VEDURA_JUCE_VERSION 8.0.6)
set(packaging "${CMAKE_SOURCE_DIR}/packaging")
set(staged "${CMAKE_BINARY_DIR}/package-files")

# Files made at build time from the sources: icons from the panel artwork,
# manual pages (vedura-render's from its --help), changelog and copyright.
set(icon_sizes 48 128 256)
set(made_files "")
foreach(size IN LISTS icon_sizes)
    set(icon "${staged}/icons/${size}x${size}/vedura.png")
    add_custom_command(OUTPUT "${icon}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${staged}/icons/${size}x${size}"
        COMMAND vedura-icon "${CMAKE_SOURCE_DIR}/assets/ved_ura_fascia.png"
                "${CMAKE_SOURCE_DIR}/assets/ved_ura_knob.png" ${size} "${icon}"
        DEPENDS vedura-icon "${CMAKE_SOURCE_DIR}/assets/ved_ura_fascia.png" "${CMAKE_SOURCE_DIR}/assets/ved_ura_knob.png"
        COMMENT "Making the ${size} x ${size} icon"
        VERBATIM)
    list(APPEND made_files "${icon}")
endforeach()

add_custom_command(OUTPUT "${staged}/vedura-render.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${staged}"
    COMMAND "${VEDURA_HELP2MAN}" --no-info --section=1 --version-string=${PROJECT_VERSION}
            "--name=render audio files through the VED-URA bus compressor"
            "--include=${packaging}/vedura-render.h2m"
            --output=${staged}/vedura-render.1 $<TARGET_FILE:vedura-render>
    COMMAND "${VEDURA_GZIP}" -9nf "${staged}/vedura-render.1"
    DEPENDS vedura-render "${packaging}/vedura-render.h2m"
    COMMENT "Making the manual page of vedura-render from its --help"
    VERBATIM)

configure_file("${packaging}/VED-URA.1.in" "${staged}/VED-URA.1" @ONLY)
add_custom_command(OUTPUT "${staged}/VED-URA.1.gz"
    COMMAND "${VEDURA_GZIP}" -9nc "${staged}/VED-URA.1" > "${staged}/VED-URA.1.gz"
    DEPENDS "${staged}/VED-URA.1"
    VERBATIM)

# The changelog's latest entry must name the version packaged.
add_custom_command(OUTPUT "${staged}/changelog.Debian.gz"
    COMMAND "${CMAKE_COMMAND}" "-DCHANGELOG=${packaging}/changelog" "-DPACKAGE=${VEDURA_PACKAGE_NAME}"
            "-DVERSION=${VEDURA_PACKAGE_VERSION}" "-DOUTPUT=${staged}/changelog.Debian.gz"
            -P "${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake"
    DEPENDS "${packaging}/changelog" "${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake"
    VERBATIM)

add_custom_command(OUTPUT "${staged}/copyright"
    COMMAND "${CMAKE_COMMAND}" "-DTEMPLATE=${packaging}/copyright.in" "-DLICENSE_FILE=${CMAKE_SOURCE_DIR}/LICENSE"
            "-DVEDURA_JUCE_VERSION=${VEDURA_JUCE_VERSION}" "-DOUTPUT=${staged}/copyright"
            -P "${CMAKE_SOURCE_DIR}/cmake/DebianCopyright.cmake"
    DEPENDS "${packaging}/copyright.in" "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/cmake/DebianCopyright.cmake"
    VERBATIM)

list(APPEND made_files "${staged}/vedura-render.1.gz" "${staged}/VED-URA.1.gz"
     "${staged}/changelog.Debian.gz" "${staged}/copyright")
# Not part of `all`: only `make package` needs these (and help2man runs the tool).
add_custom_target(vedura_package_files DEPENDS ${made_files})
add_dependencies(vedura_package_files VEDURA_VST3 VEDURA_LV2 VEDURA_Standalone vedura-render)

# --- What the package installs (component "debian", prefix /usr) -------------
set(component COMPONENT debian EXCLUDE_FROM_ALL)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:VEDURA_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/vst3 ${component})
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:VEDURA_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/lv2 ${component})
install(PROGRAMS "$<TARGET_FILE:VEDURA_Standalone>" "$<TARGET_FILE:vedura-render>"
        DESTINATION bin ${component})
install(FILES "${packaging}/vedura.desktop" DESTINATION share/applications ${component})
foreach(size IN LISTS icon_sizes)
    install(FILES "${staged}/icons/${size}x${size}/vedura.png"
            DESTINATION share/icons/hicolor/${size}x${size}/apps ${component})
endforeach()
install(FILES "${staged}/vedura-render.1.gz" "${staged}/VED-URA.1.gz"
        DESTINATION share/man/man1 ${component})
install(FILES "${staged}/copyright" "${staged}/changelog.Debian.gz"
        DESTINATION share/doc/${VEDURA_PACKAGE_NAME} ${component})
install(FILES "${packaging}/lintian-overrides" RENAME ${VEDURA_PACKAGE_NAME}
        DESTINATION share/lintian/overrides ${component})

# Strip as Debian's dh_strip does: programs lose their symbols, the plug-ins'
# shared objects everything not needed to load them; no .comment or .note.
# (CPACK_STRIP_FILES would reach only install(TARGETS) and keep those sections.)
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    foreach(file IN ITEMS bin/VED-URA bin/vedura-render)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                        \"\${root}/\${file}\" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"strip failed on \${file}\")
        endif()
    endforeach()
    file(GLOB_RECURSE objects \"\${root}/lib/vst3/*.so\" \"\${root}/lib/lv2/*.so\")
    foreach(file IN LISTS objects)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
                        \"\${file}\" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"strip failed on \${file}\")
        endif()
    endforeach()
    " ${component})

# --- CPack --------------------------------------------------------------------
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE VEDURA_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT VEDURA_DEB_ARCH)
    set(VEDURA_DEB_ARCH amd64)
endif()
set(VEDURA_PACKAGE_FILE "${CMAKE_BINARY_DIR}/deb/${VEDURA_PACKAGE_NAME}_${VEDURA_PACKAGE_VERSION}_${VEDURA_DEB_ARCH}.deb")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VEDURA_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "VED-URA Audio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VEDURA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo bus compressor plug-in (VST3, LV2) and application")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"VED-URA is a stereo bus compressor for mixing and mastering: a double
precision circuit model of an analogue VCA bus compressor with a magnetic
signal path, run at 2x, 4x or 32x oversampling with a constant latency of
248 samples, with a parallel blend, a side-chain input and a side-chain
high-pass filter.

This package holds the VST3 and LV2 plug-ins, the standalone application
VED-URA (JACK or ALSA) and vedura-render, which renders audio files offline
through the same processor.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEDURA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VEDURA_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VEDURA_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/deb")
# Only the "debian" component, installed from this build tree.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};VEDURA;debian;/")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# The package test and the Makefile find the package here.
file(WRITE "${CMAKE_BINARY_DIR}/package-file.txt" "${VEDURA_PACKAGE_FILE}\n")
