#include "GlowOverlay.h"

#include "EditorLayout.h"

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
    haloValid = false;
    spotValid = false;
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
        spotValid = false;
        needsRedraw = true;
        wake();
    }
}

void GlowOverlay::keepInStepWith (const juce::Timer& other)
{
    if (isTimerRunning() && other.getTimerInterval() == getTimerInterval())
        startTimer (getTimerInterval());
}

void GlowOverlay::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
    {
        haloLayer = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        spotLayer = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        haloValid = false;
        spotValid = false;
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
    if (! haloLayer.isValid())
        return;

    if (! haloValid)
        renderHalo();

    for (const auto& rectangle : haloArea)
        repaint (rectangle);
}

void GlowOverlay::paint (juce::Graphics& g)
{
    if (! haloLayer.isValid())
        return;

    if (! haloValid)
        renderHalo();

    if (! spotValid)
        renderSpot();

    const auto density = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto layered = haloArea;

    if (const auto composed = composedArea (density); ! composed.isEmpty())
    {
        const auto whole = *composingDensity (density);

        if (! composer.isPreparedFor (backdrop, whole))
            composer.prepare (backdrop, haloLayer, haloArea, whole);

        auto where = composed;
        where.clipTo (g.getClipBounds());
        composer.draw (g, where, currentGlow);
        layered.subtract (composed);
    }

    if (currentGlow > visibleLevel)
        drawLayer (g, haloLayer, layered, currentGlow);

    if (currentAmbient > visibleLevel)
        drawLayer (g, spotLayer, spotArea, currentAmbient);

    renderedGlow = currentGlow;
    renderedAmbient = currentAmbient;
    needsRedraw = false;
}

void GlowOverlay::setBackdrop (const juce::Image& picture, float density)
{
    backdrop = picture;
    backdropDensity = density;
}

// Known only once the halo is drawn at this size and with a backdrop on the same whole-pixel
// grid: empty otherwise, and then the owner paints the window beneath as usual.
juce::RectangleList<int> GlowOverlay::composedArea (float density) const
{
    if (! haloValid || ! composingDensity (density).has_value())
        return {};

    auto area = haloArea;
    area.subtract (othersArea());
    return area;
}

// The backdrop is the whole window's, so the glow must lie over the whole window, and draw it
// as it is: not faded, and through no effect.
std::optional<int> GlowOverlay::composingDensity (float density) const
{
    const auto whole = EditorLayout::wholeDensity (density);

    if (! whole.has_value() || std::abs (backdropDensity - density) > 1.0e-4f || ! backdrop.isValid()
        || ! getPosition().isOrigin() || backdrop.getBounds() != getLocalBounds() * *whole || getAlpha() < 1.0f
        || getComponentEffect() != nullptr)
        return std::nullopt;

    return whole;
}

// The other components in the window: what they paint lies under the glow, so the glow does not
// compose the backdrop over them.
juce::RectangleList<int> GlowOverlay::othersArea() const
{
    juce::RectangleList<int> others;
    const auto drawnArea = [] (const juce::Component& component)
    {
        const auto* partly = dynamic_cast<const PartlyDrawn*> (&component);
        return partly != nullptr ? partly->drawnArea() : component.getLocalBounds();
    };

    if (const auto* parent = getParentComponent())
        for (const auto* child : parent->getChildren())
            if (child != this && child->isVisible())
                others.add (drawnArea (*child) + child->getPosition() - getPosition());

    return others;
}

// Only the parts of the layer that lie in the clip: JUCE builds the edge table of an image fill
// over the whole image, which for a window-sized layer costs more than the few pixels a small
// repaint needs. A repaint inside the panel (the graph, the knobs) draws nothing here.
void GlowOverlay::drawLayer (juce::Graphics& g, const juce::Image& layer, const juce::RectangleList<int>& area, float opacity)
{
    const auto clip = g.getClipBounds();
    g.setOpacity (opacity);

    for (const auto& rectangle : area)
        if (const auto visible = rectangle.getIntersection (clip); ! visible.isEmpty())
            g.drawImageAt (layer.getClippedImage (visible), visible.getX(), visible.getY());
}

// Built once per picture and size: the halo at full strength, with the mask applied.
void GlowOverlay::renderHalo()
{
    if (glowImage.isValid() && (! maskValid || ! mask.isValid() || mask.getBounds() != haloLayer.getBounds()))
        buildMask();

    if (! glowImage.isValid())
        panelInterior.clear();

    haloArea = juce::RectangleList<int> (haloLayer.getBounds());
    haloArea.subtract (panelInterior);

    haloLayer.clear (haloLayer.getBounds());
    {
        juce::Graphics g (haloLayer);
        g.setGradientFill (haloGradient (1.0f));
        g.fillAll();
    }

    if (glowImage.isValid())
        applyMask (haloLayer, haloArea);

    haloValid = true;
    spotValid = false;
    composer.reset();
    ++layerRenders;
}

// The spot at full strength where the mouse is, masked, over the part of it outside the panel.
void GlowOverlay::renderSpot()
{
    const auto gradient = spotGradient();
    const auto reach = gradient.point1.getDistanceFrom (gradient.point2);
    const auto box = juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre (gradient.point1).getSmallestIntegerContainer();

    spotArea = haloArea;
    spotArea.clipTo (box);

    for (const auto& rectangle : spotArea)
        spotLayer.clear (rectangle);

    {
        juce::Graphics g (spotLayer);
        g.reduceClipRegion (spotArea);
        g.setGradientFill (gradient);
        g.fillRect (box);
    }

    if (glowImage.isValid())
        applyMask (spotLayer, spotArea);

    spotValid = true;
    ++layerRenders;
}

juce::ColourGradient GlowOverlay::haloGradient (float level) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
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

juce::ColourGradient GlowOverlay::spotGradient() const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const juce::Point<float> centre { width * mousePosition.x, height * mousePosition.y };
    juce::ColourGradient spot (juce::Colours::white, centre, glowColour.withAlpha (0.0f),
                               centre.translated (ambientRadius * std::max (width, height), 0.0f), true);
    spot.addColour (0.15, juce::Colours::white.withAlpha (0.75f));
    spot.addColour (0.3, tintColour.withAlpha (0.45f));
    spot.addColour (0.5, glowColour.withAlpha (0.15f));
    spot.addColour (0.7, glowColour.withAlpha (0.03f));
    return spot;
}

// 0 over the panel, rising to 255 over featherRadius pixels outside its edge. Built once per
// picture and size: the distance search is the costly part.
void GlowOverlay::buildMask()
{
    mask = juce::Image (juce::Image::SingleChannel, getWidth(), getHeight(), false);
    mask.clear (mask.getBounds(), juce::Colours::white);

    const juce::Image::BitmapData silhouette (glowImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readWrite);
    const auto ox = (getWidth() - glowImage.getWidth()) / 2;
    const auto oy = (getHeight() - glowImage.getHeight()) / 2;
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
    const auto ox = (getWidth() - glowImage.getWidth()) / 2;
    const auto oy = (getHeight() - glowImage.getHeight()) / 2;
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

// The layers hold premultiplied colour, so all four channels are scaled by the mask.
void GlowOverlay::applyMask (juce::Image& layer, const juce::RectangleList<int>& area) const
{
    const juce::Image::BitmapData maskPixels (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData layerPixels (layer, juce::Image::BitmapData::readWrite);

    for (const auto& rectangle : area)
    {
        for (int y = rectangle.getY(); y < rectangle.getBottom(); ++y)
        {
            const auto* m = maskPixels.getPixelPointer (rectangle.getX(), y);
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (layerPixels.getPixelPointer (rectangle.getX(), y));

            for (int x = 0; x < rectangle.getWidth(); ++x)
                if (m[x] != 255)
                    pixel[x].multiplyAlpha (m[x]);
        }
    }
}
