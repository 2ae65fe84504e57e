/*
 * Pins down the parameter list as a host sees it: twenty-four ranged parameters with fixed IDs,
 * names and order, and their default values. It also checks the text each parameter shows for a
 * value and the value it reads from typed text. The last test sweeps every parameter across 1001
 * normalised steps and requires text → value → text to reproduce the same text.
 */
#include "ParamIDs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

TEST (Parameters, AreTheTwentyFourInTheirFixedOrder)
{
    VARNOXAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const std::pair<const char*, const char*> expected[] {
        { "band1_gain", "Band 1 Gain" }, { "band2_gain", "Band 2 Gain" }, { "band3_gain", "Band 3 Gain" },
        { "band4_gain", "Band 4 Gain" }, { "band5_gain", "Band 5 Gain" }, { "band6_gain", "Band 6 Gain" },
        { "band7_gain", "Band 7 Gain" }, { "band1_freq", "Band 1 Frequency" }, { "band2_freq", "Band 2 Frequency" },
        { "band3_freq", "Band 3 Frequency" }, { "band4_freq", "Band 4 Frequency" }, { "band5_freq", "Band 5 Frequency" },
        { "band6_freq", "Band 6 Frequency" }, { "band7_freq", "Band 7 Frequency" }, { "q_global", "Q" },
        { "gain_global", "dB" }, { "freq_global", "hz" }, { "tone", "Tone" }, { "highcut_enabled", "High Cut Enabled" },
        { "highcut_freq", "High Cut Frequency" }, { "highcut_q", "High Cut Q" }, { "lowcut_enabled", "Low Cut Enabled" },
        { "lowcut_freq", "Low Cut Frequency" }, { "lowcut_q", "Low Cut Q" },
    };

    // An assertion rather than an expectation, so the loop never indexes past either list.
    ASSERT_EQ (parameters.size(), 24);

    for (int i = 0; i < 24; ++i)
    {
        // The cast yields null for any parameter that is not a `RangedAudioParameter`. The
        // assertion stops that case before it is dereferenced.
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected[i].first) << i;
        // A maximum length of 100 keeps names from being shortened before comparison.
        EXPECT_EQ (parameter->getName (100), expected[i].second) << i;
        EXPECT_TRUE (parameter->isAutomatable());
        // The label stays empty because units are carried inside the value text, as the text tests
        // below show.
        EXPECT_EQ (parameter->getLabel(), "");
    }
}

TEST (Parameters, StartAtTheirDefaults)
{
    VARNOXAudioProcessor processor;
    const std::pair<juce::String, float> defaults[] {
        { ParamIDs::BAND1_FREQ, 60.0f }, { ParamIDs::BAND2_FREQ, 151.0f }, { ParamIDs::BAND3_FREQ, 381.0f },
        { ParamIDs::BAND4_FREQ, 960.0f }, { ParamIDs::BAND5_FREQ, 2420.0f }, { ParamIDs::BAND6_FREQ, 6090.0f },
        { ParamIDs::BAND7_FREQ, 6090.0f }, { ParamIDs::Q_GLOBAL, 0.707f }, { ParamIDs::FREQ_GLOBAL, 1000.0f },
        { ParamIDs::TONE, 0.5f }, { ParamIDs::HIGHCUT_FREQ, 16000.0f }, { ParamIDs::LOWCUT_FREQ, 25.0f },
        { ParamIDs::BAND3_GAIN, 0.0f },
        { ParamIDs::LOWCUT_ENABLED, 0.0f },
    };

    // Values are compared in each parameter's own units, for example 16000 for the high cut, not
    // as normalised 0–1 values.
    for (const auto& [id, value] : defaults)
        EXPECT_FLOAT_EQ (test::rawValue (processor, id), value) << id;
}

TEST (Parameters, ShowTheirValuesInTheirOwnUnits)
{
    VARNOXAudioProcessor processor;
    struct Case { juce::String id; float value; juce::String text; };
    // Each parameter has a fixed unit: gains in dB with one decimal, and band and global
    // frequencies in whole Hz below 1000 and kHz from 1000. The high cut always uses kHz, so 120
    // shows as 0.1 kHz, and the low cut always uses Hz. Tone maps 0.5 to Neutral and each side to
    // ±100%, so 0.75 is Bright +50%.
    const Case cases[] {
        { ParamIDs::BAND1_GAIN, 0.0f, "0.0 dB" },        { ParamIDs::GAIN_GLOBAL, -3.5f, "-3.5 dB" },
        { ParamIDs::BAND7_GAIN, 30.0f, "30.0 dB" },      { ParamIDs::BAND4_FREQ, 960.0f, "960 Hz" },
        { ParamIDs::BAND5_FREQ, 2420.0f, "2.4 kHz" },    { ParamIDs::FREQ_GLOBAL, 999.0f, "999 Hz" },
        { ParamIDs::FREQ_GLOBAL, 1000.0f, "1.0 kHz" },   { ParamIDs::BAND6_FREQ, 20000.0f, "20.0 kHz" },
        { ParamIDs::HIGHCUT_FREQ, 120.0f, "0.1 kHz" },   { ParamIDs::HIGHCUT_FREQ, 16000.0f, "16.0 kHz" },
        { ParamIDs::LOWCUT_FREQ, 8000.0f, "8000 Hz" },   { ParamIDs::LOWCUT_FREQ, 25.0f, "25 Hz" },
        { ParamIDs::Q_GLOBAL, 0.707f, "0.707" },         { ParamIDs::Q_GLOBAL, 20.0f, "20.000" },
        { ParamIDs::LOWCUT_Q, 0.5f, "0.50" },          { ParamIDs::HIGHCUT_Q, 2.0f, "2.00" },
        { ParamIDs::TONE, 0.5f, "Neutral" },             { ParamIDs::TONE, 0.75f, "Bright +50%" },
        { ParamIDs::TONE, 0.25f, "Dark -50%" },          { ParamIDs::TONE, 0.0f, "Dark -100%" },
        { ParamIDs::TONE, 1.0f, "Bright +100%" },
    };

    for (const auto& c : cases)
    {
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        // `getText` takes a normalised value, hence the conversion from the real value first.
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 100), c.text) << c.id << " at " << c.value;
    }
}

TEST (Parameters, ReadTypedTextsInTheirOwnUnits)
{
    VARNOXAudioProcessor processor;
    struct Case { juce::String id; juce::String text; float value; };
    // Parsing also accepts bare numbers, a plain `k` suffix, lowercase tone words without a sign,
    // and for tone a bare number read as the tone value itself, so `0.6` gives 0.6.
    const Case cases[] {
        { ParamIDs::BAND3_GAIN, "-4.5 dB", -4.5f },      { ParamIDs::GAIN_GLOBAL, "12", 12.0f },
        { ParamIDs::BAND5_FREQ, "2.4 kHz", 2400.0f },    { ParamIDs::BAND5_FREQ, "2.4k", 2400.0f },
        { ParamIDs::BAND5_FREQ, "2400", 2400.0f },       { ParamIDs::FREQ_GLOBAL, "960 Hz", 960.0f },
        { ParamIDs::HIGHCUT_FREQ, "16.0 kHz", 16000.0f }, { ParamIDs::HIGHCUT_FREQ, "5000 Hz", 5000.0f },
        { ParamIDs::LOWCUT_FREQ, "500 Hz", 500.0f },     { ParamIDs::LOWCUT_FREQ, "1.2 kHz", 1200.0f },
        { ParamIDs::Q_GLOBAL, "0.707", 0.707f },         { ParamIDs::LOWCUT_Q, "1.50", 1.5f },
        { ParamIDs::TONE, "Neutral", 0.5f },             { ParamIDs::TONE, "Bright +50%", 0.75f },
        { ParamIDs::TONE, "Dark -50%", 0.25f },          { ParamIDs::TONE, "dark 50%", 0.25f },
        { ParamIDs::TONE, "Bright +100%", 1.0f },        { ParamIDs::TONE, "0.6", 0.6f },
    };

    for (const auto& c : cases)
    {
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        const auto value = parameter->convertFrom0to1 (parameter->getValueForText (c.text));
        // The 0.003 tolerance allows for rounding through the normalised range.
        EXPECT_NEAR (value, c.value, 0.003f) << c.id << " from '" << c.text << "'";
    }
}

// Hosts that store or edit values as text must get back a value that shows the same text.
TEST (Parameters, TextsReadBackAsTheSameText)
{
    VARNOXAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        // Steps 0 to 1000 inclusive cover both ends of the range.
        for (int step = 0; step <= 1000; ++step)
        {
            const auto text = parameter->getText ((float) step / 1000.0f, 100);
            EXPECT_EQ (parameter->getText (parameter->getValueForText (text), 100), text)
                << parameter->getName (100) << " at step " << step;
        }
    }
}
