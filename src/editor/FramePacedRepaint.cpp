/*
 * Gathers invalidated areas while holding and hands their bounding box to the owner's repaint on
 * release.
 */
#include "FramePacedRepaint.h"

FramePacedRepaint::FramePacedRepaint (juce::Component& ownerToPace) : owner (ownerToPace) {}

void FramePacedRepaint::hold (bool shouldHold)
{
    if (! shouldHold)
        releaseFrame();

    holding = shouldHold;
}

void FramePacedRepaint::releaseFrame()
{
    if (held.isEmpty())
        return;

    // Held areas such as (0,0,10,10) and (50,50,10,10) become one repaint of (0,0,60,60).
    const auto area = held.getBounds();
    held.clear();
    // Marks the repaint so that invalidate lets it through instead of holding it again.
    const juce::ScopedValueSetter<bool> passing (releasing, true);
    owner.repaint (area);
}

void FramePacedRepaint::paint (juce::Graphics& g)
{
    owner.paintEntireComponent (g, false);
}

bool FramePacedRepaint::invalidateAll()
{
    return invalidate (owner.getLocalBounds());
}

bool FramePacedRepaint::invalidate (const juce::Rectangle<int>& area)
{
    // Returning true lets JUCE pass the repaint on to the parent; false stops it here.
    if (! holding || releasing)
        return true;

    held.add (area);
    return false;
}
