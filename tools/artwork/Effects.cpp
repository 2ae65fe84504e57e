/*
 * Pixel-level compositing for the pictures. A Mask holds one float per pixel in row-major order,
 * made by rasterising a device-space path; blur, invert, multiply and subtract change it in place
 * and return it, so calls chain. A Canvas pairs a target image with a design-to-device transform.
 * Its coverage turns design paths into masks, and paint fills a full-size layer, scales it by a
 * mask and composites it onto the image. dropShadow and innerShadow build on these by shifting,
 * blurring and painting, and textOutline turns text into a path placed by its ink and cap height.
 */
#include "Effects.h"

#include <algorithm>
#include <cmath>

Mask::Mask (int w, int h, float value)
    : width (w), height (h), values ((size_t) (w * h), value)
{
}

Mask Mask::ofPath (const juce::Path& devicePath, int w, int h)
{
    // JUCE fills anti-aliased, so edge pixels hold partial values, which become fractions after
    // dividing by 255.
    juce::Image coverage (juce::Image::SingleChannel, w, h, true);
    {
        juce::Graphics g (coverage);
        g.setColour (juce::Colours::white);
        g.fillPath (devicePath);
    }

    Mask mask (w, h);
    const juce::Image::BitmapData pixels (coverage, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.values[(size_t) (y * w + x)] = (float) *pixels.getPixelPointer (x, y) / 255.0f;

    return mask;
}

// Three box blurs in a row come within a few percent of a Gaussian of the same spread. Beyond
// the image's edges there is nothing, so shadows fade out there instead of piling up.
Mask& Mask::blur (float sigma)
{
    // Any spread under 0.3 returns the mask unchanged.
    if (sigma < 0.3f)
        return *this;

    constexpr int passes = 3;
    // Box widths are chosen so that three passes come close to the requested variance. For sigma 2
    // the ideal width is sqrt(17), about 4.12; floor gives 4, made odd gives 3. passesAtLower is
    // then (48 - 27 - 36 - 9) / -16 = 1.5, rounded to 2, so the passes use widths 3, 3 and 5, that
    // is radii 1, 1 and 2.
    const auto idealWidth = std::sqrt (12.0f * sigma * sigma / passes + 1.0f);
    auto lowerWidth = (int) std::floor (idealWidth);

    // An odd width keeps each box centred on its pixel, with radius width / 2 on either side.
    if (lowerWidth % 2 == 0)
        --lowerWidth;

    const auto lower = (float) lowerWidth;
    const auto passesAtLower = (int) std::round ((12.0f * sigma * sigma - passes * lower * lower - 4.0f * passes * lower - 3.0f * passes)
                                                 / (-4.0f * lower - 4.0f));

    for (int pass = 0; pass < passes; ++pass)
    {
        const auto boxWidth = pass < passesAtLower ? lowerWidth : lowerWidth + 2;
        boxBlurRows (boxWidth / 2);
        boxBlurColumns (boxWidth / 2);
    }

    return *this;
}

void Mask::boxBlurRows (int radius)
{
    // The row is copied first because the running sum still needs the original values after their
    // pixels have been overwritten.
    std::vector<float> line ((size_t) width);
    const auto scale = 1.0f / (float) (2 * radius + 1);

    for (int y = 0; y < height; ++y)
    {
        auto* row = values.data() + (size_t) (y * width);
        std::copy (row, row + width, line.begin());
        auto at = [&] (int x) { return x >= 0 && x < width ? line[(size_t) x] : 0.0f; };

        float sum = 0.0f;

        // With radius 1 the first output is (0 + v0 + v1) / 3. Each later step adds the value
        // entering on the right and drops the one leaving on the left.
        for (int x = -radius; x <= radius; ++x)
            sum += at (x);

        for (int x = 0; x < width; ++x)
        {
            row[x] = sum * scale;
            sum += at (x + radius + 1) - at (x - radius);
        }
    }
}

void Mask::boxBlurColumns (int radius)
{
    // Same method as boxBlurRows, run down each column through a copy of that column.
    std::vector<float> line ((size_t) height);
    const auto scale = 1.0f / (float) (2 * radius + 1);

    for (int x = 0; x < width; ++x)
    {
        for (int y = 0; y < height; ++y)
            line[(size_t) y] = values[(size_t) (y * width + x)];

        auto at = [&] (int y) { return y >= 0 && y < height ? line[(size_t) y] : 0.0f; };

        float sum = 0.0f;

        for (int y = -radius; y <= radius; ++y)
            sum += at (y);

        for (int y = 0; y < height; ++y)
        {
            values[(size_t) (y * width + x)] = sum * scale;
            sum += at (y + radius + 1) - at (y - radius);
        }
    }
}

Mask& Mask::invert()
{
    for (auto& v : values)
        v = 1.0f - v;

    return *this;
}

Mask& Mask::multiply (const Mask& other)
{
    // The two sizes must match; jassert checks this only in debug builds.
    jassert (other.width == width && other.height == height);

    for (size_t i = 0; i < values.size(); ++i)
        values[i] *= other.values[i];

    return *this;
}

Mask& Mask::subtract (const Mask& other)
{
    jassert (other.width == width && other.height == height);

    // The result is clamped at 0, so taking away more than is present leaves nothing rather than a
    // negative value.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = std::max (0.0f, values[i] - other.values[i]);

    return *this;
}

Mask Mask::shifted (int dx, int dy) const
{
    Mask result (width, height);

    // Result (x, y) takes source (x - dx, y - dy), and pixels with no source stay 0. With dx = 2,
    // columns 0 and 1 stay empty and column 2 receives source column 0.
    for (int y = std::max (0, dy); y < std::min (height, height + dy); ++y)
        for (int x = std::max (0, dx); x < std::min (width, width + dx); ++x)
            result.values[(size_t) (y * width + x)] = get (x - dx, y - dy);

    return result;
}

//==============================================================================
Canvas::Canvas (int w, int h, juce::AffineTransform designToDevice)
    : Canvas (juce::Image (juce::Image::ARGB, w, h, true), designToDevice)
{
}

Canvas::Canvas (juce::Image target, juce::AffineTransform designToDevice)
    : image (target),
      transform (designToDevice),
      deviceScale (std::sqrt (std::abs (designToDevice.getDeterminant())))
{
}

Mask Canvas::coverage (const juce::Path& designPath) const
{
    juce::Path devicePath (designPath);
    devicePath.applyTransform (transform);
    return Mask::ofPath (devicePath, image.getWidth(), image.getHeight());
}

void Canvas::paint (const Mask& mask, const juce::FillType& designFill)
{
    juce::Image layer (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (layer);
        // The fill is transformed like the paths, so gradients line up with design coordinates.
        g.setFillType (designFill.transformed (transform));
        g.fillAll();
    }

    {
        const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
            {
                auto* pixel = pixels.getPixelPointer (x, y);
                // The mask must cover the whole image, since get does not check bounds. Every
                // channel, alpha included, is scaled, which keeps JUCE's premultiplied ARGB pixels
                // consistent.
                const auto weight = std::clamp (mask.get (x, y), 0.0f, 1.0f);

                for (int channel = 0; channel < pixels.pixelStride; ++channel)
                    pixel[channel] = (juce::uint8) std::lround ((float) pixel[channel] * weight);
            }
    }

    juce::Graphics g (image);
    // The masked layer is blended over whatever the image already holds.
    g.drawImageAt (layer, 0, 0);
}

void Canvas::fill (const juce::Path& designPath, const juce::FillType& designFill)
{
    juce::Graphics g (image);
    // The transform applies to both the path and the fill, mapping design coordinates to device
    // pixels.
    g.addTransform (transform);
    g.setFillType (designFill);
    g.fillPath (designPath);
}

void Canvas::stroke (const juce::Path& designPath, const juce::PathStrokeType& strokeType, const juce::FillType& designFill)
{
    juce::Graphics g (image);
    g.addTransform (transform);
    g.setFillType (designFill);
    g.strokePath (designPath, strokeType);
}

Mask Canvas::shiftedBy (const Mask& mask, juce::Point<float> designOffset) const
{
    // Transforming the origin and subtracting it cancels the translation, leaving only scale and
    // rotation. With scale 2 and translation (10, 10), offset (1.5, 0) becomes (13, 10) - (10, 10)
    // = (3, 0) device pixels.
    const auto deviceOffset = designOffset.transformedBy (transform) - juce::Point<float>().transformedBy (transform);
    return mask.shifted (juce::roundToInt (deviceOffset.x), juce::roundToInt (deviceOffset.y));
}

// A shadow cast by the shape onto what lies beneath it.
void Canvas::dropShadow (const Mask& shape, juce::Colour colour, float blur, juce::Point<float> offset)
{
    auto shadow = shiftedBy (shape, offset);
    // The blur is given in design units and converted, so a blur of 4 at scale 2 becomes a sigma
    // of 8 device pixels.
    shadow.blur (toDevice (blur));
    paint (shadow, colour);
}

// Light or shade inside the shape along the edges facing away from the offset, as where a
// recess's rim shades its floor or a cushion's edge turns away from the light.
void Canvas::innerShadow (const Mask& shape, juce::Colour colour, float blur, juce::Point<float> offset)
{
    auto shade = shiftedBy (shape, offset);
    // Inverting the shifted shape gives the area it leaves uncovered, and blurring spreads that
    // area inward across the edges. Multiplying by the shape then keeps only what falls inside the
    // shape.
    shade.invert().blur (toDevice (blur));
    shade.multiply (shape);
    paint (shade, colour);
}

//==============================================================================
static juce::Path lineOfText (const juce::String& text, const TextStyle& style)
{
    juce::GlyphArrangement glyphs;
    // The line starts at x 0 with its baseline at y 0, so capitals rise into negative y.
    glyphs.addLineOfText (style.font.withExtraKerningFactor (style.tracking), text, 0.0f, 0.0f);

    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}

juce::Path textOutline (const juce::String& text, const TextStyle& style, juce::Point<float> anchor, Align align)
{
    auto outline = lineOfText (text, style);
    // The cap height is the height of an H's outline drawn in the same style.
    const auto capHeight = lineOfText ("H", style).getBounds().getHeight();
    const auto ink = outline.getBounds();

    const auto inkX = align == Align::right ? ink.getRight() : ink.getCentreX();

    // With cap height 10 and anchor.y 50, an H spanning -10 to 0 moves down by 55 to span 45 to
    // 55, centred on 50. Horizontally, the chosen ink x lands on anchor.x.
    outline.applyTransform (juce::AffineTransform::translation (anchor.x - inkX, anchor.y + capHeight * 0.5f));
    return outline;
}
