# Completes the LV2 description JUCE writes into the bundle, and rewrites the parts of it that the
# LV2 schemas reject (scripts/check-lv2-metadata validates the result). Run after JUCE
# has written the bundle's .ttl files; each file is left alone once it has been completed.
# Usage: cmake -Dbundle=<bundle dir> -Duri=<plug-in URI> -Demail=<address> -Dhomepage=<url> -P lv2-metadata.cmake

# The plug-in's parameters, by their symbols in JUCE's description.
set(frequency_parameters "band[1-7]_freq|freq_global|highcut_freq|lowcut_freq")
set(gain_parameters "band[1-7]_gain|gain_global")

# Replaces text that must be there: a change in what JUCE writes fails the build instead of
# leaving the description quietly incomplete.
function(replace_required variable pattern replacement expected_count what)
    # Counted through a marker, as the matches themselves may hold semicolons, which split lists.
    string(REGEX REPLACE "${pattern}" "<lv2-metadata-match>" marked "${${variable}}")
    string(REGEX MATCHALL "<lv2-metadata-match>" matches "${marked}")
    list(LENGTH matches count)

    if(NOT count EQUAL expected_count)
        message(FATAL_ERROR "lv2-metadata: found ${count} of ${expected_count} ${what} in JUCE's LV2 description")
    endif()

    string(REGEX REPLACE "${pattern}" "${replacement}" result "${${variable}}")
    set(${variable} "${result}" PARENT_SCOPE)
endfunction()

file(READ "${bundle}/dsp.ttl" dsp)

if(NOT dsp MATCHES "doap:license")
    # The maintainer's address as a mailto: URI (JUCE writes a bare address, which readers take
    # for a file in the bundle), and the licence and home page.
    replace_required(dsp "foaf:mbox <${email}>" "foaf:mbox <mailto:${email}>" 1 "maintainer addresses")
    replace_required(dsp "(\tdoap:description \"[^\"]*\" ;\n)"
                     "\\1\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n\tdoap:homepage <${homepage}> ;\n"
                     1 "plug-in descriptions")

    # An equaliser's class lets hosts file it under EQ; the doap properties JUCE gives the plug-in
    # (maintainer, release, home page) belong to a doap:Project.
    replace_required(dsp "\ta lv2:Plugin ;\n" "\ta lv2:ParaEQPlugin , doap:Project ;\n" 1 "plug-in classes")

    # Generic UIs print a value with its unit, as "2.4 kHz" and "-3.0 dB", only when told the unit.
    replace_required(dsp "(plug:(${frequency_parameters})\n\ta lv2:Parameter ;\n)" "\\1\tunits:unit units:hz ;\n"
                     10 "frequency parameters")
    replace_required(dsp "(plug:(${gain_parameters})\n\ta lv2:Parameter ;\n)" "\\1\tunits:unit units:db ;\n"
                     8 "gain parameters")

    # lv2:portProperty belongs to ports only, and the LV2 schemas offer nothing in its place for a
    # parameter; the switches keep their Off and On scale points.
    replace_required(dsp "\t ;\n\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n" " ;\n" 2 "switch properties")

    file(WRITE "${bundle}/dsp.ttl" "${dsp}")
endif()

file(READ "${bundle}/manifest.ttl" manifest)

# The factory programs store JUCE's program property, which nothing defines.
if(NOT manifest MATCHES "rdfs:label \"Program\"")
    string(APPEND manifest
           "<${uri}:Program>\n"
           "\ta rdf:Property ;\n"
           "\trdfs:label \"Program\" ;\n"
           "\trdfs:comment \"The index of the factory program a preset selects.\" ;\n"
           "\trdfs:range xsd:int .\n")
    replace_required(manifest "(@prefix rdfs: )" "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\\1" 1 "rdfs prefixes")
    file(WRITE "${bundle}/manifest.ttl" "${manifest}")
endif()

if(EXISTS "${bundle}/ui.ttl")
    file(READ "${bundle}/ui.ttl" ui)

    # ui:noUserResize is a feature, not extension data, and opts:interface the other way round.
    if(ui MATCHES "\t\tui:noUserResize ,\n\t\tui:resize ;")
        replace_required(ui "\t\tui:noUserResize ,\n\t\tui:resize ;" "\t\tui:resize ;" 1 "UI extension data")
        replace_required(ui "\t\topts:interface ,\n\t\topts:options ;" "\t\topts:options ;" 1 "UI optional features")
        file(WRITE "${bundle}/ui.ttl" "${ui}")
    endif()
endif()
