#include "PluginProcessor.h"

// What every plug-in format calls to create the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VARNOXAudioProcessor();
}
