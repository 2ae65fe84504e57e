#include "ResettableKnob.h"

#include <utility>

void ResettableKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    resetPending = isEnabled();
}

void ResettableKnob::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);

    if (std::exchange (resetPending, false) && onDoubleClick != nullptr)
        onDoubleClick();
}
