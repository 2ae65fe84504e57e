#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A component beneath the glow that draws within part of its bounds only says where (in its own
// coordinates, empty when it draws nothing), and the glow composes the window's picture over the
// rest: the preset menu draws only its list, and nothing when closed, its key being in the
// window's picture.
class PartlyDrawn
{
public:
    virtual ~PartlyDrawn() = default;
    virtual juce::Rectangle<int> drawnArea() const = 0;
};
