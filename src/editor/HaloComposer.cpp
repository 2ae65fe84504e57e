#include "HaloComposer.h"

#include <cstdint>

namespace
{
// The halo over one rectangle at `density` pixels per point, as JUCE draws that part of it there:
// only the rectangle's own points are sampled, since the halo is not masked outside the area.
juce::Image haloPixels (const juce::Image& halo, juce::Rectangle<int> points, int density)
{
    juce::Image pixels (juce::Image::ARGB, points.getWidth() * density, points.getHeight() * density, true);
    juce::Graphics g (pixels);
    g.drawImageTransformed (halo.getClippedImage (points), juce::AffineTransform::scale ((float) density));
    return pixels;
}
} // namespace

void HaloComposer::prepare (const juce::Image& backdrop, const juce::Image& halo, const juce::RectangleList<int>& area, int density)
{
    reset();
    preparedBackdrop = backdrop;
    preparedDensity = density;

    for (const auto& points : area)
    {
        const auto pixels = points * density;

        // The caller gives a backdrop of the whole area, or the window would keep a hole here.
        jassert (backdrop.getBounds().contains (pixels));

        if (! backdrop.getBounds().contains (pixels))
            continue;

        Piece piece { points, backdrop.getClippedImage (pixels).convertedToFormat (juce::Image::ARGB),
                      juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), false), {} };
        const auto glow = haloPixels (halo, points, density);
        const juce::Image::BitmapData below (piece.below, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData glowPixels (glow, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData above (piece.above, juce::Image::BitmapData::writeOnly);

        // The halo over the backdrop at full strength: its own light, plus the share of the
        // backdrop its alpha leaves uncovered. Never beyond 255, as the halo is premultiplied.
        for (int y = 0; y < pixels.getHeight(); ++y)
        {
            for (int x = 0; x < pixels.getWidth(); ++x)
            {
                const auto& b = *reinterpret_cast<const juce::PixelARGB*> (below.getPixelPointer (x, y));
                const auto& h = *reinterpret_cast<const juce::PixelARGB*> (glowPixels.getPixelPointer (x, y));
                const auto over = [alpha = (int) h.getAlpha()] (int light, int value) { return (juce::uint8) (value + light - (alpha * value + 127) / 255); };
                reinterpret_cast<juce::PixelARGB*> (above.getPixelPointer (x, y))
                    ->setARGB (255, over (h.getRed(), b.getRed()), over (h.getGreen(), b.getGreen()), over (h.getBlue(), b.getBlue()));
            }
        }

        pieces.push_back (std::move (piece));
    }
}

void HaloComposer::reset()
{
    pieces.clear();
    preparedBackdrop = {};
    preparedDensity = 0;
}

bool HaloComposer::isPreparedFor (const juce::Image& backdrop, int density) const
{
    return preparedDensity == density && preparedBackdrop.isValid() && preparedBackdrop == backdrop;
}

void HaloComposer::draw (juce::Graphics& g, const juce::RectangleList<int>& where, float level)
{
    const auto step = juce::jlimit (0, levelSteps, juce::roundToInt (level * (float) levelSteps));
    const auto window = WindowPixelsRenderer::targetOf (g, (float) preparedDensity);
    const juce::Graphics::ScopedSaveState keepQuality (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    for (auto& piece : pieces)
    {
        for (const auto& points : where)
        {
            const auto part = points.getIntersection (piece.points);

            if (part.isEmpty())
                continue;

            const auto pixels = (part - piece.points.getPosition()) * preparedDensity;

            if (window.has_value())
                writeToWindow (*window, piece, pixels, step);
            else
                drawThroughGraphics (g, piece, pixels, step);
        }
    }
}

// Each byte moves from the backdrop's towards the full-strength halo's by the level: a loop the
// compiler turns into vector code. `pixels` are the piece's, written from `at` in `out`.
void HaloComposer::composeRows (const Piece& piece, juce::Rectangle<int> pixels, int step, juce::Image::BitmapData& out, juce::Point<int> at)
{
    const juce::Image::BitmapData below (piece.below, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData above (piece.above, juce::Image::BitmapData::readOnly);
    const auto bytes = pixels.getWidth() * below.pixelStride;
    const auto step16 = (std::int16_t) step;
    static_assert (levelSteps * 255 + levelSteps / 2 < (1 << 15), "the level's product must fit 16 bits");
    jassert (out.pixelStride == below.pixelStride);

    for (int y = 0; y < pixels.getHeight(); ++y)
    {
        const auto* from = below.getPixelPointer (pixels.getX(), pixels.getY() + y);
        const auto* to = above.getPixelPointer (pixels.getX(), pixels.getY() + y);
        auto* target = out.getPixelPointer (at.x, at.y + y);

        // In 16 bits throughout, so that eight or more bytes go through each vector instruction.
        // The result lies between the two bytes, so it needs no clamping.
        for (int i = 0; i < bytes; ++i)
        {
            const auto product = (std::int16_t) (step16 * (std::int16_t) (to[i] - from[i]));
            target[i] = (juce::uint8) (from[i] + (std::int16_t) ((std::int16_t) (product + levelSteps / 2) >> levelBits));
        }
    }
}

// The piece's pixels land on the window's picture as whole pixels: only where the paint's clip
// lets them.
void HaloComposer::writeToWindow (const WindowPixelsRenderer::Target& window, const Piece& piece, juce::Rectangle<int> pixels, int step) const
{
    const auto pieceOffset = piece.points.getPosition() * preparedDensity;
    const auto pieceOrigin = window.origin + pieceOffset;
    juce::Image::BitmapData out (window.picture, juce::Image::BitmapData::readWrite);

    window.forEachPart (pixels + pieceOffset, [&] (juce::Rectangle<int> part)
    {
        composeRows (piece, part - pieceOrigin, step, out, part.getPosition());
    });
}

void HaloComposer::drawThroughGraphics (juce::Graphics& g, Piece& piece, juce::Rectangle<int> pixels, int step)
{
    if (! piece.composed.isValid())
        piece.composed = juce::Image (juce::Image::ARGB, piece.below.getWidth(), piece.below.getHeight(), false);

    {
        juce::Image::BitmapData out (piece.composed, juce::Image::BitmapData::readWrite);
        composeRows (piece, pixels, step, out, pixels.getPosition());
    }

    const auto at = (piece.points.getPosition() * preparedDensity + pixels.getPosition()).toFloat();
    g.drawImageTransformed (piece.composed.getClippedImage (pixels),
                            juce::AffineTransform::translation (at).scaled (1.0f / (float) preparedDensity));
}
