/*
 * Draws a transparent layer over the window that ignores clicks: a breathing or pulsing halo
 * centred on the window and a soft spot under the mouse, both kept off a panel silhouette. A timer
 * eases currentGlow and currentAmbient toward their targets on each tick. It sets needsRedraw when
 * either level moves visibly, repaints only outside panelInterior, and stops once isSettled; wake
 * restarts it. paint renders lazily: renderBuffer fills the gradients into an offscreen buffer,
 * then multiplies it by a feathered mask. buildMask makes that mask from the silhouette whenever
 * setImage or a resize has invalidated it.
 */
#include "GlowOverlay.h"

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;
// Levels at or below this count as invisible, and changes no larger than it count as no change
// worth a redraw.
constexpr float visibleLevel = 0.001f;
} // namespace

GlowOverlay::GlowOverlay()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    startTimerHz (frameRate);
}

GlowOverlay::~GlowOverlay() = default;

void GlowOverlay::setImage (const juce::Image& image)
{
    glowImage = image;
    // The mask and panelInterior belong to the old picture; clearing panelInterior makes repaints
    // cover the whole window until renderBuffer rebuilds both.
    maskValid = false;
    panelInterior = {};
    needsRedraw = true;
    setInterceptsMouseClicks (false, false);
    wake();
}

void GlowOverlay::triggerPulse()
{
    pulseActive = true;
    // Restarts the rise from zero: targetLevel follows sin over a phase from 0 to pi, so the pulse
    // climbs to 1 and falls back.
    pulsePhase = 0.0f;
    wake();
}

void GlowOverlay::setSignalPresent (bool present)
{
    signalPresent = present;

    // The timer never stops while a signal is present, because isSettled needs it false, so losing
    // the signal needs no wake: the running timer lets the glow fall.
    if (present)
        wake();
}

// Moves of 1 % of the window or less are ignored, so a resting hand does not keep the spot alive.
void GlowOverlay::setMousePosition (float x, float y)
{
    // Positions are fractions of the window, 0 to 1, as feedGlow supplies them.
    if (std::abs (x - lastMousePosition.x) > 0.01f || std::abs (y - lastMousePosition.y) > 0.01f)
    {
        mousePosition = lastMousePosition = { x, y };
        needsRedraw = true;
        wake();
    }
}

void GlowOverlay::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
    {
        // The new buffer starts cleared, and the mask no longer matches its bounds, so
        // renderBuffer rebuilds it; a zero-sized component keeps its old buffer.
        buffer = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        needsRedraw = true;
        wake();
    }
}

void GlowOverlay::wake()
{
    // Starting a running JUCE timer again would restart its countdown, so a stream of wakes could
    // hold off every tick.
    if (! isTimerRunning())
        startTimerHz (frameRate);
}

// No pulse, no audio, and both levels resting where they were last drawn: further ticks could
// not change the picture, so the timer rests until something wakes it.
bool GlowOverlay::isSettled() const
{
    return ! pulseActive && ! signalPresent && ! needsRedraw
           && currentGlow <= visibleLevel && renderedGlow <= visibleLevel
           && std::abs (ambientLevel - currentAmbient) <= visibleLevel
           && std::abs (ambientLevel - renderedAmbient) <= visibleLevel;
}

void GlowOverlay::advanceBreath()
{
    // Keeps breathPhase within 0 to 2 pi.
    breathPhase += breathSpeed;

    if (breathPhase >= twoPi)
        breathPhase -= twoPi;
}

// The opening pulse wins over breathing while it runs; the breath keeps its pace underneath.
float GlowOverlay::targetLevel()
{
    // pulsePhase and breathPhase are advanced in here, so this must be called exactly once per
    // tick.
    if (pulseActive)
    {
        pulsePhase += pulseSpeed;

        if (pulsePhase >= pi)
        {
            // The pulse is over; control falls through to breathing or to zero on this same tick.
            pulseActive = false;
            pulsePhase = 0.0f;
        }
        else
        {
            if (signalPresent)
                advanceBreath();

            return std::sin (pulsePhase);
        }
    }

    if (! signalPresent)
        return 0.0f;

    advanceBreath();
    // Maps sin from -1..1 onto breathMin..breathMax: at phase 0 the target is their midpoint, at
    // pi/2 it is breathMax.
    return breathMin + (breathMax - breathMin) * (std::sin (breathPhase) + 1.0f) / 2.0f;
}

void GlowOverlay::timerCallback()
{
    const auto target = targetLevel();
    // Each tick closes a fixed fraction of the gap, with separate rates for rising and falling;
    // e.g. with a rate of 0.2, a glow at 0 heading for 1 reads 0.2, then 0.36, then 0.488.
    currentGlow += (target - currentGlow) * (currentGlow > target ? fallRate : riseRate);
    // The spot level follows ambientLevel at riseRate in both directions.
    currentAmbient += (ambientLevel - currentAmbient) * riseRate;
    totalLevel = currentGlow + currentAmbient;

    // Once the levels have settled and the mouse rests, nothing is redrawn.
    if (std::abs (currentGlow - renderedGlow) > visibleLevel || std::abs (currentAmbient - renderedAmbient) > visibleLevel)
        needsRedraw = true;

    // A pending redraw keeps the timer going; it stops only when isSettled shows that further
    // ticks could change nothing.
    if (needsRedraw)
        repaintAroundPanel();
    else if (isSettled())
        stopTimer();
}

// The halo never shows over the panel's interior, so the window beneath it (the graph, the
// knobs) is left alone when only the halo changes.
void GlowOverlay::repaintAroundPanel()
{
    // With an empty panelInterior nothing is subtracted and the whole component is repainted.
    juce::RectangleList<int> area (getLocalBounds());
    area.subtract (panelInterior);

    for (const auto& rectangle : area)
        repaint (rectangle);
}

void GlowOverlay::paint (juce::Graphics& g)
{
    // Below the visible level nothing is drawn, so the window beneath shows through; needsRedraw
    // stays set for the next paint.
    if ((currentGlow < visibleLevel && currentAmbient < visibleLevel) || ! buffer.isValid())
        return;

    // Rendering happens here rather than in the timer, so repaints asked for by anything else
    // reuse the buffer as it stands.
    if (needsRedraw)
        renderBuffer();

    g.setOpacity (1.0f);
    g.drawImageAt (buffer, 0, 0);
}

void GlowOverlay::renderBuffer()
{
    // Cleared first because the gradients are drawn over whatever the buffer already held.
    buffer.clear (buffer.getBounds());

    // The mask is rebuilt when setImage invalidated it, when it was never made, or when a resize
    // changed the buffer's size.
    if (glowImage.isValid() && (! maskValid || ! mask.isValid() || mask.getBounds() != buffer.getBounds()))
        buildMask();

    {
        // The Graphics lives in its own block so that it is gone before applyMask reaches into the
        // buffer's pixels.
        juce::Graphics g (buffer);
        g.excludeClipRegion (panelInterior);
        fillGradients (g, (float) buffer.getWidth(), (float) buffer.getHeight());
    }

    if (glowImage.isValid())
        applyMask();

    // The levels just drawn; timerCallback compares the live levels against these to decide
    // whether another redraw would be visible.
    renderedGlow = currentGlow;
    renderedAmbient = currentAmbient;
    needsRedraw = false;
    ++bufferRenders;
}

void GlowOverlay::fillGradients (juce::Graphics& g, float width, float height) const
{
    // Both radii scale with the larger side; for a 694 by 607 window the halo reaches 0.95 × 694 ≈
    // 659 pixels from the centre.
    const auto largerSide = std::max (width, height);

    if (const auto c = currentGlow; c > visibleLevel)
    {
        const juce::Point<float> centre { width / 2.0f, height / 2.0f };
        juce::ColourGradient halo (juce::Colours::white.withAlpha (c), centre, glowColour.withAlpha (0.0f),
                                   centre.translated (0.95f * largerSide, 0.0f), true);
        // Every stop's alpha is scaled by c, so the whole halo fades with the glow level.
        halo.addColour (0.1, juce::Colours::white.withAlpha (0.85f * c));
        halo.addColour (0.25, tintColour.withAlpha (0.6f * c));
        halo.addColour (0.4, tintColour.withAlpha (0.35f * c));
        halo.addColour (0.55, glowColour.withAlpha (0.2f * c));
        halo.addColour (0.7, glowColour.withAlpha (0.1f * c));
        halo.addColour (1.0, glowColour.withAlpha (0.05f * c));
        g.setGradientFill (halo);
        g.fillAll();
    }

    if (const auto a = currentAmbient; a > visibleLevel)
    {
        // mousePosition is fractional, so multiplying by the size puts the spot's centre in
        // pixels.
        const juce::Point<float> centre { width * mousePosition.x, height * mousePosition.y };
        juce::ColourGradient spot (juce::Colours::white.withAlpha (a), centre, glowColour.withAlpha (0.0f),
                                   centre.translated (ambientRadius * largerSide, 0.0f), true);
        spot.addColour (0.15, juce::Colours::white.withAlpha (0.75f * a));
        spot.addColour (0.3, tintColour.withAlpha (0.45f * a));
        spot.addColour (0.5, glowColour.withAlpha (0.15f * a));
        spot.addColour (0.7, glowColour.withAlpha (0.03f * a));
        g.setGradientFill (spot);
        // Only the square around the spot's circle is filled; past the radius the gradient ends at
        // zero alpha and would add nothing.
        g.fillRect (juce::Rectangle<float> (2.0f * ambientRadius * largerSide, 2.0f * ambientRadius * largerSide)
                        .withCentre (centre));
    }
}

// 0 over the panel, rising to 255 over featherRadius pixels outside its edge. Built once per
// picture and size: the distance search is the costly part.
void GlowOverlay::buildMask()
{
    // Starts at 255 everywhere, meaning full glow; silhouette pixels then go to 0 and the band
    // around them takes feathered values.
    mask = juce::Image (juce::Image::SingleChannel, buffer.getWidth(), buffer.getHeight(), false);
    mask.clear (mask.getBounds(), juce::Colours::white);

    const juce::Image::BitmapData silhouette (glowImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readWrite);
    // The silhouette is centred on the buffer; e.g. a 600-wide picture in a 694-wide buffer starts
    // at x 47. A larger picture gives a negative offset, which inMask guards.
    const auto ox = (buffer.getWidth() - glowImage.getWidth()) / 2;
    const auto oy = (buffer.getHeight() - glowImage.getHeight()) / 2;
    // True only for coordinates inside the picture whose pixel has any alpha at all.
    const auto inside = [&] (int x, int y)
    {
        return x >= 0 && y >= 0 && x < silhouette.width && y < silhouette.height && silhouette.getPixelColour (x, y).getAlpha() != 0;
    };
    const auto inMask = [&] (int x, int y) { return juce::isPositiveAndBelow (ox + x, pixels.width) && juce::isPositiveAndBelow (oy + y, pixels.height); };

    for (int y = 0; y < silhouette.height; ++y)
        for (int x = 0; x < silhouette.width; ++x)
            if (inside (x, y) && inMask (x, y))
                *pixels.getPixelPointer (ox + x, oy + y) = 0;

    const auto r = featherRadius;

    // Only pixels within r of the picture's bounds can lie near the silhouette; each searches its
    // whole (2r+1)-square neighbourhood, so the cost per pixel grows with r squared.
    for (int y = -r; y < silhouette.height + r; ++y)
    {
        for (int x = -r; x < silhouette.width + r; ++x)
        {
            if (! inMask (x, y) || *pixels.getPixelPointer (ox + x, oy + y) == 0)
                continue;

            auto distance = (float) (r + 1);

            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (inside (x + dx, y + dy))
                        distance = std::min (distance, std::sqrt ((float) (dx * dx + dy * dy)));

            // Pixels with no silhouette within r stay at 255; e.g. with r = 10, a pixel 5 away
            // gets 5 / 10 × 255 = 127.
            if (distance <= (float) r)
                *pixels.getPixelPointer (ox + x, oy + y) = (juce::uint8) (int) (distance / (float) r * 255.0f);
        }
    }

    // findPanelInterior reads the finished mask, so it must run after the feathering.
    findPanelInterior();
    maskValid = true;
}

// The largest centred rectangle of the mask that is wholly 0: the halo is neither drawn nor
// masked there, which spares most of the window on every frame.
void GlowOverlay::findPanelInterior()
{
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readOnly);
    const auto ox = (buffer.getWidth() - glowImage.getWidth()) / 2;
    const auto oy = (buffer.getHeight() - glowImage.getHeight()) / 2;
    // The search starts from the picture's rectangle, clipped to the mask.
    auto interior = juce::Rectangle<int> (ox, oy, glowImage.getWidth(), glowImage.getHeight()).getIntersection (mask.getBounds());

    const auto isMaskedOut = [&pixels] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (*pixels.getPixelPointer (x, y) != 0)
                    return false;

        return true;
    };

    const auto borderIsMaskedOut = [&] (juce::Rectangle<int> area)
    {
        return isMaskedOut (area.withHeight (1)) && isMaskedOut (area.withTrimmedTop (area.getHeight() - 1))
               && isMaskedOut (area.withWidth (1)) && isMaskedOut (area.withTrimmedLeft (area.getWidth() - 1));
    };

    // Each pass trims one pixel from every side until the border ring is all 0; the rectangle may
    // shrink to nothing.
    while (! interior.isEmpty() && ! borderIsMaskedOut (interior))
        interior.reduce (1, 1);

    // A silhouette with a hole in it gets no shortcut.
    panelInterior = isMaskedOut (interior) ? interior : juce::Rectangle<int>();
}

// The buffer holds premultiplied colour, so all four channels are scaled by the mask.
void GlowOverlay::applyMask()
{
    const juce::Image::BitmapData maskPixels (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData bufferPixels (buffer, juce::Image::BitmapData::readWrite);

    // Pixels inside panelInterior are passed over by jumping x to its last column, which the
    // loop's increment then steps past.
    for (int y = 0; y < bufferPixels.height; ++y)
    {
        for (int x = 0; x < bufferPixels.width; ++x)
        {
            if (panelInterior.contains (x, y))
            {
                x = panelInterior.getRight() - 1;
                continue;
            }

            const auto m = *maskPixels.getPixelPointer (x, y);

            // At 255 the pixel is left as it is, at 0 it is cleared, and e.g. 128 roughly halves
            // all four channels.
            if (m != 255)
                reinterpret_cast<juce::PixelARGB*> (bufferPixels.getPixelPointer (x, y))->multiplyAlpha (m);
        }
    }
}
