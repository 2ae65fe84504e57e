#pragma once

#include "HostInstance.h"
#include "LoadedCode.h"
#include "HostReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What hosts and validators put a plug-in through beyond the basics.

// Every sample rate and block size with hostile signals, in stereo (and mono when allowed).
void checkProcessing (Report& report, juce::AudioPluginInstance& instance, bool monoAllowed);

// Automation from the audio thread and a second one at once, the message thread saving meanwhile.
void checkAutomation (Report& report, juce::AudioPluginInstance& instance);

// What the audio thread did inside the plug-in's processBlock in the checks above, and what the
// format wrapper around it did, by call site (named from the plug-in's functions).
void checkAudioThread (Report& report, const std::vector<CodeRange>& pluginFunctions);

// A randomised state restored into a fresh instance, and every program's state, saved again.
void checkState (Report& report, juce::AudioPluginInstance& instance, const InstanceFactory& createInstance);
