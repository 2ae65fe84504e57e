#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VARNOXAudioProcessor;

// The drop-down list of factory programs behind the key at the top right.
class PresetMenuComponent : public juce::Component
{
public:
    explicit PresetMenuComponent (VARNOXAudioProcessor& processor);
    ~PresetMenuComponent() override;

    juce::Rectangle<int> buttonBounds;
    juce::Rectangle<int> menuBounds;
    bool showButtonImage = true;

private:
    VARNOXAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuComponent)
};
