#pragma once

#include "EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The knob spheres are part of the background picture, so a knob draws only its pointer.
class NeomorphicLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float startAngle = EditorLayout::pointerStartAngle;
    static constexpr float travelAngle = EditorLayout::pointerTravelAngle;
    static constexpr float pointerScale = EditorLayout::pointerScale;

    // A knob that acts on nothing shows its pointer faintly.
    static constexpr float disabledOpacity = 0.3f;

    NeomorphicLookAndFeel();
    ~NeomorphicLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Where the pointer picture goes for a knob of the given bounds and position.
    juce::AffineTransform pointerTransform (juce::Rectangle<float> knobBounds, float sliderPos) const;

    juce::Image pointerImage;

private:
    juce::Rectangle<int> pointerMarkArea();
    void drawFallbackPointer (juce::Graphics& g, juce::Rectangle<int> bounds, float angle, float opacity) const;

    juce::Image markSource;
    juce::Rectangle<int> markArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeomorphicLookAndFeel)
};
