#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A knob whose double-click is handed to the editor once the click's drag gesture has ended,
// instead of JUCE writing the parameter's default inside that gesture: for the knobs that act on
// the selected element that default is the global's and means nothing to the element.
class ResettableKnob : public juce::Slider
{
public:
    std::function<void()> onDoubleClick;

    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    bool resetPending = false;
};
