#include "GlowOverlay.h"

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;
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
    maskValid = false;
    panelInterior.clear();
    needsRedraw = true;
    setInterceptsMouseClicks (false, false);
    wake();
}

void GlowOverlay::triggerPulse()
{
    pulseActive = true;
    pulsePhase = 0.0f;
    wake();
}

void GlowOverlay::setSignalPresent (bool present)
{
    signalPresent = present;

    if (present)
        wake();
}

// Moves of 1 % of the window or less are ignored, so a resting hand does not keep the spot alive.
void GlowOverlay::setMousePosition (float x, float y)
{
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
        buffer = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        haloEntries.clear();
        needsRedraw = true;
        wake();
    }
}

void GlowOverlay::wake()
{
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
    breathPhase += breathSpeed;

    if (breathPhase >= twoPi)
        breathPhase -= twoPi;
}

// The opening pulse wins over breathing while it runs; the breath keeps its pace underneath.
float GlowOverlay::targetLevel()
{
    if (pulseActive)
    {
        pulsePhase += pulseSpeed;

        if (pulsePhase >= pi)
        {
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
    return breathMin + (breathMax - breathMin) * (std::sin (breathPhase) + 1.0f) / 2.0f;
}

void GlowOverlay::timerCallback()
{
    const auto target = targetLevel();
    currentGlow += (target - currentGlow) * (currentGlow > target ? fallRate : riseRate);
    currentAmbient += (ambientLevel - currentAmbient) * riseRate;
    totalLevel = currentGlow + currentAmbient;

    // Once the levels have settled and the mouse rests, nothing is redrawn.
    if (std::abs (currentGlow - renderedGlow) > visibleLevel || std::abs (currentAmbient - renderedAmbient) > visibleLevel)
        needsRedraw = true;

    if (needsRedraw)
        repaintAroundPanel();
    else if (isSettled())
        stopTimer();
}

// The halo never shows over the panel's interior, so the window beneath it (the graph, the
// knobs) is left alone when only the halo changes.
void GlowOverlay::repaintAroundPanel()
{
    for (const auto& rectangle : drawnArea())
        repaint (rectangle);
}

void GlowOverlay::paint (juce::Graphics& g)
{
    if ((currentGlow < visibleLevel && currentAmbient < visibleLevel) || ! buffer.isValid())
        return;

    if (needsRedraw)
        renderBuffer();

    // Repaints of the graph or the knobs underneath need not blend the clear interior.
    g.reduceClipRegion (drawnArea());
    g.setOpacity (1.0f);
    g.drawImageAt (buffer, 0, 0);
}

void GlowOverlay::renderBuffer()
{
    if (glowImage.isValid() && (! maskValid || ! mask.isValid() || mask.getBounds() != buffer.getBounds()))
        buildMask();

    // The panel's interior stays clear and is never drawn; the halo, when there is one, sets
    // every pixel of the rest.
    const auto area = drawnArea();

    if (currentGlow > visibleLevel)
        fillHalo (area);
    else
        for (const auto& rectangle : area)
            buffer.clear (rectangle);

    if (currentAmbient > visibleLevel)
    {
        juce::Graphics g (buffer);
        g.reduceClipRegion (area);
        fillSpot (g);
    }

    if (glowImage.isValid())
        applyMask (area);

    renderedGlow = currentGlow;
    renderedAmbient = currentAmbient;
    needsRedraw = false;
    ++bufferRenders;
}

juce::RectangleList<int> GlowOverlay::drawnArea() const
{
    juce::RectangleList<int> area (buffer.getBounds());
    area.subtract (panelInterior);
    return area;
}

juce::ColourGradient GlowOverlay::haloGradient (float level) const
{
    const auto width = (float) buffer.getWidth();
    const auto height = (float) buffer.getHeight();
    const juce::Point<float> centre { width / 2.0f, height / 2.0f };
    juce::ColourGradient halo (juce::Colours::white.withAlpha (level), centre, glowColour.withAlpha (0.0f),
                               centre.translated (0.95f * std::max (width, height), 0.0f), true);
    halo.addColour (0.1, juce::Colours::white.withAlpha (0.85f * level));
    halo.addColour (0.25, tintColour.withAlpha (0.6f * level));
    halo.addColour (0.4, tintColour.withAlpha (0.35f * level));
    halo.addColour (0.55, glowColour.withAlpha (0.2f * level));
    halo.addColour (0.7, glowColour.withAlpha (0.1f * level));
    halo.addColour (1.0, glowColour.withAlpha (0.05f * level));
    return halo;
}

// The halo's geometry never changes, only its colours: each pixel's place in the gradient's
// colour table is worked out once, the way JUCE's renderer does, and every frame just looks
// its colour up. The first layer lands on a clear buffer, so its colour is the pixel.
void GlowOverlay::fillHalo (const juce::RectangleList<int>& area)
{
    const auto gradient = haloGradient (currentGlow);
    juce::HeapBlock<juce::PixelARGB> colours;
    const auto lastEntry = gradient.createLookupTable ({}, colours) - 1;

    if (haloLastEntry != lastEntry || haloEntries.size() != (size_t) (buffer.getWidth() * buffer.getHeight()))
        findHaloEntries (gradient, lastEntry);

    juce::Image::BitmapData pixels (buffer, juce::Image::BitmapData::readWrite);

    for (const auto& rectangle : area)
        for (int y = rectangle.getY(); y < rectangle.getBottom(); ++y)
            for (int x = rectangle.getX(); x < rectangle.getRight(); ++x)
                *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)) = colours[haloEntries[(size_t) (y * pixels.width + x)]];
}

void GlowOverlay::findHaloEntries (const juce::ColourGradient& gradient, int lastEntry)
{
    // JUCE's renderer samples a gradient half a pixel off its points.
    const auto centre = gradient.point1.translated (-0.5f, -0.5f);
    const auto reach = centre - gradient.point2.translated (-0.5f, -0.5f);
    const double maxDistanceSquared = reach.x * reach.x + reach.y * reach.y;
    const auto entriesPerPixel = lastEntry / std::sqrt (maxDistanceSquared);
    const auto width = buffer.getWidth();
    haloEntries.resize ((size_t) (width * buffer.getHeight()));

    for (int y = 0; y < buffer.getHeight(); ++y)
    {
        const auto dy = y - (double) centre.y;

        for (int x = 0; x < width; ++x)
        {
            const auto dx = x - (double) centre.x;
            const auto distanceSquared = dx * dx + dy * dy;
            haloEntries[(size_t) (y * width + x)] = (juce::uint16) (distanceSquared >= maxDistanceSquared
                                                                         ? lastEntry
                                                                         : juce::roundToInt (std::sqrt (distanceSquared) * entriesPerPixel));
        }
    }

    haloLastEntry = lastEntry;
}

void GlowOverlay::fillSpot (juce::Graphics& g) const
{
    const auto width = (float) buffer.getWidth();
    const auto height = (float) buffer.getHeight();
    const auto largerSide = std::max (width, height);
    const auto a = currentAmbient;
    const juce::Point<float> centre { width * mousePosition.x, height * mousePosition.y };
    juce::ColourGradient spot (juce::Colours::white.withAlpha (a), centre, glowColour.withAlpha (0.0f),
                               centre.translated (ambientRadius * largerSide, 0.0f), true);
    spot.addColour (0.15, juce::Colours::white.withAlpha (0.75f * a));
    spot.addColour (0.3, tintColour.withAlpha (0.45f * a));
    spot.addColour (0.5, glowColour.withAlpha (0.15f * a));
    spot.addColour (0.7, glowColour.withAlpha (0.03f * a));
    g.setGradientFill (spot);
    g.fillRect (juce::Rectangle<float> (2.0f * ambientRadius * largerSide, 2.0f * ambientRadius * largerSide).withCentre (centre));
}

// 0 over the panel, rising to 255 over featherRadius pixels outside its edge. Built once per
// picture and size: the distance search is the costly part.
void GlowOverlay::buildMask()
{
    mask = juce::Image (juce::Image::SingleChannel, buffer.getWidth(), buffer.getHeight(), false);
    mask.clear (mask.getBounds(), juce::Colours::white);

    const juce::Image::BitmapData silhouette (glowImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readWrite);
    const auto ox = (buffer.getWidth() - glowImage.getWidth()) / 2;
    const auto oy = (buffer.getHeight() - glowImage.getHeight()) / 2;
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

            if (distance <= (float) r)
                *pixels.getPixelPointer (ox + x, oy + y) = (juce::uint8) (int) (distance / (float) r * 255.0f);
        }
    }

    findPanelInterior();
    maskValid = true;
}

// Most of the panel as two bands of the mask that are wholly 0, one across and one down, each
// as large as the panel's rounded corners allow: the halo is neither drawn nor masked there,
// which spares most of the window on every frame.
void GlowOverlay::findPanelInterior()
{
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readOnly);
    const auto ox = (buffer.getWidth() - glowImage.getWidth()) / 2;
    const auto oy = (buffer.getHeight() - glowImage.getHeight()) / 2;
    const auto panel = juce::Rectangle<int> (ox, oy, glowImage.getWidth(), glowImage.getHeight()).getIntersection (mask.getBounds());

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

    const auto shrinkUntilMaskedOut = [&] (int dx, int dy)
    {
        auto band = panel;

        while (! band.isEmpty() && ! borderIsMaskedOut (band))
            band.reduce (dx, dy);

        // A silhouette with a hole in it gets no shortcut.
        return isMaskedOut (band) ? band : juce::Rectangle<int>();
    };

    panelInterior.clear();
    panelInterior.add (shrinkUntilMaskedOut (0, 1));
    panelInterior.add (shrinkUntilMaskedOut (1, 0));
}

// The buffer holds premultiplied colour, so all four channels are scaled by the mask.
void GlowOverlay::applyMask (const juce::RectangleList<int>& area)
{
    const juce::Image::BitmapData maskPixels (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData bufferPixels (buffer, juce::Image::BitmapData::readWrite);

    for (const auto& rectangle : area)
    {
        for (int y = rectangle.getY(); y < rectangle.getBottom(); ++y)
        {
            const auto* m = maskPixels.getPixelPointer (rectangle.getX(), y);
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (bufferPixels.getPixelPointer (rectangle.getX(), y));

            for (int x = 0; x < rectangle.getWidth(); ++x)
                if (m[x] != 255)
                    pixel[x].multiplyAlpha (m[x]);
        }
    }
}
