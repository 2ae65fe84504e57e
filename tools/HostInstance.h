#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// Makes a fresh, unprepared instance of the plug-in under test, as a host does for a new track.
using InstanceFactory = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

// The ID a host stores for a hosted parameter (empty for one without).
juce::String idOf (const juce::AudioProcessorParameter& parameter);

juce::AudioProcessorParameter* findById (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                         const juce::String& id);

// The plug-in's own parameters, without the bypass that JUCE's VST3 wrapper adds when a plug-in
// declares none and without the wrapper's program selector.
juce::Array<juce::AudioProcessorParameter*> pluginParameters (const juce::AudioPluginInstance& instance);
