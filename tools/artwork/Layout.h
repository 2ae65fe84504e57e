#pragma once

#include "EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

// Where the editor puts its live components, in window pixels. Every picture is drawn in these
// coordinates so that painted details land under the components that use them. The editor's own
// numbers come from its layout header; what is here besides is only painted, never placed.
namespace layout
{
constexpr int windowWidth = EditorLayout::windowWidth;
constexpr int windowHeight = EditorLayout::windowHeight;

// Backgrounds are drawn at exactly twice the window's size, so that on a screen of twice the
// density the editor copies them pixel for pixel.
constexpr int backgroundWidth = 1388;
constexpr int backgroundHeight = 1212;
inline const juce::AffineTransform windowToBackground = juce::AffineTransform::scale (2.0f);
static_assert (backgroundWidth == 2 * windowWidth && backgroundHeight == 2 * windowHeight,
               "the editor sizes its window to half the background");

// The glow layer centres its silhouette in the window: (694 - 609) / 2, (606 - 539) / 2.
inline const juce::Rectangle<float> panelBounds { 42.0f, 33.0f, 609.0f, 539.0f };
constexpr float panelCornerRadius = 38.0f;

inline juce::Path panelOutline()
{
    juce::Path outline;
    outline.addRoundedRectangle (panelBounds, panelCornerRadius);
    return outline;
}

// The knobs' pointer picture is drawn at the editor's pointer scale, so its stroke (16 to 35 px
// from the picture's centre) covers 12 to 26.25 px here.
inline const std::array<juce::Point<float>, EditorLayout::numKnobs> knobCentres { { EditorLayout::knobCentre (0), EditorLayout::knobCentre (1),
                                                                                   EditorLayout::knobCentre (2), EditorLayout::knobCentre (3) } };
constexpr float knobSphereRadius = 30.0f;
constexpr float knobWellRadius = 36.5f;
constexpr float knobCaptionY = 274.0f;

constexpr float pointerScale = EditorLayout::pointerScale;
constexpr int pointerSize = 111;
constexpr float pointerInnerRadius = 16.0f;
constexpr float pointerOuterRadius = 35.0f;
constexpr float pointerAngleDegrees = EditorLayout::pointerPictureDegrees;

// The graph component and its plot inset.
inline const juce::Rectangle<float> graphBounds = EditorLayout::graphBounds.toFloat();
inline const juce::Rectangle<float> plotBounds = graphBounds.reduced (EditorLayout::plotInset);

inline float frequencyToX (float hz)
{
    return EditorLayout::frequencyToX (plotBounds.getX(), plotBounds.getWidth(), hz);
}

struct FrequencyLabel
{
    float hz;
    const char* text;
};

inline const std::array<FrequencyLabel, 9> frequencyLabels { { { 30.0f, "30" }, { 50.0f, "50" }, { 100.0f, "100" },
                                                               { 200.0f, "200" }, { 500.0f, "500" }, { 1000.0f, "1k" },
                                                               { 3000.0f, "3k" }, { 8000.0f, "8k" }, { 18000.0f, "18k" } } };
constexpr float frequencyLabelY = 517.0f;

// The decibel labels' centres: top of the plot, the 0 dB line, bottom of the plot.
inline const std::array<float, 3> decibelLabelYs { plotBounds.getY(), plotBounds.getCentreY(), plotBounds.getBottom() };
constexpr float decibelLabelRight = 101.0f;

// The preset menu's key and its open list, in window pixels.
inline const juce::Rectangle<int> presetMenuBounds = EditorLayout::presetMenuBounds (windowWidth);
inline const juce::Rectangle<float> presetKeyArea = (EditorLayout::presetKeyBounds + presetMenuBounds.getPosition()).toFloat();
inline const juce::Rectangle<float> presetMenuArea = (EditorLayout::presetListBounds + presetMenuBounds.getPosition()).toFloat();
inline const juce::Rectangle<float> presetListArea = presetMenuArea.translated (EditorLayout::presetListShift, 0.0f);
constexpr int presetListWidth = 242;
constexpr int presetListHeight = 310;
constexpr int presetButtonWidth = 115;
constexpr int presetButtonHeight = 118;

// The open menu's highlight rows, where the editor draws them.
inline const std::array<const char*, EditorLayout::presetRows> presetNames { "High", "Mid-high", "Mid-low", "Low", "Telephone" };

inline juce::Rectangle<float> presetRow (int row)
{
    return EditorLayout::presetHighlight (presetMenuArea, row);
}

inline const float presetRowLeft = presetRow (0).getX();
constexpr float presetRowWidth = EditorLayout::presetHighlightWidth;

// The logo link's clickable rectangle.
inline const juce::Rectangle<float> logoArea = EditorLayout::logoBounds (windowWidth, windowHeight).toFloat();

constexpr int glowWidth = 609;
constexpr int glowHeight = 539;
constexpr int handleWidth = EditorLayout::handlePictureWidth;
constexpr int handleHeight = EditorLayout::handlePictureHeight;
} // namespace layout
