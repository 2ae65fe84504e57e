#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The knob spheres are part of the background picture, so a knob draws only its pointer.
class NeomorphicLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float startAngle = 0.017453292f;   // 1 degree
    static constexpr float travelAngle = 4.537856f;     // 260 degrees
    static constexpr float pointerScale = 0.75f;

    NeomorphicLookAndFeel();
    ~NeomorphicLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Where the pointer picture goes for a knob of the given bounds and position.
    juce::AffineTransform pointerTransform (juce::Rectangle<float> knobBounds, float sliderPos) const;

    juce::Image pointerImage;

private:
    void drawFallbackPointer (juce::Graphics& g, juce::Rectangle<int> bounds, float angle) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeomorphicLookAndFeel)
};
