/*
 * Looks hosted parameters up by the ID a host stores, and trims an instance's parameter list down
 * to the plug-in's own. The trimmed list drops the bypass and the VST3 wrapper's program
 * parameter, so checks that randomise or iterate parameters leave those two alone.
 */
#include "HostInstance.h"

namespace
{
// JUCE's VST3 wrapper turns the programs into a parameter of its own, with this ID ('prst').
const juce::String vst3ProgramParameterId { "1886548852" };
} // namespace

juce::String idOf (const juce::AudioProcessorParameter& parameter)
{
    // A parameter not derived from HostedAudioProcessorParameter gets an empty ID, so findById
    // with an empty ID returns the first such parameter.
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    return hosted != nullptr ? hosted->getParameterID() : juce::String();
}

juce::AudioProcessorParameter* findById (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                         const juce::String& id)
{
    for (auto* parameter : parameters)
        if (idOf (*parameter) == id)
            return parameter;

    return nullptr;
}

juce::Array<juce::AudioProcessorParameter*> pluginParameters (const juce::AudioPluginInstance& instance)
{
    auto parameters = instance.getParameters();
    parameters.removeFirstMatchingValue (instance.getBypassParameter());
    parameters.removeFirstMatchingValue (findById (parameters, vst3ProgramParameterId));
    return parameters;
}
