#pragma once

#include "WindowPixelsRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Draws the halo and the picture beneath it in one opaque copy: the backdrop plus the halo at a
// level, worked out in plain integer arithmetic over the backdrop's pixels. JUCE would otherwise
// copy the backdrop and then blend the halo over it, two passes over every pixel of every frame.
// In a window painted through a WindowPixelsRenderer the copy is written straight into the
// window's picture, else it is drawn through the Graphics.
// The backdrop has a whole number of pixels per point, so that each of the halo's points falls
// on whole pixels. It costs four bytes a pixel of the area (eight drawn through a Graphics),
// kept while the backdrop stays; a new backdrop (the window's picture changes with the scale it
// prints) is prepared on the next paint.
class HaloComposer
{
public:
    // The backdrop is an opaque ARGB picture of the whole component at `density` pixels per point; the
    // halo, premultiplied ARGB at one pixel per point, is shown where `area` says (in points).
    void prepare (const juce::Image& backdrop, const juce::Image& halo, const juce::RectangleList<int>& area, int density);
    void reset();
    bool isPreparedFor (const juce::Image& backdrop, int density) const;

    // Draws `where` (in points, within the prepared area) with the halo at `level` (0 to 1).
    void draw (juce::Graphics& g, const juce::RectangleList<int>& where, float level);

    // Steps of the level: finer than the eye can tell the halo's brightness apart.
    static constexpr int levelBits = 7;
    static constexpr int levelSteps = 1 << levelBits;

private:
    // A rectangle of the prepared area: its backdrop, and the backdrop with the halo at full
    // strength over it, both opaque ARGB as a window's picture holds them.
    struct Piece
    {
        juce::Rectangle<int> points;
        juce::Image below, above, composed;
    };

    static void composeRows (const Piece& piece, juce::Rectangle<int> pixels, int step, juce::Image::BitmapData& out, juce::Point<int> at);
    void drawThroughGraphics (juce::Graphics& g, Piece& piece, juce::Rectangle<int> pixels, int step);
    void writeToWindow (const WindowPixelsRenderer::Target& window, const Piece& piece, juce::Rectangle<int> pixels, int step) const;

    std::vector<Piece> pieces;
    juce::Image preparedBackdrop;
    int preparedDensity = 0;
};
