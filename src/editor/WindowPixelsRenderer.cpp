/*
 * Lets a painter check whether it is drawing through this software renderer, onto an ARGB window
 * picture, under a plain scale-and-move transform and a clip made of rectangles. If so, the
 * painter can copy opaque ARGB pixels straight into that picture. targetOf checks the type of the
 * Graphics' context. target then reads the top saved state's clip, transform, layer alpha and
 * image format. Target::copyFrom walks each part of the clip row by row with memcpy. The nested
 * look-and-feel makes this renderer for every window context, and AsDefault installs it as the
 * default while it exists.
 */
#include "WindowPixelsRenderer.h"

#include <cmath>
#include <cstring>

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleClip = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

// True only when the float has no fractional part, e.g. 3.0 but not 3.5, so casting the offset to
// int below loses nothing.
bool isWhole (float value)
{
    return value == std::round (value);
}

// Where the user's point (0, 0) lands in device pixels, when user space maps onto device space
// at `density` pixels per point without turning, stretching or splitting a pixel.
std::optional<juce::Point<int>> wholePixelOrigin (const juce::RenderingHelpers::TranslationOrTransform& transform, float density)
{
    // A pure translation has a scale of 1, so it fits only a density of exactly 1.
    if (transform.isOnlyTranslated)
        return density == 1.0f ? std::optional<juce::Point<int>> (transform.offset) : std::nullopt;

    const auto& t = transform.complexTransform;

    // Accepts only a diagonal matrix of exactly `density` with whole offsets: density 2 with
    // offset (10, 4) gives origin (10, 4), while an offset of 10.5 or any rotation gives nothing.
    if (t.mat00 != density || t.mat11 != density || t.mat01 != 0.0f || t.mat10 != 0.0f || ! isWhole (t.mat02) || ! isWhole (t.mat12))
        return std::nullopt;

    return juce::Point<int> { (int) t.mat02, (int) t.mat12 };
}
} // namespace

std::optional<WindowPixelsRenderer::Target> WindowPixelsRenderer::targetOf (juce::Graphics& g, float density)
{
    // Only this renderer exposes its saved state, so any other context gets no target.
    if (const auto* renderer = dynamic_cast<const WindowPixelsRenderer*> (&g.getInternalContext()))
        return renderer->target (density);

    return std::nullopt;
}

std::optional<WindowPixelsRenderer::Target> WindowPixelsRenderer::target (float density) const
{
    // The top of the saved-state stack is the state that the current paint calls act on.
    const auto& state = *stack;
    const auto* rectangles = dynamic_cast<const RectangleClip*> (state.clip.get());
    const auto origin = wholePixelOrigin (state.transform, density);

    // Each test guards the raw copy: a clip that is not rectangles can't be split into rows, a
    // layer alpha other than 1 would need blending, and another image format would have a
    // different pixel layout.
    if (rectangles == nullptr || ! origin.has_value() || state.transparencyLayerAlpha != 1.0f
        || state.image.getFormat() != juce::Image::ARGB)
        return std::nullopt;

    return Target { state.image, *origin, rectangles->clip };
}

void WindowPixelsRenderer::Target::copyFrom (const juce::Image& opaque) const
{
    // Rows are copied byte for byte, so both images must share the ARGB layout; the destination's
    // pixel stride sets the byte count.
    jassert (opaque.getFormat() == juce::Image::ARGB);
    const juce::Image::BitmapData from (opaque, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (picture, juce::Image::BitmapData::readWrite);

    // Each part lies inside the opaque image's bounds shifted by origin, so subtracting origin
    // reads inside the source.
    forEachPart (opaque.getBounds(), [&] (juce::Rectangle<int> part)
    {
        for (int y = part.getY(); y < part.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (part.getX(), y), from.getPixelPointer (part.getX() - origin.x, y - origin.y),
                         (size_t) (part.getWidth() * to.pixelStride));
    });
}

std::unique_ptr<juce::LowLevelGraphicsContext> WindowPixelsRenderer::LookAndFeel::createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                                                        juce::Point<int> origin,
                                                                                                        const juce::RectangleList<int>& initialClip)
{
    return std::make_unique<WindowPixelsRenderer> (imageToRenderOn, origin, initialClip);
}

WindowPixelsRenderer::AsDefault::AsDefault()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

WindowPixelsRenderer::AsDefault::~AsDefault()
{
    // Clears the default only if it still points at this member, so a default set later by other
    // code is left alone.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
