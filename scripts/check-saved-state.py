#!/usr/bin/env python3
"""Checks the plug-in state the standalone app saved after scripts/e2e-standalone's actions."""
import re
import sys
import xml.etree.ElementTree as ElementTree

# JUCE's own base64: this alphabet, six bits per character, least significant bits first.
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_juce_base64(text):
    size, _, encoded = text.partition(".")
    bits = 0
    for position, character in enumerate(encoded):
        bits |= ALPHABET.index(character) << (6 * position)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def main(path):
    settings = ElementTree.parse(path).getroot()
    value = next(v.get("val") for v in settings.iter("VALUE") if v.get("name") == "filterState")
    block = decode_juce_base64(value)
    assert block[:4] == b"VC2!", "not a state block"
    length = int.from_bytes(block[4:8], "little")
    state = ElementTree.fromstring(block[8:8 + length].decode("utf-8"))
    parameters = {p.get("id"): float(p.get("value")) for p in state.iter("PARAM")}

    checks = [
        ("Telephone turned the low cut on at 500 Hz", parameters["lowcut_enabled"] == 1 and parameters["lowcut_freq"] == 500),
        ("Telephone turned the high cut on at 3 kHz", parameters["highcut_enabled"] == 1 and parameters["highcut_freq"] == 3000),
        ("dragging band 3 up raised its gain", parameters["band3_gain"] > 5),
        ("three clicks left band 1 a shelf", state.get("band1IsShelf") == "1"),
        ("the shelf has Q 5 and remembers the peak's 0.707",
         abs(float(state.get("bandQ1")) - 5.0) < 1e-3 and abs(float(state.get("band1RememberedQ")) - 0.707) < 1e-3),
        ("a slow drag kept band 4 under the pointer (44 px up: 8.04 dB)", abs(parameters["band4_gain"] - 8.04) < 0.25),
        ("double-clicking FREQ gave band 4 its own 960 Hz back", parameters["band4_freq"] == 960),
        ("undo took back the drag of band 6", parameters["band6_gain"] == 0),
        ("band 2's drag stayed in the B slot", parameters["band2_gain"] == 0),
    ]

    print("band 4: %.2f dB at %g Hz; band 6: %.2f dB; band 2: %.2f dB" % (
        parameters["band4_gain"], parameters["band4_freq"], parameters["band6_gain"], parameters["band2_gain"]))
    print("band 1: shelf %s, Q %s, remembered Q %s" % (state.get("band1IsShelf"), state.get("bandQ1"), state.get("band1RememberedQ")))
    for name, passed in checks:
        print(("PASS " if passed else "FAIL ") + name)

    return 0 if all(passed for _, passed in checks) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
