#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's few colours, shared by its components.
namespace Palette
{
const juce::Colour windowFill { 0xFFF0EBE5 };
const juce::Colour darkDetail { 0xFF696865 };
const juce::Colour readoutBackground { 0xE6696865 };
const juce::Colour readoutText { 0xFFFFFFFF };
const juce::Colour selectionRing = windowFill;
const juce::Colour selectionHalo = windowFill.withAlpha (0.3f);
} // namespace Palette
