/*
 * Draws the shaded pieces that several pictures share: glossy spheres, pressed-in print, the
 * preset key cap and the emblem. Each piece turns a path into a coverage mask with
 * canvas.coverage, then paints layers in order: drop shadows under the mask, a gradient fill,
 * inner shadows along its edges, and elliptical highlight spots. Later layers sit on earlier ones.
 * Negative inner-shadow offsets put their colour on the lower right edges and positive ones on the
 * upper left, to match light from the top left. All coordinates are in the canvas's own space,
 * whatever transform the canvas was built with.
 */
#include "Parts.h"

#include "Layout.h"

namespace
{
// A full circle as a path, used for the spheres' masks and for the two overlapping discs of the
// emblem.
juce::Path circle (juce::Point<float> centre, float radius)
{
    juce::Path path;
    path.addEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    return path;
}

// A soft round spot stretched into an ellipse and tilted, for reflections on curved surfaces;
// it lights only the surface it lies on.
void fillSpot (Canvas& canvas, const Mask& surface, juce::Point<float> centre, juce::Point<float> radii, float tiltRadians, juce::Colour colour)
{
    // The gradient is built on a unit circle at the origin: full colour in the middle, 55% alpha
    // at 0.45 of the way out, and clear at radius 1.
    juce::ColourGradient spot (colour, 0.0f, 0.0f, colour.withAlpha (0.0f), 1.0f, 0.0f, true);
    spot.addColour (0.45, colour.withMultipliedAlpha (0.55f));

    // One transform sizes, tilts and places both the disc and its gradient, so the fade reaches
    // zero exactly at the ellipse's rim; radii of (15, 9.6) give a disc 30 by 19.2 px before
    // tilting.
    const auto placement = juce::AffineTransform::scale (radii.x, radii.y).rotated (tiltRadians).translated (centre);

    juce::Path disc;
    disc.addEllipse (-1.0f, -1.0f, 2.0f, 2.0f);
    disc.applyTransform (placement);

    // Multiplying by the surface mask clips the spot to the shape it lies on, so any part hanging
    // past a sphere's edge lights nothing.
    canvas.paint (canvas.coverage (disc).multiply (surface), juce::FillType (spot).transformed (placement));
}

void drawKeyCap (Canvas& canvas, const juce::Path& cap, juce::Rectangle<float> bounds)
{
    const auto shape = canvas.coverage (cap);

    // A broad soft shadow and a tight contact shadow together lift the cap off the panel.
    canvas.dropShadow (shape, palette::shadow.withAlpha (0.45f), 4.0f, { 2.5f, 4.5f });
    canvas.dropShadow (shape, palette::shadow.withAlpha (0.3f), 0.8f, { 0.4f, 1.0f });

    canvas.paint (shape, juce::ColourGradient (juce::Colour (0xFFF8F5F1), bounds.getTopLeft(),
                                               juce::Colour (0xFFDCD5CD), bounds.getBottomRight(), false));
    // The highlight is centred about a third in from the top left and is half as wide as the cap.
    fillSpot (canvas, shape, bounds.getRelativePoint (0.32f, 0.28f), { bounds.getWidth() * 0.5f, bounds.getHeight() * 0.4f }, 0.0f,
              juce::Colours::white.withAlpha (0.5f));

    // A dark inner edge on the lower right and a bright rim on the upper left give the cap its
    // bevel.
    canvas.innerShadow (shape, palette::shadow.withAlpha (0.22f), 2.5f, { -1.5f, -2.0f });
    canvas.innerShadow (shape, juce::Colours::white.withAlpha (0.95f), 1.0f, { 1.0f, 1.3f });
}

void drawChevron (Canvas& canvas, juce::Point<float> centre)
{
    juce::Path chevron;
    // A V that is 15 px wide and 7.5 px deep, with its point 4 px below the centre.
    chevron.startNewSubPath (centre.translated (-7.5f, -3.5f));
    chevron.lineTo (centre.translated (0.0f, 4.0f));
    chevron.lineTo (centre.translated (7.5f, -3.5f));

    juce::Path outline;
    // Stroked into an outline so printShape can fill it with ink and highlight; round joins and
    // caps soften the point and the tips.
    juce::PathStrokeType (2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, chevron);
    printShape (canvas, outline);
}

juce::Path wave (juce::Point<float> centre, float halfWidth, float rise)
{
    juce::Path path;
    // An S curve from lower left to upper right. The control points sit at 1.9 times the rise, so
    // the line dips, climbs steeply through the centre, then flattens.
    path.startNewSubPath (centre.translated (-halfWidth, rise));
    path.cubicTo (centre.translated (-halfWidth * 0.3f, rise * 1.9f),
                  centre.translated (halfWidth * 0.3f, -rise * 1.9f),
                  centre.translated (halfWidth, -rise));
    return path;
}
} // namespace

void drawSphere (Canvas& canvas, juce::Point<float> centre, float radius, juce::Colour body, float shadowLength)
{
    const auto ball = circle (centre, radius);
    const auto shape = canvas.coverage (ball);

    // The soft shadow scales with shadowLength and the contact shadow with the radius; a radius of
    // 30 gives a contact shadow offset by 0.6 by 1.5 px.
    canvas.dropShadow (shape, palette::shadow.withAlpha (0.4f), shadowLength * 0.75f, { shadowLength * 0.5f, shadowLength });
    canvas.dropShadow (shape, palette::shadow.withAlpha (0.35f), radius * 0.04f, { radius * 0.02f, radius * 0.05f });

    // Radial shading runs from a bright point up and left of centre to dark about 1.72 radii away.
    // At radius 30 that is about 52 px, so the lower right edge sits deep in the darker part.
    juce::ColourGradient shading (body.brighter (0.45f), centre.translated (-radius * 0.38f, -radius * 0.45f),
                                  body.darker (0.7f), centre.translated (radius * 0.75f, radius * 0.85f), true);
    shading.addColour (0.45, body);
    canvas.paint (shape, shading);

    // Light thrown back from the panel onto the lower right, and the edge turning away.
    canvas.innerShadow (shape, palette::warmLight.withAlpha (0.3f), radius * 0.1f, { -radius * 0.06f, -radius * 0.08f });
    // A zero offset darkens the whole rim evenly.
    canvas.innerShadow (shape, palette::shadow.withAlpha (0.3f), radius * 0.12f, {});

    // A broad soft highlight, then a small hot one just beyond it, both tilted by the same -0.55
    // radians.
    fillSpot (canvas, shape, centre.translated (-radius * 0.3f, -radius * 0.42f), { radius * 0.52f, radius * 0.32f },
              -0.55f, juce::Colours::white.withAlpha (0.55f));
    fillSpot (canvas, shape, centre.translated (-radius * 0.36f, -radius * 0.48f), { radius * 0.17f, radius * 0.11f },
              -0.55f, juce::Colours::white.withAlpha (0.9f));
}

void printShape (Canvas& canvas, const juce::Path& outline, juce::Colour ink)
{
    // A copy 0.8 px lower is filled first, so the ink covers all of it except a sliver under
    // downward-facing edges.
    juce::Path highlight (outline);
    highlight.applyTransform (juce::AffineTransform::translation (0.0f, 0.8f));

    canvas.fill (highlight, juce::Colours::white.withAlpha (0.7f));
    canvas.fill (outline, ink);
}

void drawPresetKey (Canvas& canvas)
{
    // The cap is a 52 px square 1.5 px above the key area's centre; the chevron then sits 0.5 px
    // below the cap's centre.
    const auto capBounds = juce::Rectangle<float> (52.0f, 52.0f).withCentre (layout::presetKeyArea.getCentre().translated (0.0f, -1.5f));

    juce::Path cap;
    cap.addRoundedRectangle (capBounds, 14.0f);

    drawKeyCap (canvas, cap, capBounds);
    drawChevron (canvas, capBounds.getCentre().translated (0.0f, 0.5f));
}

void drawEmblem (Canvas& canvas, juce::Point<float> centre)
{
    // Two circles whose overlap is a lens 22 px wide and 46 px tall.
    constexpr float halfWidth = 11.0f, halfHeight = 23.0f;
    // Radius chosen so that two circles, each reaching 11 px past the centre, cross 23 px above
    // and below it: (121 + 529) / 22 ≈ 29.55.
    constexpr float radius = (halfWidth * halfWidth + halfHeight * halfHeight) / (2.0f * halfWidth);

    // Each circle's centre sits about 18.55 px to one side, so its far rim passes 11 px beyond the
    // emblem's centre; multiplying the masks keeps only the overlap.
    auto shape = canvas.coverage (circle (centre.translated (radius - halfWidth, 0.0f), radius));
    shape.multiply (canvas.coverage (circle (centre.translated (halfWidth - radius, 0.0f), radius)));

    juce::Path cut;
    // The wave runs 3 px past each side of the lens, so the 2.6 px cut splits the lens fully in
    // two.
    juce::PathStrokeType (2.6f).createStrokedPath (cut, wave (centre.translated (0.0f, 1.0f), halfWidth + 3.0f, 6.0f));
    shape.subtract (canvas.coverage (cut));

    // Dark below right and white above left make the lens read as raised.
    canvas.dropShadow (shape, palette::shadow.withAlpha (0.3f), 2.0f, { 1.6f, 2.2f });
    canvas.dropShadow (shape, juce::Colours::white, 1.5f, { -1.2f, -1.5f });

    const auto bounds = juce::Rectangle<float> (halfWidth * 2.0f, halfHeight * 2.0f).withCentre (centre);
    canvas.paint (shape, juce::ColourGradient (juce::Colour (0xFF8A847F), bounds.getTopLeft(),
                                               juce::Colour (0xFF5F5B57), bounds.getBottomRight(), false));
    canvas.innerShadow (shape, juce::Colours::white.withAlpha (0.45f), 0.8f, { 0.8f, 1.0f });
    canvas.innerShadow (shape, palette::shadow.withAlpha (0.35f), 0.8f, { -0.6f, -0.8f });
}
