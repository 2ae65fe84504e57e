#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// Makes a fresh, unprepared instance of the plug-in under test, as a host does for a new track.
using InstanceFactory = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;
