#include "NeomorphicLookAndFeel.h"

#include "Palette.h"

#include <BinaryData.h>

NeomorphicLookAndFeel::NeomorphicLookAndFeel()
    : pointerImage (juce::ImageCache::getFromMemory (BinaryData::knob_pointer_png, BinaryData::knob_pointer_pngSize))
{
    setColour (juce::Slider::thumbColourId, Palette::darkDetail);
    setColour (juce::TextButton::buttonColourId, Palette::windowFill);
    setColour (juce::TextButton::textColourOffId, Palette::darkDetail);
    setColour (juce::TextButton::textColourOnId, Palette::darkDetail);
}

NeomorphicLookAndFeel::~NeomorphicLookAndFeel() = default;

juce::AffineTransform NeomorphicLookAndFeel::pointerTransform (juce::Rectangle<float> knobBounds, float sliderPos) const
{
    const auto angle = sliderPos * travelAngle + startAngle;
    const auto offset = -0.5f * pointerScale;

    return juce::AffineTransform::scale (pointerScale)
        .translated (offset * (float) pointerImage.getWidth(), offset * (float) pointerImage.getHeight())
        .rotated (angle)
        .translated (knobBounds.getCentreX(), knobBounds.getCentreY());
}

void NeomorphicLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const juce::Rectangle<int> bounds { x, y, width, height };
    const auto opacity = slider.isEnabled() ? 1.0f : disabledOpacity;

    if (! pointerImage.isValid())
    {
        drawFallbackPointer (g, bounds, rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle), opacity);
        return;
    }

    if (! g.getClipBounds().isEmpty())
    {
        g.setOpacity (opacity);
        g.drawImageTransformed (pointerImage, pointerTransform (bounds.toFloat(), sliderPos), false);
    }
}

void NeomorphicLookAndFeel::drawFallbackPointer (juce::Graphics& g, juce::Rectangle<int> bounds, float angle, float opacity) const
{
    const auto radius = (float) (std::min (bounds.getWidth() / 2, bounds.getHeight() / 2) - 10);
    juce::Path bar;
    bar.addRectangle (-1.25f, -radius, 2.5f, 0.6f * radius);

    g.setColour (Palette::darkDetail.withMultipliedAlpha (opacity));
    g.fillPath (bar, juce::AffineTransform::rotation (angle).translated (bounds.toFloat().getCentre()));
}
