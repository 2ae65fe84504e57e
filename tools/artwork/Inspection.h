#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The pictures as the editor loads them from resources/.
struct Artwork
{
    std::array<juce::Image, 4> backgrounds;
    juce::Image glow, pointer, presetList, presetButton;
    std::array<juce::Image, 9> handles;
};

Artwork loadArtwork (const juce::File& folder);

// The window as the editor, its knobs, graph, glow and preset menu would draw it.
juce::Image composePreview (const Artwork& artwork, bool menuOpen);

// The small pictures enlarged side by side, on the colours they are drawn over.
juce::Image composeSheet (const Artwork& artwork);

// Measures the pictures against the editor's layout; prints each result and returns the failures.
int checkArtwork (const Artwork& artwork, const juce::File& folder);
