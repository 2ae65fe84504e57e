#pragma once

#include "HostReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What hosts and validators put a plug-in through beyond the basics: every sample rate and
// block size with hostile signals, automation from two threads at once, and state round trips.
void checkUnderStress (Report& report, juce::AudioPluginInstance& instance, bool monoAllowed);
