#include "ParameterText.h"

#include "FilterDesign.h"

namespace ParameterText
{
namespace
{
juce::String gainToText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String frequencyToText (float value, int)
{
    if (value < 1000.0f)
        return juce::String ((int) value) + " Hz";

    return juce::String (value / 1000.0f, 1) + " kHz";
}

juce::String kilohertzToText (float value, int)
{
    return juce::String (value / 1000.0f, 1) + " kHz";
}

juce::String hertzToText (float value, int)
{
    return juce::String ((int) value) + " Hz";
}

juce::String threeDecimalsToText (float value, int)
{
    return juce::String (value, 3);
}

juce::String twoDecimalsToText (float value, int)
{
    return juce::String (value, 2);
}

juce::String toneToText (float value, int)
{
    const auto tilt = (value - 0.5f) * 2.0f;

    if (tilt > 0.01f)
        return "Bright +" + juce::String ((int) (tilt * 100.0f)) + "%";

    if (tilt < -0.01f)
        return "Dark " + juce::String ((int) (tilt * 100.0f)) + "%";

    return "Neutral";
}

juce::String slopeToText (float code, int)
{
    return juce::String (FilterDesign::stagesForSlopeCode (code) * 12) + " dB/oct";
}

float numberFromText (const juce::String& text)
{
    return text.getFloatValue();
}

// "2.4 kHz", "2.4k", "2400 Hz" and "2400" all mean 2400 Hz.
float frequencyFromText (const juce::String& text)
{
    const auto number = text.getFloatValue();
    return text.containsIgnoreCase ("k") ? number * 1000.0f : number;
}

// A percentage is the tilt towards bright (+) or dark (-, or the word "Dark"); a plain number is
// the parameter's own 0 to 1 value. Shown percentages are truncated, so half a percent is added
// back to land inside the step the text came from.
float toneFromText (const juce::String& text)
{
    if (text.containsIgnoreCase ("neutral"))
        return 0.5f;

    const auto number = text.retainCharacters ("0123456789.-+").getFloatValue();

    if (! text.contains ("%"))
        return number;

    const auto darker = text.containsIgnoreCase ("dark") || number < 0.0f;
    const auto percent = std::abs (number) + 0.5f;
    return 0.5f + (darker ? -percent : percent) / 200.0f;
}

// "48 dB/oct" or "48": the nearest of the six slopes.
float slopeFromText (const juce::String& text)
{
    const auto stages = juce::roundToInt (text.getFloatValue() / 12.0f);
    return FilterDesign::slopeCodeForStages (juce::jlimit (1, FilterDesign::maxCutStages, stages));
}
} // namespace

const Format gain { gainToText, numberFromText };
const Format frequency { frequencyToText, frequencyFromText };
const Format kilohertz { kilohertzToText, frequencyFromText };
const Format hertz { hertzToText, frequencyFromText };
const Format threeDecimals { threeDecimalsToText, numberFromText };
const Format twoDecimals { twoDecimalsToText, numberFromText };
const Format tone { toneToText, toneFromText };
const Format slope { slopeToText, slopeFromText };
} // namespace ParameterText
