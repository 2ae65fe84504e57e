# Completes the LV2 description JUCE writes: the maintainer's address as a mailto: URI (JUCE
# writes a bare address, which readers take for a file in the bundle), plus the licence and the
# home page. Run after JUCE's helper has written the bundle's dsp.ttl.
# Usage: cmake -Dttl=<bundle>/dsp.ttl -Demail=<address> -Dhomepage=<url> -P lv2-metadata.cmake
file(READ "${ttl}" text)

if(NOT text MATCHES "doap:license")
    string(REPLACE "foaf:mbox <${email}>" "foaf:mbox <mailto:${email}>" text "${text}")
    string(REGEX REPLACE "(\tdoap:description \"[^\"]*\" ;\n)"
           "\\1\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n\tdoap:homepage <${homepage}> ;\n"
           text "${text}")
    file(WRITE "${ttl}" "${text}")
endif()
