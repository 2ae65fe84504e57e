#pragma once

#include <juce_core/juce_core.h>

// How each parameter shows its value to the host, and how a value typed into a host's
// parameter field is read back. Every text a parameter shows reads back as a value that
// shows the same text, so a host that stores or edits values as text changes nothing.
namespace ParameterText
{
using ToText = juce::String (*) (float value, int maximumLength);
using FromText = float (*) (const juce::String& text);

struct Format
{
    ToText toText;
    FromText fromText;
};

// "-3.5 dB"
extern const Format gain;
// "960 Hz" below 1 kHz, "2.4 kHz" from there
extern const Format frequency;
// Always "16.0 kHz"
extern const Format kilohertz;
// Always "8000 Hz"
extern const Format hertz;
// "0.707"
extern const Format threeDecimals;
// "0.70"
extern const Format twoDecimals;
// "Dark -50%", "Neutral", "Bright +50%" for 0.25, 0.5 and 0.75
extern const Format tone;
// A cut's slope code, which no host sees, as the editor shows it: "24 dB/oct"
extern const Format slope;

// A value as a format shows it, for the editor's read-outs.
inline juce::String show (const Format& format, float value)
{
    return format.toText (value, 0);
}
} // namespace ParameterText
