#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

// Where the editor puts its live components, in window pixels. Every picture is drawn in these
// coordinates so that painted details land under the components that use them.
namespace layout
{
constexpr int windowWidth = 694;
constexpr int windowHeight = 606;

// The editor draws a background at half scale, centred: 1213 rows in 606 leave -0.25 px on top.
constexpr int backgroundWidth = 1388;
constexpr int backgroundHeight = 1213;
inline const juce::AffineTransform windowToBackground = juce::AffineTransform::translation (0.0f, 0.25f).scaled (2.0f);

// The glow layer centres its silhouette in the window: (694 - 609) / 2, (606 - 539) / 2.
inline const juce::Rectangle<float> panelBounds { 42.0f, 33.0f, 609.0f, 539.0f };
constexpr float panelCornerRadius = 38.0f;

inline juce::Path panelOutline()
{
    juce::Path outline;
    outline.addRoundedRectangle (panelBounds, panelCornerRadius);
    return outline;
}

// Knob components are 90 x 90 at x = 155 + 96 k, y = 178; their pointer picture is drawn at 0.75
// scale, so its stroke (16 to 35 px from the picture's centre) covers 12 to 26.25 px here.
inline const std::array<juce::Point<float>, 4> knobCentres { { { 200.0f, 223.0f }, { 296.0f, 223.0f },
                                                               { 392.0f, 223.0f }, { 488.0f, 223.0f } } };
constexpr float knobSphereRadius = 30.0f;
constexpr float knobWellRadius = 36.5f;
constexpr float knobCaptionY = 274.0f;

constexpr float pointerScale = 0.75f;
constexpr int pointerSize = 111;
constexpr float pointerInnerRadius = 16.0f;
constexpr float pointerOuterRadius = 35.0f;
constexpr float pointerAngleDegrees = 221.0f;

// The graph component and its 10 px plot inset.
inline const juce::Rectangle<float> graphBounds { 108.0f, 288.0f, 485.0f, 217.0f };
inline const juce::Rectangle<float> plotBounds = graphBounds.reduced (10.0f);

inline float frequencyToX (float hz)
{
    return plotBounds.getX() + plotBounds.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f);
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
inline const std::array<float, 3> decibelLabelYs { 298.0f, 396.5f, 495.0f };
constexpr float decibelLabelRight = 101.0f;

// The preset menu sits at (w - 166, 4); its button area is (76, 3, 87, 88) inside it.
inline const juce::Rectangle<float> presetKeyArea { 604.0f, 7.0f, 87.0f, 88.0f };
inline const juce::Rectangle<float> presetListArea { 530.0f, 4.0f, 181.0f, 201.0f };
constexpr int presetListWidth = 242;
constexpr int presetListHeight = 310;
constexpr int presetButtonWidth = 115;
constexpr int presetButtonHeight = 118;

// The open menu's highlight rows: 116.5 x 28.5 at x 557.25, tops 15, 45.5, 74, 102.5 and 132.
inline const std::array<const char*, 5> presetNames { "High", "Mid-high", "Mid-low", "Low", "Telephone" };
constexpr float presetRowLeft = 557.25f;
constexpr float presetRowWidth = 116.5f;
constexpr float presetRowHeight = 28.5f;

inline juce::Rectangle<float> presetRow (int row)
{
    constexpr float extraOffsets[] { 0.0f, 2.0f, 2.0f, 2.0f, 3.0f };
    return { presetRowLeft, 15.0f + presetRowHeight * (float) row + extraOffsets[row], presetRowWidth, presetRowHeight };
}

// The logo link's clickable rectangle: ((694 - 33) / 2, int (606 * 0.05), 33, 85).
inline const juce::Rectangle<float> logoArea { 330.0f, 30.0f, 33.0f, 85.0f };

constexpr int glowWidth = 609;
constexpr int glowHeight = 539;
constexpr int handleWidth = 71;
constexpr int handleHeight = 64;
} // namespace layout
