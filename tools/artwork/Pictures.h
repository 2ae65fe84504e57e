/*
 * Declares the functions that draw the editor's artwork images and the tables naming each image
 * that varies. Backgrounds start from a shared base from drawBackgroundBase, and drawBackground
 * then takes that base and one backgroundVariants entry. Handles come from handleStyles: each
 * entry pairs a file name with a packed colour for drawHandle. The Typefaces bundle goes to each
 * drawing function that prints text.
 */
#pragma once

#include "EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

struct Typefaces
{
    juce::Typeface::Ptr label; // knob captions
    juce::Typeface::Ptr scale; // printed scales, preset names, small print
    juce::Typeface::Ptr name;  // the product name
};

// The four backgrounds differ only in the third knob's caption and the decibel scale's ends, which
// print the graph's two display ranges.
struct BackgroundVariant
{
    const char* fileName;
    const char* thirdKnobCaption;
    // The number printed at the decibel scale's ends, taken from EditorLayout's two display ranges
    // so the artwork matches the graph.
    int rangeDb;
};

// The casts give the table whole decibels, so the scale prints integers; any fractional part of
// EditorLayout's values is dropped.
constexpr int narrowRangeDb = (int) EditorLayout::narrowRangeDb;
constexpr int wideRangeDb = (int) EditorLayout::wideRangeDb;

// Each caption is paired with each range, and the file name spells out both. For example,
// "background_slope30.png" gets "SLOPE" and wideRangeDb.
inline constexpr std::array<BackgroundVariant, 4> backgroundVariants { { { "background_q18.png", "Q", narrowRangeDb },
                                                                         { "background_q30.png", "Q", wideRangeDb },
                                                                         { "background_slope18.png", "SLOPE", narrowRangeDb },
                                                                         { "background_slope30.png", "SLOPE", wideRangeDb } } };

struct HandleStyle
{
    const char* fileName;
    // Packed as 0xAARRGGBB, the form juce::Colour's uint32 constructor reads; every entry here has
    // alpha FF, so it is fully opaque.
    juce::uint32 colour;
};

// Nine handle images: the off, on and working states, then one for each of six bands.
inline constexpr std::array<HandleStyle, 9> handleStyles { { { "handle_off.png", 0xFF2B2826 },
                                                             { "handle_on.png", 0xFFEDEBE7 },
                                                             { "handle_working.png", 0xFFC9A77E },
                                                             { "handle_band1.png", 0xFF553726 },
                                                             { "handle_band2.png", 0xFFC06A2E },
                                                             { "handle_band3.png", 0xFF8A7A6C },
                                                             { "handle_band4.png", 0xFFF1E6CC },
                                                             { "handle_band5.png", 0xFFDCC9AF },
                                                             { "handle_band6.png", 0xFFAD875E } } };

// Everything the backgrounds share, drawn once.
juce::Image drawBackgroundBase (const Typefaces& typefaces);
juce::Image drawBackground (const juce::Image& base, const BackgroundVariant& variant, const Typefaces& typefaces);

juce::Image drawGlowSilhouette();
juce::Image drawKnobPointer();
juce::Image drawHandle (juce::Colour colour);
juce::Image drawPresetList (const Typefaces& typefaces);
juce::Image drawPresetButton();
