#pragma once

#include <juce_core/juce_core.h>

// Parameter ID strings shared by the processor, the editor and the tests. They are stored in
// hosts' projects and automation lanes, so they never change.
namespace ParamIDs
{
inline const juce::String BAND1_GAIN { "band1_gain" };
inline const juce::String BAND2_GAIN { "band2_gain" };
inline const juce::String BAND3_GAIN { "band3_gain" };
inline const juce::String BAND4_GAIN { "band4_gain" };
inline const juce::String BAND5_GAIN { "band5_gain" };
inline const juce::String BAND6_GAIN { "band6_gain" };
inline const juce::String BAND7_GAIN { "band7_gain" };

inline const juce::String BAND1_FREQ { "band1_freq" };
inline const juce::String BAND2_FREQ { "band2_freq" };
inline const juce::String BAND3_FREQ { "band3_freq" };
inline const juce::String BAND4_FREQ { "band4_freq" };
inline const juce::String BAND5_FREQ { "band5_freq" };
inline const juce::String BAND6_FREQ { "band6_freq" };
inline const juce::String BAND7_FREQ { "band7_freq" };

inline const juce::String Q_GLOBAL { "q_global" };
inline const juce::String GAIN_GLOBAL { "gain_global" };
inline const juce::String FREQ_GLOBAL { "freq_global" };
inline const juce::String TONE { "tone" };

inline const juce::String HIGHCUT_ENABLED { "highcut_enabled" };
inline const juce::String HIGHCUT_FREQ { "highcut_freq" };
inline const juce::String HIGHCUT_Q { "highcut_q" };
inline const juce::String LOWCUT_ENABLED { "lowcut_enabled" };
inline const juce::String LOWCUT_FREQ { "lowcut_freq" };
inline const juce::String LOWCUT_Q { "lowcut_q" };

// Band b (1 to 7) by number, for code that walks the bands.
inline const juce::String& bandGain (int band)
{
    static const juce::String* const ids[] { &BAND1_GAIN, &BAND2_GAIN, &BAND3_GAIN, &BAND4_GAIN,
                                             &BAND5_GAIN, &BAND6_GAIN, &BAND7_GAIN };
    return *ids[band - 1];
}

inline const juce::String& bandFreq (int band)
{
    static const juce::String* const ids[] { &BAND1_FREQ, &BAND2_FREQ, &BAND3_FREQ, &BAND4_FREQ,
                                             &BAND5_FREQ, &BAND6_FREQ, &BAND7_FREQ };
    return *ids[band - 1];
}
} // namespace ParamIDs
