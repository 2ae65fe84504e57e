/*
 * Rebuilds the editor window from the generated pictures, using the editor's drawing calls and
 * layout numbers, and then measures the result. loadArtwork reads every picture file into an
 * Artwork; composePreview and composeSheet draw from it. checkArtwork runs the measurements
 * through a Checks tally, which prints one line per check, and returns the failure count. Most
 * checks find ink, meaning pixels whose luma falls below a threshold, inside an area and compare
 * its bounds with layout positions. Others compare pictures pixel by pixel, read PNG headers, or
 * sample luma around circles. The first background variant gets every window check; each other
 * variant gets only its decibel scale and a pixel comparison with the first.
 */
#include "Inspection.h"

#include "Layout.h"
#include "Parts.h"
#include "Pictures.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

namespace
{
// Indices into artwork.handles. Index 0 is drawn at the high cut and onHandle at the low cut, and
// the band handles start at firstBandHandle, one per entry of previewBands, so indices 3 to 8.
constexpr size_t onHandle = 1, firstBandHandle = 3;

juce::Image load (const juce::File& folder, const char* fileName)
{
    return juce::ImageFileFormat::loadFrom (folder.getChildFile (fileName));
}

float luma (juce::Colour colour)
{
    // Rec. 601 weights on 0 to 255 channels, so the result is also 0 to 255 and alpha is ignored;
    // a grey of 128 gives 128.
    return 0.299f * (float) colour.getRed() + 0.587f * (float) colour.getGreen() + 0.114f * (float) colour.getBlue();
}

float lumaAt (const juce::Image& image, float x, float y)
{
    // Coordinates are continuous, with pixel centres at +0.5. Subtracting 0.5 before rounding
    // picks the pixel whose centre is nearest: x 10.9 gives 10.4 and pixel 10.
    return luma (image.getPixelAt (juce::roundToInt (x - 0.5f), juce::roundToInt (y - 0.5f)));
}

//==============================================================================
// The editor's own drawing calls, with the numbers of its layout.
juce::Image drawWindow (const juce::Image& background)
{
    juce::Image window (juce::Image::ARGB, layout::windowWidth, layout::windowHeight, true);
    juce::Graphics g (window);
    g.fillAll (palette::windowFill);
    // fillDestination stretches the background over the whole window whatever its own size, so a
    // larger background is scaled down to window pixels.
    g.drawImage (background, window.getBounds().toFloat(), juce::RectanglePlacement::fillDestination);
    return window;
}

void drawPointer (juce::Graphics& g, const juce::Image& pointer, juce::Point<float> centre, float sliderPos)
{
    // sliderPos 0 points at the start angle, and 1 at the start angle plus the full travel.
    const auto angle = sliderPos * EditorLayout::pointerTravelAngle + EditorLayout::pointerStartAngle;
    const auto offset = -0.5f * EditorLayout::pointerScale;
    // The steps run in order: scale the picture, move its scaled centre to the origin, rotate
    // about that centre, then move it to the knob. A 100 px picture at scale 0.5 becomes 50 px and
    // is shifted by -25 in x and y first.
    const auto transform = juce::AffineTransform::scale (EditorLayout::pointerScale)
                               .translated (offset * (float) pointer.getWidth(), offset * (float) pointer.getHeight())
                               .rotated (angle)
                               .translated (centre);
    // false leaves the picture's own colours in place rather than filling its alpha with the
    // current brush.
    g.drawImageTransformed (pointer, transform, false);
}

void drawPresetListOpen (juce::Graphics& g, const juce::Image& list, int hoveredRow)
{
    const auto& area = layout::presetListArea;
    // The list picture is stretched to presetListArea, with width and height scaled independently.
    g.drawImageTransformed (list, juce::AffineTransform::scale (area.getWidth() / (float) list.getWidth(), area.getHeight() / (float) list.getHeight())
                                      .translated (area.getTopLeft()));

    // A negative row draws the list without any highlight.
    if (hoveredRow < 0)
        return;

    const auto row = layout::presetRow (hoveredRow);
    // Only the first row rounds its top corners and only the last row its bottom corners, so
    // middle rows are square and the highlight fits the list's rounded ends.
    const auto first = hoveredRow == 0, last = hoveredRow == EditorLayout::presetRows - 1;
    juce::Path highlight;
    highlight.addRoundedRectangle (row.getX(), row.getY(), row.getWidth(), row.getHeight(), EditorLayout::presetHighlightRadius,
                                   EditorLayout::presetHighlightRadius, first, first, last, last);
    g.setColour (juce::Colour (0x595A3C28));
    g.fillPath (highlight);
}

//==============================================================================
struct Band
{
    float hz, gainDb;
};

// Fixed example settings that give the preview a curve; there are six, one per band handle.
const std::array<Band, 6> previewBands { { { 60.0f, 5.0f }, { 180.0f, -3.0f }, { 700.0f, 2.5f },
                                           { 2200.0f, -6.0f }, { 5500.0f, 3.5f }, { 12000.0f, 1.5f } } };
constexpr float previewLowCutHz = 30.0f, previewHighCutHz = 18000.0f;

float previewResponseDb (float hz)
{
    // The low cut term is -10 log10(1 + (fc / f)^4). At f = fc it is about -3.0 dB, and at f = fc
    // / 2 it is -10 log10(17), about -12.3 dB.
    auto db = -10.0f * std::log10 (1.0f + std::pow (previewLowCutHz / hz, 4.0f));

    for (const auto& band : previewBands)
    {
        const auto octaves = std::log2 (hz / band.hz);
        // Each band is a bump over octaves with weight exp(-2 o^2). At its own frequency it adds
        // its full gain, and one octave away it adds about 0.135 of it.
        db += band.gainDb * std::exp (-octaves * octaves * 2.0f);
    }

    return db;
}

// The preview is drawn at the narrow scale.
float gainToY (float db) { return layout::plotBounds.getCentreY() - db / EditorLayout::narrowRangeDb * layout::plotBounds.getHeight() * 0.5f; }

void drawHandle (juce::Graphics& g, const juce::Image& image, juce::Point<float> handlePoint)
{
    // The picture's area comes from the handle point moved down by handlePictureDrop, and
    // drawImage scales the whole picture into that area.
    const auto area = EditorLayout::handlePictureBounds (handlePoint.translated (0.0f, EditorLayout::handlePictureDrop), image.getWidth(), image.getHeight());
    g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, image.getWidth(), image.getHeight());
}

void drawGraphContents (juce::Graphics& g, const Artwork& artwork)
{
    const auto& plot = layout::plotBounds;
    g.setColour (juce::Colour (0x66FFFFFF));
    g.drawLine (plot.getX(), plot.getCentreY(), plot.getRight(), plot.getCentreY(), 1.0f);

    juce::Path curve;

    for (int i = 0; i < 400; ++i)
    {
        // There are 400 points spread evenly in log frequency, from 20 Hz at i 0 to 20 kHz at i
        // 399; i 199 falls near 627 Hz.
        const auto hz = 20.0f * std::pow (1000.0f, (float) i / 399.0f);
        const juce::Point<float> point { layout::frequencyToX (hz), gainToY (previewResponseDb (hz)) };

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    g.setColour (juce::Colour (0x80FFFFFF));
    g.strokePath (curve, juce::PathStrokeType (1.0f));

    for (size_t band = 0; band < previewBands.size(); ++band)
        drawHandle (g, artwork.handles[firstBandHandle + band],
                    { layout::frequencyToX (previewBands[band].hz) + EditorLayout::bandHandleNudge, gainToY (previewBands[band].gainDb) });

    // Both cut handles sit on the 0 dB line, each moved sideways by its own nudge.
    drawHandle (g, artwork.handles[onHandle], { layout::frequencyToX (previewLowCutHz) + EditorLayout::lowCutHandleNudge, plot.getCentreY() });
    drawHandle (g, artwork.handles[0], { layout::frequencyToX (previewHighCutHz) + EditorLayout::highCutHandleNudge, plot.getCentreY() });
}

//==============================================================================
// The glow layer's halo and its mask, as the editor's overlay computes them.
juce::Image glowMask (const juce::Image& silhouette)
{
    // Outside the silhouette the mask rises linearly from the panel edge and reaches full at
    // feather pixels away; a pixel 4 px out gets 4 / 8 * 255, truncated to 127.
    constexpr int feather = 8;
    const int width = layout::windowWidth, height = layout::windowHeight;
    // The silhouette is centred in the window; integer division puts any odd leftover pixel on the
    // right or at the bottom.
    const int ox = (width - silhouette.getWidth()) / 2, oy = (height - silhouette.getHeight()) / 2;

    auto isPanel = [&] (int x, int y) {
        return x >= 0 && y >= 0 && x < silhouette.getWidth() && y < silhouette.getHeight() && silhouette.getPixelAt (x, y).getAlpha() > 0;
    };

    // Everything starts at 255, so the glow shows fully. Panel pixels are then set to 0.
    std::vector<int> mask ((size_t) (width * height), 255);
    auto maskAt = [&] (int x, int y) -> int& { return mask[(size_t) ((oy + y) * width + ox + x)]; };

    for (int y = 0; y < silhouette.getHeight(); ++y)
        for (int x = 0; x < silhouette.getWidth(); ++x)
            if (isPanel (x, y))
                maskAt (x, y) = 0;

    for (int y = -feather; y < silhouette.getHeight() + feather; ++y)
        for (int x = -feather; x < silhouette.getWidth() + feather; ++x)
        {
            // The window bounds are tested before maskAt is called, because maskAt would index
            // outside the vector for pixels off the window.
            if (ox + x < 0 || oy + y < 0 || ox + x >= width || oy + y >= height || maskAt (x, y) == 0)
                continue;

            // The start value lies beyond feather, so a pixel with no panel pixel in its square
            // fails the test below and keeps 255.
            auto nearest = (float) feather + 1.0f;

            // Each candidate searches a 17 by 17 square around itself for the nearest panel pixel
            // by Euclidean distance.
            for (int dy = -feather; dy <= feather; ++dy)
                for (int dx = -feather; dx <= feather; ++dx)
                    if (isPanel (x + dx, y + dy))
                        nearest = std::min (nearest, std::sqrt ((float) (dx * dx + dy * dy)));

            if (nearest <= (float) feather)
                maskAt (x, y) = (int) (nearest / (float) feather * 255.0f);
        }

    juce::Image result (juce::Image::SingleChannel, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result.setPixelAt (x, y, juce::Colours::white.withAlpha ((juce::uint8) mask[(size_t) (y * width + x)]));

    return result;
}

// glow and ambient scale the two gradients' alphas. mouse places the spot as a fraction of the
// window's width and height.
juce::Image glowLayer (const juce::Image& silhouette, float glow, float ambient, juce::Point<float> mouse)
{
    const auto white = juce::Colours::white;
    const juce::Colour tint { 0xFFFFF5EE };

    juce::Image buffer (juce::Image::ARGB, layout::windowWidth, layout::windowHeight, true);
    const auto size = buffer.getBounds().toFloat();
    const auto reach = std::max (size.getWidth(), size.getHeight());

    {
        juce::Graphics g (buffer);
        // The halo is a radial gradient from the window's centre, reaching 0.95 of the larger
        // side, with the listed stops dimming outward.
        juce::ColourGradient halo (white.withAlpha (glow), size.getCentre(), white.withAlpha (0.0f), size.getCentre().translated (0.95f * reach, 0.0f), true);
        halo.addColour (0.1, white.withAlpha (0.85f * glow));
        halo.addColour (0.25, tint.withAlpha (0.6f * glow));
        halo.addColour (0.4, tint.withAlpha (0.35f * glow));
        halo.addColour (0.55, white.withAlpha (0.2f * glow));
        halo.addColour (0.7, white.withAlpha (0.1f * glow));
        halo.addColour (1.0, white.withAlpha (0.05f * glow));
        g.setGradientFill (halo);
        g.fillAll();

        const juce::Point<float> spotCentre { size.getWidth() * mouse.x, size.getHeight() * mouse.y };
        // The spot reaches a quarter of the larger side and is blended over the halo.
        juce::ColourGradient spot (white.withAlpha (ambient), spotCentre, white.withAlpha (0.0f), spotCentre.translated (0.25f * reach, 0.0f), true);
        spot.addColour (0.15, white.withAlpha (0.75f * ambient));
        spot.addColour (0.3, tint.withAlpha (0.45f * ambient));
        spot.addColour (0.5, white.withAlpha (0.15f * ambient));
        spot.addColour (0.7, white.withAlpha (0.03f * ambient));
        g.setGradientFill (spot);
        g.fillAll();
    }

    const auto mask = glowMask (silhouette);
    const juce::Image::BitmapData pixels (buffer, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData weights (mask, juce::Image::BitmapData::readOnly);

    // Every premultiplied channel is scaled by the mask, hiding the glow over the panel and fading
    // it in across the feather; a mask of 128 roughly halves the glow.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto weight = (float) *weights.getPixelPointer (x, y) / 255.0f;
            auto* pixel = pixels.getPixelPointer (x, y);

            for (int channel = 0; channel < pixels.pixelStride; ++channel)
                pixel[channel] = (juce::uint8) std::lround ((float) pixel[channel] * weight);
        }

    return buffer;
}

//==============================================================================
struct Checks
{
    // Totals across all checks; checkArtwork returns failures.
    int failures = 0, passes = 0;

    void expect (bool ok, const juce::String& what)
    {
        (ok ? passes : failures)++;
        std::cout << (ok ? "ok      " : "FAILED  ") << what << std::endl;
    }

    void expectNear (float actual, float expected, float tolerance, const juce::String& what)
    {
        // The tolerance is inclusive: a difference exactly equal to it passes.
        expect (std::abs (actual - expected) <= tolerance,
                what + ": " + juce::String (actual, 2) + " (expected " + juce::String (expected, 2) + " +- " + juce::String (tolerance, 2) + ")");
    }
};

// The ink of dark print inside an area: pixels clearly darker than the surface around them.
std::optional<juce::Rectangle<float>> inkBounds (const juce::Image& image, juce::Rectangle<int> area, float threshold)
{
    std::optional<juce::Rectangle<float>> ink;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (luma (image.getPixelAt (x, y)) < threshold)
            {
                const juce::Rectangle<float> pixel ((float) x, (float) y, 1.0f, 1.0f);
                // The ink is the union of the 1 by 1 rectangles of the dark pixels, so a single
                // dark pixel at (5, 7) gives centre (5.5, 7.5). The result stays empty when no
                // pixel is dark enough.
                ink = ink.has_value() ? ink->getUnion (pixel) : pixel;
            }

    return ink;
}

constexpr float printThreshold = 170.0f;

void checkSizes (Checks& checks, const juce::File& folder)
{
    struct Expected
    {
        juce::String fileName;
        int width, height;
    };

    // Expected sizes come from the layout, and the background and handle entries come from the
    // same tables generate writes from.
    std::vector<Expected> expected { { "glow_silhouette.png", layout::glowWidth, layout::glowHeight },
                                     { "knob_pointer.png", layout::pointerSize, layout::pointerSize },
                                     { "preset_list.png", layout::presetListWidth, layout::presetListHeight },
                                     { "preset_button.png", layout::presetButtonWidth, layout::presetButtonHeight } };

    for (const auto& variant : backgroundVariants)
        expected.push_back ({ variant.fileName, layout::backgroundWidth, layout::backgroundHeight });

    for (const auto& style : handleStyles)
        expected.push_back ({ style.fileName, layout::handleWidth, layout::handleHeight });

    for (const auto& picture : expected)
    {
        juce::MemoryBlock data;
        const auto file = folder.getChildFile (picture.fileName);
        // A missing file leaves data empty. The size test comes first in the && chain, so no
        // header byte is read from a short block.
        file.loadFileAsData (data);
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());

        // IHDR: width and height big-endian at 16 and 20, bit depth at 24, colour type 6 = RGBA.
        auto word = [&] (size_t at) { return (int) ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]); };
        const auto ok = data.getSize() > 26 && word (16) == picture.width && word (20) == picture.height && bytes[24] == 8 && bytes[25] == 6;
        checks.expect (ok, picture.fileName + " is " + juce::String (picture.width) + " x " + juce::String (picture.height) + " 8-bit RGBA");
    }
}

void checkFrequencyScale (Checks& checks, const juce::Image& window)
{
    for (const auto& label : layout::frequencyLabels)
    {
        const auto x = layout::frequencyToX (label.hz);
        // The search box is 31 by 18 around the label's expected x and y; x is truncated before
        // the box is placed.
        const auto area = juce::Rectangle<int> ((int) x - 15, (int) layout::frequencyLabelY - 9, 31, 18);

        if (const auto ink = inkBounds (window, area, printThreshold))
        {
            checks.expectNear (ink->getCentreX(), x, 0.75f, juce::String ("frequency label ") + label.text + " centre x");
            checks.expectNear (ink->getCentreY(), layout::frequencyLabelY, 1.0f, juce::String ("frequency label ") + label.text + " centre y");
        }
        else
        {
            checks.expect (false, juce::String ("frequency label ") + label.text + " found");
        }
    }
}

void checkDecibelScale (Checks& checks, const juce::Image& window, const juce::String& name)
{
    for (auto y : layout::decibelLabelYs)
    {
        // The box starts at x 55 and is 52 wide, tall enough for one label around each expected y.
        const auto area = juce::Rectangle<int> (55, (int) y - 9, 52, 18);

        if (const auto ink = inkBounds (window, area, printThreshold))
        {
            checks.expectNear (ink->getCentreY(), y, 0.75f, name + " decibel label at " + juce::String (y) + " centre y");
            // The ink's right edge, not its centre, is compared for these labels.
            checks.expectNear (ink->getRight(), layout::decibelLabelRight, 1.0f, name + " decibel label at " + juce::String (y) + " right edge");
        }
        else
        {
            checks.expect (false, name + " decibel label at " + juce::String (y) + " found");
        }
    }
}

// The glow is masked by the silhouette alone, so the painted panel must end where it ends.
void checkPanelOutline (Checks& checks, const juce::Image& window, const juce::Image& silhouette)
{
    // The silhouette is placed with its top-left at the panel's top-left. Pixels in the preset key
    // area are left out below.
    const auto origin = layout::panelBounds.getTopLeft().toInt();
    const auto keyArea = layout::presetKeyArea.toNearestInt();

    auto isPanel = [&] (int x, int y) {
        const auto local = juce::Point<int> (x, y) - origin;
        return silhouette.getBounds().contains (local) && silhouette.getPixelAt (local.x, local.y).getAlpha() > 0;
    };

    int mismatches = 0, edgePixels = 0;
    juce::String firstMismatch;

    // The outer 2 px are skipped so that every ±2 neighbour stays inside the window.
    for (int y = 2; y < layout::windowHeight - 2; ++y)
        for (int x = 2; x < layout::windowWidth - 2; ++x)
        {
            const auto panel = isPanel (x, y);
            const auto nearEdge = panel != isPanel (x - 2, y) || panel != isPanel (x + 2, y) || panel != isPanel (x, y - 2) || panel != isPanel (x, y + 2);
            const auto onEdge = panel != isPanel (x - 1, y) || panel != isPanel (x + 1, y) || panel != isPanel (x, y - 1) || panel != isPanel (x, y + 1);

            // Only pixels exactly two steps from the silhouette's boundary are sampled: one of the
            // ±2 neighbours differs, but no ±1 neighbour does. This keeps anti-aliased edge pixels
            // out of the test.
            if (! nearEdge || onEdge || keyArea.contains (x, y))
                continue;

            ++edgePixels;
            const auto brightness = luma (window.getPixelAt (x, y));

            // Panel pixels must be brighter than 125 and pixels outside must not be. Only the
            // first mismatch is described.
            if ((brightness > 125.0f) != panel && mismatches++ == 0)
                firstMismatch = ", first at " + juce::Point<int> (x, y).toString() + " luma " + juce::String (brightness, 0);
        }

    // At least 2000 sampled pixels are required, so a silhouette that barely overlaps the window
    // cannot pass with no mismatches.
    checks.expect (edgePixels > 2000 && mismatches == 0,
                   "panel edge follows the silhouette (" + juce::String (mismatches) + " of " + juce::String (edgePixels) + " pixels off" + firstMismatch + ")");
}

void checkKnobs (Checks& checks, const juce::Image& window)
{
    // This is the pointer's outer radius at the scale at which the pointer is drawn.
    const auto strokeEnd = layout::pointerOuterRadius * layout::pointerScale;

    for (const auto& centre : layout::knobCentres)
    {
        float brightestOnSphere = 0.0f, darkestAroundWell = 255.0f;

        // 72 samples put one every 5 degrees, taken on two circles: 1.5 px beyond the pointer's
        // reach and 3 px outside the well.
        for (int step = 0; step < 72; ++step)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) step / 72.0f;
            const auto onSphere = centre.getPointOnCircumference (strokeEnd + 1.5f, angle);
            const auto pastWell = centre.getPointOnCircumference (layout::knobWellRadius + 3.0f, angle);
            brightestOnSphere = std::max (brightestOnSphere, lumaAt (window, onSphere.x, onSphere.y));
            darkestAroundWell = std::min (darkestAroundWell, lumaAt (window, pastWell.x, pastWell.y));
        }

        const auto where = centre.toString();
        // The first test passes only if no sample on the inner circle reaches luma 190, and the
        // second only if every sample around the well is above 170.
        checks.expect (brightestOnSphere < 190.0f, "sphere under the pointer's reach at " + where + " (brightest " + juce::String (brightestOnSphere, 0) + ")");
        checks.expect (darkestAroundWell > 170.0f, "panel around the well at " + where + " (darkest " + juce::String (darkestAroundWell, 0) + ")");
    }
}

void checkPresetList (Checks& checks, const Artwork& artwork, const juce::Image& window)
{
    // A copy is drawn on so the window passed in stays unchanged for the checks that follow.
    auto open = window.createCopy();
    {
        juce::Graphics g (open);
        // -1 draws no highlight, so only the names' own ink is measured.
        drawPresetListOpen (g, artwork.presetList, -1);
    }

    for (size_t row = 0; row < layout::presetNames.size(); ++row)
    {
        const auto highlight = layout::presetRow ((int) row);
        const auto name = juce::String ("preset label ") + layout::presetNames[row];

        if (const auto ink = inkBounds (open, highlight.toNearestInt(), printThreshold))
        {
            checks.expectNear (ink->getCentreX(), highlight.getCentreX(), 1.0f, name + " centre x");
            // The name must also keep at least 3 px from its row's top and bottom.
            checks.expect (ink->getY() >= highlight.getY() + 3.0f && ink->getBottom() <= highlight.getBottom() - 3.0f,
                           name + " inside its highlight row (" + ink->toString() + " in " + highlight.toString() + ")");
        }
        else
        {
            checks.expect (false, name + " found");
        }
    }
}

// Where the button picture is opaque it must show what the background paints there.
void checkPresetButton (Checks& checks, const Artwork& artwork, const juce::Image& window)
{
    // The button is drawn alone on a transparent window-sized image, so its pixels share
    // coordinates with the window.
    juce::Image button (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    {
        juce::Graphics g (button);
        g.drawImage (artwork.presetButton, layout::presetKeyArea);
    }

    float totalDifference = 0.0f;
    int opaquePixels = 0;

    for (int y = 0; y < button.getHeight(); ++y)
        for (int x = 0; x < button.getWidth(); ++x)
            if (button.getPixelAt (x, y).getAlpha() == 255)
            {
                totalDifference += std::abs (luma (button.getPixelAt (x, y)) - luma (window.getPixelAt (x, y)));
                ++opaquePixels;
            }

    // max keeps the division defined when no pixel is opaque; the count test then fails the check
    // anyway.
    const auto meanDifference = totalDifference / (float) std::max (opaquePixels, 1);
    checks.expect (opaquePixels > 1500 && meanDifference < 1.5f,
                   "preset button picture matches the painted key (" + juce::String (opaquePixels) + " pixels, mean difference "
                       + juce::String (meanDifference, 2) + ")");
}

// The variants may differ only in the third knob's caption and the decibel scale's two ends,
// and must differ there exactly when their captions or ranges do.
void checkVariant (Checks& checks, const juce::Image& first, const juce::Image& other, const BackgroundVariant& variant)
{
    const auto& reference = backgroundVariants[0];
    const auto third = layout::knobCentres[2];
    // A 60 by 18 box around the third knob's caption. The two end areas are the boxes of the first
    // and third decibel labels.
    const juce::Rectangle<int> captionArea ((int) third.x - 30, (int) layout::knobCaptionY - 9, 60, 18);
    const juce::Rectangle<int> endAreas[] { { 55, (int) layout::decibelLabelYs[0] - 9, 52, 18 },
                                            { 55, (int) layout::decibelLabelYs[2] - 9, 52, 18 } };

    int strayPixels = 0;
    bool captionDiffers = false, endsDiffer = false;

    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            // Colours are compared exactly, so any change at all counts.
            if (first.getPixelAt (x, y) == other.getPixelAt (x, y))
                continue;

            const auto inCaption = captionArea.contains (x, y);
            const auto inEnds = endAreas[0].contains (x, y) || endAreas[1].contains (x, y);
            captionDiffers = captionDiffers || inCaption;
            endsDiffer = endsDiffer || inEnds;
            // Any difference in an area sets that area's flag, and differences anywhere else count
            // as strays.
            strayPixels += inCaption || inEnds ? 0 : 1;
        }

    const juce::String name (variant.fileName);
    checks.expect (strayPixels == 0, name + " differs only in the caption and the scale's ends (" + juce::String (strayPixels) + " stray pixels)");
    // The caption area must differ exactly when the caption text differs, so a matching caption
    // that renders differently also fails.
    checks.expect (captionDiffers == (juce::String (variant.thirdKnobCaption) != reference.thirdKnobCaption), name + " third caption");
    checks.expect (endsDiffer == (variant.rangeDb != reference.rangeDb), name + " decibel scale ends");
}

void checkLogo (Checks& checks, const juce::Image& window)
{
    const auto search = juce::Rectangle<int> (300, 34, 94, 60);

    // The search box is in window pixels, and the threshold is a little lower than printThreshold.
    // The emblem's ink must lie wholly inside logoArea.
    if (const auto emblem = inkBounds (window, search, 160.0f))
        checks.expect (layout::logoArea.contains (*emblem), "emblem " + emblem->toString() + " inside the logo link " + layout::logoArea.toString());
    else
        checks.expect (false, "emblem found");
}

void checkHandles (Checks& checks, const Artwork& artwork)
{
    for (size_t i = 0; i < artwork.handles.size(); ++i)
    {
        const auto& handle = artwork.handles[i];
        juce::Point<float> sum;
        int count = 0;

        for (int y = 0; y < handle.getHeight(); ++y)
            for (int x = 0; x < handle.getWidth(); ++x)
                if (handle.getPixelAt (x, y).getAlpha() > 250)
                {
                    sum += { (float) x + 0.5f, (float) y + 0.5f };
                    ++count;
                }

        const auto centre = sum / (float) std::max (count, 1);
        checks.expect (centre.getDistanceFrom (handle.getBounds().toFloat().getCentre()) < 1.0f,
                       juce::String (handleStyles[i].fileName) + " sphere centred (" + centre.toString() + ")");
    }
}

void checkPointer (Checks& checks, const juce::Image& pointer)
{
    const auto centre = pointer.getBounds().toFloat().getCentre();
    float nearest = 1000.0f, farthest = 0.0f;
    juce::Point<float> direction;

    for (int y = 0; y < pointer.getHeight(); ++y)
        for (int x = 0; x < pointer.getWidth(); ++x)
            if (pointer.getPixelAt (x, y).getAlpha() > 0)
            {
                const juce::Point<float> offset { (float) x + 0.5f - centre.x, (float) y + 0.5f - centre.y };
                nearest = std::min (nearest, offset.getDistanceFromOrigin());
                farthest = std::max (farthest, offset.getDistanceFromOrigin());
                // Offsets are weighted by alpha, so direction points towards where most of the ink
                // lies.
                direction += offset * (float) pointer.getPixelAt (x, y).getAlpha();
            }

    // Because y grows downward, atan2(x, -y) measures clockwise from straight up. Adding 360 keeps
    // the result positive: ink straight up gives 360, and straight left gives -90 + 360 = 270.
    const auto degrees = juce::radiansToDegrees (std::atan2 (direction.x, -direction.y)) + 360.0f;
    // Every visible pixel must lie in a ring 15 to 36 px from the picture's centre.
    checks.expect (nearest >= 15.0f && farthest <= 36.0f, "pointer ink between 15 and 36 px (" + juce::String (nearest, 1) + " to " + juce::String (farthest, 1) + ")");
    checks.expectNear (degrees, layout::pointerAngleDegrees, 1.0f, "pointer angle clockwise from 12 o'clock");
}
} // namespace

//==============================================================================
Artwork loadArtwork (const juce::File& folder)
{
    Artwork artwork;

    // The indices follow backgroundVariants and handleStyles, the same order generate writes. A
    // missing file is not reported here; checkSizes reports it.
    for (size_t i = 0; i < backgroundVariants.size(); ++i)
        artwork.backgrounds[i] = load (folder, backgroundVariants[i].fileName);

    for (size_t i = 0; i < handleStyles.size(); ++i)
        artwork.handles[i] = load (folder, handleStyles[i].fileName);

    artwork.glow = load (folder, "glow_silhouette.png");
    artwork.pointer = load (folder, "knob_pointer.png");
    artwork.presetList = load (folder, "preset_list.png");
    artwork.presetButton = load (folder, "preset_button.png");
    return artwork;
}

juce::Image composePreview (const Artwork& artwork, bool menuOpen)
{
    // The preview always uses the first background variant.
    auto window = drawWindow (artwork.backgrounds[0]);
    juce::Graphics g (window);

    g.saveState();
    // The clip keeps the curve and the handles inside the graph. restoreState removes it before
    // the knobs are drawn.
    g.reduceClipRegion (layout::graphBounds.toNearestInt());
    drawGraphContents (g, artwork);
    g.restoreState();

    // One position per knob, so knobCentres may hold at most four entries.
    const float knobPositions[] { 0.62f, 0.45f, 0.3f, 0.5f };

    for (size_t i = 0; i < layout::knobCentres.size(); ++i)
        drawPointer (g, artwork.pointer, layout::knobCentres[i], knobPositions[i]);

    // The glow is drawn over the knobs, and the open menu over the glow, so the menu stays on top.
    g.drawImageAt (glowLayer (artwork.glow, 0.45f, 0.2f, { 0.3f, 0.1f }), 0, 0);

    if (menuOpen)
        drawPresetListOpen (g, artwork.presetList, 1);

    return window;
}

juce::Image composeSheet (const Artwork& artwork)
{
    constexpr int zoom = 3, gap = 12;
    const auto handleWidth = layout::handleWidth * zoom, handleHeight = layout::handleHeight * zoom;

    // Handles are laid out five to a row in two rows, which holds at most ten. Below them a 360 px
    // strip holds the pointer, the button and the list.
    juce::Image sheet (juce::Image::ARGB, (handleWidth + gap) * 5 + gap, (handleHeight + gap) * 2 + gap + 360, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xFF9A938C));
    g.setColour (juce::Colour (0xFF5E5A56));
    // The darker strip starts just below the handle rows.
    g.fillRect (sheet.getBounds().withTrimmedTop ((handleHeight + gap) * 2 + gap));

    for (size_t i = 0; i < artwork.handles.size(); ++i)
    {
        const auto column = (int) i % 5, row = (int) i / 5;
        g.drawImage (artwork.handles[i], { (float) (gap + column * (handleWidth + gap)), (float) (gap + row * (handleHeight + gap)),
                                           (float) handleWidth, (float) handleHeight });
    }

    const auto top = (float) ((handleHeight + gap) * 2 + gap + gap);
    g.drawImage (artwork.pointer, { (float) gap, top, 333.0f, 333.0f });
    g.drawImage (artwork.presetButton, { 360.0f, top, 230.0f, 236.0f });
    g.drawImageAt (artwork.presetList, 610, (int) top);
    return sheet;
}

int checkArtwork (const Artwork& artwork, const juce::File& folder)
{
    Checks checks;
    checkSizes (checks, folder);

    // Drawn once and compared with each later variant.
    const auto firstWindow = drawWindow (artwork.backgrounds[0]);

    for (size_t i = 0; i < artwork.backgrounds.size(); ++i)
    {
        const auto window = drawWindow (artwork.backgrounds[i]);
        checkDecibelScale (checks, window, backgroundVariants[i].fileName);

        if (i > 0)
        {
            checkVariant (checks, firstWindow, window, backgroundVariants[i]);
        }
        else
        {
            checkFrequencyScale (checks, window);
            checkPanelOutline (checks, window, artwork.glow);
            checkKnobs (checks, window);
            checkPresetList (checks, artwork, window);
            checkPresetButton (checks, artwork, window);
            checkLogo (checks, window);
        }
    }

    // Handles and the pointer are checked once, apart from the background variants.
    checkHandles (checks, artwork);
    checkPointer (checks, artwork.pointer);

    std::cout << checks.passes << " passed, " << checks.failures << " failed" << std::endl;
    return checks.failures;
}
