/*
 * Draws each knob as a pointer picture turned about the knob's centre, with colours set up front.
 * drawRotarySlider places the picture through pointerTransform and draws only the part holding
 * visible pixels, which pointerMarkArea finds once and reuses until pointerImage changes. If the
 * picture failed to load, a plain bar is drawn instead.
 */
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
    // The position (0 to 1) runs over travelAngle from startAngle; the slider's own rotary angles
    // are not used here.
    const auto angle = sliderPos * travelAngle + startAngle;
    // Minus half the scaled size: a 100-pixel picture at scale 0.5 moves by -25, putting its
    // centre on the origin before the turn.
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

    // With nothing to repaint, the costly turned draw is skipped.
    if (! g.getClipBounds().isEmpty())
    {
        g.setOpacity (opacity);
        const auto mark = pointerMarkArea();
        // The clipped picture starts at 0,0, so the mark's position is added back before the
        // knob's transform.
        g.drawImageTransformed (pointerImage.getClippedImage (mark),
                                juce::AffineTransform::translation (mark.getPosition().toFloat())
                                    .followedBy (pointerTransform (bounds.toFloat(), sliderPos)),
                                false);
    }
}

// The pointer is a small mark in a picture the size of the knob, and a turned picture costs by its
// area: only the mark is drawn, with a margin of clear pixels for the resampling's edge.
juce::Rectangle<int> NeomorphicLookAndFeel::pointerMarkArea()
{
    // The measured area holds for as long as the same picture is in use.
    if (markSource == pointerImage)
        return markArea;

    const juce::Image::BitmapData pixels (pointerImage, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> drawn;

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
                drawn = drawn.getUnion ({ x, y, 1, 1 });

    constexpr int resamplingMargin = 2;
    markSource = pointerImage;
    // The margin never reaches past the picture's edges.
    markArea = drawn.expanded (resamplingMargin).getIntersection (pointerImage.getBounds());
    return markArea;
}

void NeomorphicLookAndFeel::drawFallbackPointer (juce::Graphics& g, juce::Rectangle<int> bounds, float angle, float opacity) const
{
    // The bar runs from ten points inside the smaller half-side towards the centre, for 0.6 of
    // that radius.
    const auto radius = (float) (std::min (bounds.getWidth() / 2, bounds.getHeight() / 2) - 10);
    juce::Path bar;
    bar.addRectangle (-1.25f, -radius, 2.5f, 0.6f * radius);

    g.setColour (Palette::darkDetail.withMultipliedAlpha (opacity));
    g.fillPath (bar, juce::AffineTransform::rotation (angle).translated (bounds.toFloat().getCentre()));
}
