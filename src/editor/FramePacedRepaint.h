#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Holds a component's repaints back to the window's next frame while frames run. A knob follows
// its parameter at once, and a drag on the graph writes that parameter on every motion event:
// each of those repaints would otherwise reach the window between its frames and cost a pass
// over the window of its own. The component paints itself as usual; only when its repaints reach
// the window changes. Installed as the component's cached image, which JUCE asks before a repaint
// goes on to the parent.
class FramePacedRepaint : public juce::CachedComponentImage
{
public:
    explicit FramePacedRepaint (juce::Component& owner);

    // Held, repaints wait for the next frame; let go, they go through at once (those held too).
    void hold (bool shouldHold);
    // The repaints held since the last frame go through.
    void releaseFrame();
    bool hasHeldRepaint() const { return ! held.isEmpty(); }

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    juce::Component& owner;
    juce::RectangleList<int> held;
    bool holding = false;
    bool releasing = false;
};
