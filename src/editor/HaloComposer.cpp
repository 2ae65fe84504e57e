#include "HaloComposer.h"

#include <algorithm>

namespace
{
constexpr int channels = 3; // an RGB pixel's bytes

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

        Piece piece { points, backdrop.getClippedImage (pixels), juce::Image (juce::Image::RGB, pixels.getWidth(), pixels.getHeight(), false), {} };
        const auto glow = haloPixels (halo, points, density);
        const juce::Image::BitmapData below (piece.backdrop, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData above (glow, juce::Image::BitmapData::readOnly);
        // The passes below work byte by byte over packed RGB pixels, as JUCE keeps them here.
        jassert (below.pixelStride == channels);
        piece.change.resize ((size_t) (pixels.getWidth() * pixels.getHeight() * channels));
        auto* change = piece.change.data();

        // What the halo adds over the backdrop byte by byte: its own light, less the share of
        // the backdrop its alpha covers.
        for (int y = 0; y < pixels.getHeight(); ++y)
        {
            for (int x = 0; x < pixels.getWidth(); ++x, change += channels)
            {
                const auto& b = *reinterpret_cast<const juce::PixelRGB*> (below.getPixelPointer (x, y));
                const auto& h = *reinterpret_cast<const juce::PixelARGB*> (above.getPixelPointer (x, y));
                const auto covered = [alpha = (int) h.getAlpha()] (int value) { return (alpha * value + 127) / 255; };
                change[juce::PixelRGB::indexR] = (std::int16_t) (h.getRed() - covered (b.getRed()));
                change[juce::PixelRGB::indexG] = (std::int16_t) (h.getGreen() - covered (b.getGreen()));
                change[juce::PixelRGB::indexB] = (std::int16_t) (h.getBlue() - covered (b.getBlue()));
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

            if (step == 0)
            {
                drawPixels (g, piece.backdrop, pixels, piece.points.getPosition());
            }
            else
            {
                composeRows (piece, pixels, step);
                drawPixels (g, piece.composed, pixels, piece.points.getPosition());
            }
        }
    }
}

// Each byte moves by its change scaled to the level: a loop the compiler turns into vector code.
void HaloComposer::composeRows (Piece& piece, juce::Rectangle<int> pixels, int step)
{
    const juce::Image::BitmapData below (piece.backdrop, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
                                         juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (piece.composed, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
                                 juce::Image::BitmapData::writeOnly);
    const auto pieceWidth = piece.composed.getWidth();
    const auto bytes = pixels.getWidth() * channels;
    const auto step16 = (std::int16_t) step;
    static_assert (levelSteps * 255 + levelSteps / 2 < (1 << 15), "the level's product must fit 16 bits");

    for (int y = 0; y < pixels.getHeight(); ++y)
    {
        const auto* source = below.getLinePointer (y);
        const auto* change = piece.change.data() + ((pixels.getY() + y) * pieceWidth + pixels.getX()) * channels;
        auto* target = out.getLinePointer (y);

        // In 16 bits throughout (the product stays below 2^15), so that eight or more bytes go
        // through each vector instruction.
        for (int i = 0; i < bytes; ++i)
        {
            const auto product = (std::int16_t) (step16 * change[i]);
            const auto moved = (std::int16_t) ((std::int16_t) (product + levelSteps / 2) >> levelBits);
            target[i] = (juce::uint8) std::clamp ((std::int16_t) (source[i] + moved), std::int16_t { 0 }, std::int16_t { 255 });
        }
    }
}

void HaloComposer::drawPixels (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> pixels, juce::Point<int> origin) const
{
    const auto at = (origin * preparedDensity + pixels.getPosition()).toFloat();
    g.drawImageTransformed (picture.getClippedImage (pixels),
                            juce::AffineTransform::translation (at).scaled (1.0f / (float) preparedDensity));
}
