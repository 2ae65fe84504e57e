#pragma once

#include "Effects.h"
#include "Palette.h"

// The pieces that more than one picture shares. Light always falls from the top left.
namespace palette
{
// The colours the editor itself paints with come from its own palette.
inline const juce::Colour& windowFill = Palette::windowFill;
inline const juce::Colour& darkDetail = Palette::darkDetail;
const juce::Colour knobBody { 0xFF5E5A56 };
const juce::Colour pointer { 0xFFE9E5DF };
const juce::Colour shadow { 0xFF1E1712 };
const juce::Colour warmLight { 0xFFFFF6EC };
} // namespace palette

// A glossy ball with its contact shadow, which falls shadowLength down and half that to the right.
void drawSphere (Canvas& canvas, juce::Point<float> centre, float radius, juce::Colour body, float shadowLength);

// Dark print with a faint highlight under its lower edge, as if pressed into the surface.
void printShape (Canvas& canvas, const juce::Path& outline, juce::Colour ink = palette::darkDetail);

// The rounded drop-down key with its chevron and shadow, placed in the preset key area.
void drawPresetKey (Canvas& canvas);

// The maker's emblem: a lens cut by a wave, raised out of the panel.
void drawEmblem (Canvas& canvas, juce::Point<float> centre);
