#pragma once

#include "HostReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

using InstanceFactory = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

// The plug-in's editor the way hosts treat it: opened and closed repeatedly, while audio is
// processed and parameters are automated, and on instances that have not been prepared.
void checkEditor (Report& report, const InstanceFactory& createInstance);
