#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One --set, as typed: its value is read once the parameter, and so its kind and range, is known.
struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

struct RenderOptions
{
    juce::File input;
    juce::File output;
    juce::String program;
    juce::File state;
    juce::File saveState;
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
    bool alwaysShowProgress = false;
    bool listParameters = false;
    bool help = false;

    bool rendersAudio() const { return input != juce::File(); }
};

constexpr int maximumBlockSize = 65536;

// Throws a usage RenderError for anything it cannot make sense of.
RenderOptions parseCommandLine (const juce::StringArray& args);

juce::String usageText (const juce::StringArray& programNames);
