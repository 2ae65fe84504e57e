#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VARNOXAudioProcessor;

// The response graph over the screen printed in the background.
class EQGraphComponent : public juce::Component
{
public:
    explicit EQGraphComponent (VARNOXAudioProcessor& processor);
    ~EQGraphComponent() override;

    bool wideRange = false;

private:
    VARNOXAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQGraphComponent)
};
