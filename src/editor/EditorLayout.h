#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <optional>

// Where everything in the editor's window goes, in window pixels unless said otherwise. The
// editor places its components by these numbers, and the artwork generator draws and checks the
// background pictures by the same ones, so that the painted details land under the components.
// Values and tiny helpers only: the artwork tool includes this without the rest of the editor.
namespace EditorLayout
{
constexpr int windowWidth = 694;
constexpr int windowHeight = 606;

//==============================================================================
// Four 90 x 90 knobs in a row: gain, frequency, Q (or slope) and tone.
constexpr int numKnobs = 4;

inline juce::Rectangle<int> knobBounds (int knob)
{
    return { 155 + 96 * knob, 178, 90, 90 };
}

inline juce::Point<float> knobCentre (int knob)
{
    return knobBounds (knob).toFloat().getCentre();
}

// A knob draws only its pointer picture, shrunk by pointerScale and turned about the knob's
// centre. Unturned, the picture points pointerPictureDegrees clockwise from 12 o'clock; a knob
// turns it by pointerStartDegrees at its minimum and pointerTravelDegrees more at its maximum.
constexpr float pointerScale = 0.75f;
constexpr float pointerPictureDegrees = 221.0f;
constexpr float pointerStartDegrees = 1.0f;
constexpr float pointerTravelDegrees = 260.0f;
constexpr float pointerStartAngle = juce::degreesToRadians (pointerStartDegrees);
constexpr float pointerTravelAngle = juce::degreesToRadians (pointerTravelDegrees);

//==============================================================================
// The response graph; its plot keeps an inset from the component's edges.
inline const juce::Rectangle<int> graphBounds { 108, 288, 485, 217 };
constexpr float plotInset = 10.0f;

// The plot's frequency axis: 20 Hz to 20 kHz on a log scale, for a plot of the given left edge
// and width. The operations stay in this order: the editor's curve and the artwork's printed
// grid must come out the same to the last bit.
constexpr float lowestFrequency = 20.0f;
constexpr float frequencySpan = 1000.0f;
constexpr float lnFrequencySpan = 6.9077554f; // ln frequencySpan

inline float frequencyToX (float left, float width, float frequency)
{
    return left + width * std::log (frequency / lowestFrequency) / lnFrequencySpan;
}

// The frequency at a fraction of the plot's width.
inline float frequencyAt (float fraction)
{
    return lowestFrequency * std::pow (frequencySpan, fraction);
}

// The plot's gain scale reads +-18 dB, or +-30 dB while a band's gain lies beyond the narrow
// scale's end: a band at exactly 18 dB still fits the narrow scale.
constexpr float narrowRangeDb = 18.0f;
constexpr float wideRangeDb = 30.0f;

inline bool needsWideRange (float gainDb)
{
    return std::abs (gainDb) > narrowRangeDb;
}

// Handles: a press within handleHitRadius of a handle's point takes it. The handle pictures are
// drawn at a third of their size around a centre handlePictureDrop below that point, and each
// point sits a little right of where its element is heard.
constexpr float handleHitRadius = 10.0f;
constexpr float handlePictureDrop = 4.0f;
constexpr float bandHandleNudge = 4.0f;
constexpr float lowCutHandleNudge = 6.0f;
constexpr float highCutHandleNudge = 2.0f;

// The height in a plot of the given top and height at which a gain sits on a scale of +-rangeDb.
inline float gainToY (float top, float height, float gainDb, float rangeDb)
{
    return top + height * ((gainDb + rangeDb) / (-2.0f * rangeDb) + 1.0f);
}

// Where a band's handle sits in a plot: at its frequency, nudged, and its gain on the scale shown.
inline juce::Point<float> bandHandlePoint (juce::Rectangle<float> plot, float frequency, float gainDb, float rangeDb)
{
    return { frequencyToX (plot.getX(), plot.getWidth(), frequency) + bandHandleNudge,
             gainToY (plot.getY(), plot.getHeight(), gainDb, rangeDb) };
}
constexpr int handlePictureWidth = 71;
constexpr int handlePictureHeight = 64;

// The selected element's handle wears a ring about its picture's centre, over a wider halo.
constexpr float selectionRingRadius = 11.0f;
constexpr float selectionRingWidth = 1.5f;
constexpr float selectionHaloWidth = 4.5f;

inline juce::Rectangle<int> handlePictureBounds (juce::Point<float> centre, int pictureWidth, int pictureHeight)
{
    return { (int) (centre.x - (float) pictureWidth / 6.0f), (int) (centre.y - (float) pictureHeight / 6.0f),
             pictureWidth / 3, pictureHeight / 3 };
}

//==============================================================================
// The preset menu hangs from the window's top right. Its key and its open list are placed
// relative to the closed menu's origin; the list picture is drawn presetListShift to the right.
inline juce::Rectangle<int> presetMenuBounds (int width)
{
    return { width - 166, 4, 181, 201 };
}

inline const juce::Rectangle<int> presetKeyBounds { 76, 3, 87, 88 };
inline const juce::Rectangle<int> presetListBounds { 0, 0, 181, 201 };
constexpr float presetListShift = 2.0f;

// The open list's rows. Presses use a taller grid than the highlights, starting a little higher:
// the hit band reaches past the last label so that the bottom of the list still chooses the last
// row. The labels in the list are not evenly spaced; the nudges put each highlight onto its label.
constexpr int presetRows = 5;
constexpr float presetHitWidth = 112.5f;
constexpr float presetHitRowHeight = 31.5f;
constexpr float presetHighlightWidth = 116.5f;
constexpr float presetHighlightHeight = 28.5f;
constexpr float presetHighlightRadius = 8.0f;
constexpr std::array<float, presetRows> presetHighlightNudges { 0.0f, 2.0f, 2.0f, 2.0f, 3.0f };

// Both in the coordinates of the open menu's area (presetListBounds at the closed origin).
inline juce::Rectangle<float> presetHitArea (juce::Rectangle<float> menu)
{
    const auto height = presetHitRowHeight * (float) presetRows;

    return { menu.getX() + (menu.getWidth() - presetHitWidth) * 0.5f - 3.5f,
             menu.getY() + (menu.getHeight() - height) * 0.5f - 18.0f,
             presetHitWidth, height };
}

inline juce::Rectangle<float> presetHighlight (juce::Rectangle<float> menu, int row)
{
    return { menu.getX() + (menu.getWidth() - presetHighlightWidth) * 0.5f - 3.0f,
             menu.getY() + 11.0f + presetHighlightHeight * (float) row + presetHighlightNudges[(size_t) row],
             presetHighlightWidth, presetHighlightHeight };
}

//==============================================================================
// The logo link: an invisible area over the emblem, centred, 5 % of the way down.
inline juce::Rectangle<int> logoBounds (int width, int height)
{
    return { (width - 33) / 2, (int) (height * 0.05), 33, 85 };
}

//==============================================================================
// Read-outs: a label readoutRise above a knob's top or a graph handle's point (or readoutDrop
// below the handle where there is no room above), as wide as its text plus the padding, and
// kept readoutMargin inside the window.
constexpr float readoutFontHeight = 18.0f;
constexpr int readoutPadding = 18;
constexpr int readoutHeight = 33;
constexpr int readoutRise = 40;
constexpr int readoutDrop = 37;
constexpr int readoutMargin = 7;

//==============================================================================
// The screen's pixels per point as a whole number, when it is one: a picture made at that
// density lands on whole pixels and is copied, not resampled.
inline std::optional<int> wholeDensity (float density)
{
    const auto whole = (int) std::lround (density);

    if (whole < 1 || std::abs (density - (float) whole) > 1.0e-4f)
        return std::nullopt;

    return whole;
}
} // namespace EditorLayout
