#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// JUCE's software renderer, letting a painter that covers its area with opaque pixels of its own
// write them straight into the window's picture. Through a Graphics, an opaque picture is
// converted and copied pixel by pixel into the window's ARGB picture, a pass over every pixel
// of every frame that the painter's own pass can do on the way.
//
// A window is painted through this renderer when the look-and-feel its top-level component uses
// makes it: while any editor is open, that is the default one (see AsDefault).
class WindowPixelsRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Where the painter may write: the window's ARGB picture, where the painter's point (0, 0)
    // lies in it, and the rectangles of it the paint may change, in the picture's pixels.
    struct Target
    {
        juce::Image picture;
        juce::Point<int> origin;
        juce::RectangleList<int> clip;

        // Calls `write` with each part of `area` (in the painter's pixels) that the clip lets the
        // paint change, in the window's pixels.
        template <typename Write>
        void forEachPart (juce::Rectangle<int> area, Write&& write) const
        {
            const auto wanted = (area + origin).getIntersection (picture.getBounds());

            for (const auto& rectangle : clip)
                if (const auto part = rectangle.getIntersection (wanted); ! part.isEmpty())
                    write (part);
        }

        // Copies an opaque ARGB picture whose pixels are the painter's into the window, where
        // the clip lets it.
        void copyFrom (const juce::Image& opaque) const;
    };

    // The target of a paint at `density` pixels per point through `g`; nothing when `g` paints
    // through another renderer, into a transparency layer, under a transform other than that
    // scale and a whole-pixel move, or with a clip that is not made of whole rectangles.
    static std::optional<Target> targetOf (juce::Graphics& g, float density);

    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                             juce::Point<int> origin,
                                                                             const juce::RectangleList<int>& initialClip) override;
    };

    // Held by each open editor: the default look-and-feel makes this renderer while one is held.
    // It looks like JUCE's own default, so nothing else in a window changes.
    class AsDefault
    {
    public:
        AsDefault();
        ~AsDefault();

    private:
        LookAndFeel lookAndFeel;
    };

private:
    std::optional<Target> target (float density) const;
};
