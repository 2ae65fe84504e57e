#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Coverage of a shape in an image's pixels, 0 to 1: the raw material of shadows, bevels and glows.
// Shapes that JUCE's Path cannot combine (a mark cut by a wave) are combined here.
class Mask
{
public:
    Mask (int width, int height, float value = 0.0f);

    static Mask ofPath (const juce::Path& devicePath, int width, int height);

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    float get (int x, int y) const noexcept { return values[(size_t) (y * width + x)]; }

    Mask& blur (float sigma);
    Mask& invert();
    Mask& multiply (const Mask& other);
    Mask& subtract (const Mask& other);
    Mask shifted (int dx, int dy) const;

private:
    void boxBlurRows (int radius);
    void boxBlurColumns (int radius);

    int width, height;
    std::vector<float> values;
};

// An image with the transform from design coordinates (the window's pixels for everything the
// editor shows) to the image's own pixels.
class Canvas
{
public:
    Canvas (int width, int height, juce::AffineTransform designToDevice);
    Canvas (juce::Image target, juce::AffineTransform designToDevice);

    juce::Image& getImage() noexcept { return image; }
    float toDevice (float designLength) const noexcept { return designLength * deviceScale; }

    Mask coverage (const juce::Path& designPath) const;
    void paint (const Mask& mask, const juce::FillType& designFill);
    void fill (const juce::Path& designPath, const juce::FillType& designFill);
    void stroke (const juce::Path& designPath, const juce::PathStrokeType& strokeType, const juce::FillType& designFill);

    void dropShadow (const Mask& shape, juce::Colour colour, float blur, juce::Point<float> offset);
    void innerShadow (const Mask& shape, juce::Colour colour, float blur, juce::Point<float> offset);

private:
    Mask shiftedBy (const Mask& mask, juce::Point<float> designOffset) const;

    juce::Image image;
    juce::AffineTransform transform;
    float deviceScale;
};

// Text as outlines, so that it is anti-aliased like any other shape at any scale.
struct TextStyle
{
    juce::Font font;
    float tracking = 0.0f; // extra space between letters, in font heights
};

enum class Align
{
    centre,
    right
};

// Places the text's ink by its cap height: anchor.y is the middle of the capitals, anchor.x the
// centre or the right edge of the ink.
juce::Path textOutline (const juce::String& text, const TextStyle& style, juce::Point<float> anchor, Align align = Align::centre);
