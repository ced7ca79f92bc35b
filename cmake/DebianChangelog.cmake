# Compresses the package's changelog as Debian wants it (gzip -9n), after
# checking that its latest entry is for the version being packaged.
#   cmake -DCHANGELOG=<changelog> -DPACKAGE=<name> -DVERSION=<version-release>
#         -DOUTPUT=<changelog.Debian.gz> -P DebianChangelog.cmake
foreach(var IN ITEMS CHANGELOG PACKAGE VERSION OUTPUT)
    if(NOT ${var})
        message(FATAL_ERROR "DebianChangelog: ${var} is not set")
    endif()
endforeach()

file(READ "${CHANGELOG}" text LIMIT 300)
string(REGEX MATCH "^[^\n]*" top "${text}")
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT top MATCHES "^${PACKAGE} \\(${version_pattern}\\) ")
    message(FATAL_ERROR "${CHANGELOG} starts with '${top}': add an entry for ${PACKAGE} ${VERSION} at its top")
endif()

execute_process(COMMAND gzip -9nc "${CHANGELOG}" OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE failed)
if(failed)
    file(REMOVE "${OUTPUT}.tmp")
    message(FATAL_ERROR "DebianChangelog: gzip failed")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
