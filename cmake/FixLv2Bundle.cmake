# Corrects the Turtle files that JUCE 8.0.6 writes into the LV2 bundle.
#   cmake -DBUNDLE=<path to VED-URA.lv2> -P FixLv2Bundle.cmake
#
# - The side-chain audio ports are declared optional, but the framework's LV2
#   wrapper reads every audio port it has: a host that leaves them unconnected
#   would make the plug-in read through a null pointer. Every audio port is
#   therefore declared required (hosts connect silence where they have none).
# - Statements the LV2 schema rejects (lv2_validate): the plug-in is also
#   a doap:Project, parameters carry no port properties, ui:noUserResize is a
#   feature and opts:interface extension data, the preset's Program property is
#   declared, and the maintainer's address is a mailto: URI.
# Safe to run twice; fails if the generated text is not what it expects.
if(NOT BUNDLE OR NOT EXISTS "${BUNDLE}/dsp.ttl")
    message(FATAL_ERROR "FixLv2Bundle: no LV2 bundle at '${BUNDLE}'")
endif()

# replace_once (text from to what): `from` must occur (or `to` already stand).
function(replace_checked var from to what)
    string(FIND "${${var}}" "${from}" at)
    if(at EQUAL -1)
        string(FIND "${${var}}" "${to}" done)
        if(done EQUAL -1)
            message(FATAL_ERROR "FixLv2Bundle: ${what} not found in the generated metadata")
        endif()
        return()
    endif()
    string(REPLACE "${from}" "${to}" result "${${var}}")
    set(${var} "${result}" PARENT_SCOPE)
endfunction()

file(READ "${BUNDLE}/dsp.ttl" dsp)
replace_checked(dsp "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , doap:Project ;\n" "the plug-in's type")
replace_checked(dsp "foaf:mbox <support@" "foaf:mbox <mailto:support@" "the maintainer's address")
string(REGEX REPLACE "\n\tlv2:portProperty lv2:enumeration( , lv2:toggled)? ;" "" dsp "${dsp}")
string(REPLACE "\n\t\tlv2:portProperty lv2:connectionOptional ;" "" dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
replace_checked(ui "\t\topts:interface ,\n\t\tui:noUserResize ,\n" "\t\topts:interface ,\n" "the UI's extension data")
replace_checked(ui "\t\tui:resize ,\n\t\topts:interface ,\n\t\topts:options ;"
                   "\t\tui:resize ,\n\t\tui:noUserResize ,\n\t\topts:options ;" "the UI's optional features")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(FIND "${manifest}" "<urn:vedura:ved-ura:Program>\n\ta rdf:Property" declared)
if(declared EQUAL -1)
    string(APPEND manifest
        "\n@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n"
        "<urn:vedura:ved-ura:Program>\n\ta rdf:Property ;\n\trdfs:label \"Program\" .\n")
    file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
endif()
