# Writes the package's machine-readable copyright file: the template's
# paragraphs followed by the project's licence as the text of its last
# "License:" paragraph (every line indented, empty lines as " .").
#   cmake -DTEMPLATE=<copyright.in> -DLICENSE_FILE=<LICENSE> -DVEDURA_JUCE_VERSION=<v>
#         -DOUTPUT=<copyright> -P DebianCopyright.cmake
foreach(var IN ITEMS TEMPLATE LICENSE_FILE VEDURA_JUCE_VERSION OUTPUT)
    if(NOT ${var})
        message(FATAL_ERROR "DebianCopyright: ${var} is not set")
    endif()
endforeach()

file(READ "${TEMPLATE}" header)
string(CONFIGURE "${header}" header @ONLY)
file(READ "${LICENSE_FILE}" licence)
string(STRIP "${licence}" licence)
string(REPLACE "\r" "" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
# A line with nothing but blanks ends a paragraph; the format writes it " .".
# Each pass replaces every other one of adjacent empty lines, so repeat.
set(previous "")
while(NOT previous STREQUAL licence)
    set(previous "${licence}")
    string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" licence "${licence}")
endwhile()
string(REGEX REPLACE "[ \t]+\n" "\n" licence "${licence}")
file(WRITE "${OUTPUT}.tmp" "${header}${licence}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
