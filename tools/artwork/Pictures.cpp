/*
 * Paints each picture the editor loads: the double-size backgrounds, the glow silhouette, the knob
 * pointer, the sphere handles, and the preset list and key. Each public function builds a Canvas
 * whose transform maps the window coordinates from Layout.h onto the picture's pixels. That way
 * the shared drawing helpers place details under the editor's live components. drawBackgroundBase
 * paints everything common to the backgrounds; drawBackground copies that image and adds only a
 * variant's third knob caption and outer decibel labels. Helpers are called back to front, since
 * each paints over what is already on the canvas.
 */
#include "Pictures.h"

#include "Layout.h"
#include "Parts.h"

namespace
{
TextStyle labelStyle (const Typefaces& typefaces) { return { juce::Font (typefaces.label).withHeight (11.5f), 0.12f }; }
TextStyle scaleStyle (const Typefaces& typefaces) { return { juce::Font (typefaces.scale).withHeight (10.5f), 0.02f }; }

// JUCE measures the angle clockwise from straight up, so 0 gives the point above the centre and 90
// gives the point to its right.
juce::Point<float> polar (juce::Point<float> centre, float radius, float degreesClockwiseFromTop)
{
    return centre.getPointOnCircumference (radius, juce::degreesToRadians (degreesClockwiseFromTop));
}

//==============================================================================
void drawSurround (Canvas& canvas)
{
    juce::Path everything;
    // The rectangle reaches one pixel past every window edge, so the edges are fully covered
    // rather than anti-aliased.
    everything.addRectangle (-1.0f, -1.0f, (float) layout::windowWidth + 2.0f, (float) layout::windowHeight + 2.0f);

    canvas.fill (everything, juce::ColourGradient (juce::Colour (0xFF67625D), 0.0f, 0.0f,
                                                   juce::Colour (0xFF47433F), 0.0f, (float) layout::windowHeight, false));
}

void drawPanel (Canvas& canvas)
{
    const auto shape = canvas.coverage (layout::panelOutline());
    const auto& bounds = layout::panelBounds;

    canvas.paint (shape, juce::ColourGradient (juce::Colour (0xFFF4EFE9), bounds.getTopLeft(),
                                               juce::Colour (0xFFE2DAD0), bounds.getBottomRight(), false));

    // A cushion: the edges roll away from the light, the top left catching it.
    canvas.innerShadow (shape, palette::shadow.withAlpha (0.3f), 13.0f, { -6.0f, -9.0f });
    canvas.innerShadow (shape, juce::Colours::white.withAlpha (0.9f), 8.0f, { 5.0f, 7.0f });
    // Two thin layers follow the broad ones: a sharp highlight on the upper left rim and a faint
    // dark line on the lower right.
    canvas.innerShadow (shape, juce::Colours::white.withAlpha (0.8f), 0.6f, { 0.8f, 1.0f });
    canvas.innerShadow (shape, palette::shadow.withAlpha (0.2f), 0.8f, { -0.8f, -1.0f });
}

void drawPanelShadow (Canvas& canvas)
{
    // Kept apart from drawPanel so the glow silhouette can reuse the panel without its shadow. It
    // must be painted before the panel, which hides its inner part.
    const auto shape = canvas.coverage (layout::panelOutline());
    canvas.dropShadow (shape, palette::shadow.withAlpha (0.55f), 10.0f, { 3.0f, 8.0f });
    canvas.dropShadow (shape, palette::shadow.withAlpha (0.35f), 1.5f, { 0.5f, 1.5f });
}

void drawLogo (Canvas& canvas, const Typefaces& typefaces)
{
    const auto centreX = layout::logoArea.getCentreX();
    // The emblem and name are stacked on the logo link's centre line, at fixed heights of 66 and
    // 106 px.
    drawEmblem (canvas, { centreX, 66.0f });

    const TextStyle nameStyle { juce::Font (typefaces.name).withHeight (15.0f), 0.38f };
    printShape (canvas, textOutline ("VARNOX", nameStyle, { centreX, 106.0f }));
}

//==============================================================================
// The knob's travel, as its pointer shows it: from its start to its end past the picture's own angle.
void drawKnobTicks (Canvas& canvas, juce::Point<float> centre)
{
    constexpr int ticks = 11;

    for (int i = 0; i < ticks; ++i)
    {
        // Eleven dots give ten equal steps, so i = 5 falls midway through the travel; the first
        // and last dots are drawn larger to mark the ends.
        const auto degrees = layout::pointerAngleDegrees + EditorLayout::pointerStartDegrees
                             + EditorLayout::pointerTravelDegrees * (float) i / (float) (ticks - 1);
        const auto size = (i == 0 || i == ticks - 1) ? 3.2f : 2.4f;

        juce::Path dot;
        // The ring of dots sits 7.5 px outside the 36.5 px well, at 44 px from the centre.
        dot.addEllipse (juce::Rectangle<float> (size, size).withCentre (polar (centre, layout::knobWellRadius + 7.5f, degrees)));
        printShape (canvas, dot, palette::darkDetail.withAlpha (0.75f));
    }
}

void drawKnobWell (Canvas& canvas, juce::Point<float> centre)
{
    juce::Path well;
    well.addEllipse (juce::Rectangle<float> (layout::knobWellRadius * 2.0f, layout::knobWellRadius * 2.0f).withCentre (centre));

    const auto shape = canvas.coverage (well);
    const auto bounds = well.getBounds();

    // Darker at the top left than at the bottom right, the reverse of the panel, so the well reads
    // as sunk.
    canvas.paint (shape, juce::ColourGradient (juce::Colour (0xFFE2DBD3), bounds.getTopLeft(),
                                               juce::Colour (0xFFF2EDE7), bounds.getBottomRight(), false));
    // Shadow on the upper left inner edge and light on the lower right deepen the recess.
    canvas.innerShadow (shape, palette::shadow.withAlpha (0.4f), 3.0f, { 2.0f, 3.0f });
    canvas.innerShadow (shape, juce::Colours::white.withAlpha (0.9f), 1.5f, { -1.2f, -1.6f });
}

void drawKnobs (Canvas& canvas, const Typefaces& typefaces)
{
    // Indexed in step with knobCentres. The third knob's caption differs between backgrounds, so
    // drawBackground adds it instead.
    const char* captions[] { "GAIN", "FREQ", nullptr, "TONE" };

    for (size_t i = 0; i < layout::knobCentres.size(); ++i)
    {
        const auto centre = layout::knobCentres[i];
        // Drawn as well, then ticks, then sphere: the 30 px sphere covers the well's centre and
        // leaves a 6.5 px ring of it showing, while the ticks lie outside the well.
        drawKnobWell (canvas, centre);
        drawKnobTicks (canvas, centre);
        drawSphere (canvas, centre, layout::knobSphereRadius, palette::knobBody, 4.8f);

        if (captions[i] != nullptr)
            printShape (canvas, textOutline (captions[i], labelStyle (typefaces), { centre.x, layout::knobCaptionY }));
    }
}

//==============================================================================
void drawScreenBezel (Canvas& canvas, const juce::Path& screen)
{
    juce::Path rim;
    // The rim's corner radius is 1.5 more than the screen's 9, so the ring left after subtracting
    // the screen stays 1.5 px wide around the corners too.
    rim.addRoundedRectangle (layout::graphBounds.expanded (1.5f), 10.5f);

    auto ring = canvas.coverage (rim);
    ring.subtract (canvas.coverage (screen));

    const auto& bounds = layout::graphBounds;
    // Dark on the top left edge and white on the bottom right, like the rim of a recessed screen.
    juce::ColourGradient light (palette::shadow.withAlpha (0.3f), bounds.getTopLeft(),
                                juce::Colours::white, bounds.getBottomRight(), false);
    light.addColour (0.45, juce::Colours::white.withAlpha (0.2f));
    canvas.paint (ring, light);
}

void drawGrid (Canvas& canvas)
{
    const auto& plot = layout::plotBounds;
    const juce::PathStrokeType hairline (1.0f);

    auto strokeLine = [&] (juce::Line<float> line, float alpha) {
        juce::Path path;
        path.addLineSegment (line, 0.0f);
        canvas.stroke (path, hairline, juce::Colours::white.withAlpha (alpha));
    };

    auto verticalLine = [&] (float hz, float alpha) {
        strokeLine ({ layout::frequencyToX (hz), plot.getY(), layout::frequencyToX (hz), plot.getBottom() }, alpha);
    };

    // Faint lines at 2 to 9 times each decade: 20 to 90 Hz, 200 to 900 Hz and 2 to 9 kHz.
    for (float decade : { 10.0f, 100.0f, 1000.0f })
        for (int step = 2; step <= 9; ++step)
        {
            const auto hz = decade * (float) step;

            if (hz >= 20.0f && hz <= 20000.0f)
                verticalLine (hz, 0.05f);
        }

    // The labelled frequencies stand out, and so does 10 kHz, the one decade without a label.
    for (const auto& label : layout::frequencyLabels)
        verticalLine (label.hz, 0.09f);

    verticalLine (10000.0f, 0.09f);

    // Five horizontal lines split the plot into quarters. The middle one, quarter 2, is the plot's
    // centre line where the 0dB label sits, and it is drawn brighter.
    for (int quarter = 0; quarter <= 4; ++quarter)
    {
        const auto y = plot.getY() + plot.getHeight() * (float) quarter / 4.0f;
        strokeLine ({ plot.getX(), y, plot.getRight(), y }, quarter == 2 ? 0.12f : 0.07f);
    }
}

void drawGraphScreen (Canvas& canvas)
{
    juce::Path screen;
    screen.addRoundedRectangle (layout::graphBounds, 9.0f);
    const auto shape = canvas.coverage (screen);
    const auto& bounds = layout::graphBounds;

    // The bezel goes first and the screen over it. The grid lies on the screen, and the inner
    // shadows come last so they also darken the grid near the edges.
    drawScreenBezel (canvas, screen);
    canvas.paint (shape, juce::ColourGradient (juce::Colour (0xFF8F8882), bounds.getTopLeft(),
                                               juce::Colour (0xFFA49D95), bounds.getBottomLeft(), false));
    drawGrid (canvas);

    // Shadows offset down and right darken the upper left inner edge, so the screen looks set into
    // the panel.
    canvas.innerShadow (shape, palette::shadow.withAlpha (0.55f), 5.0f, { 2.5f, 3.5f });
    canvas.innerShadow (shape, palette::shadow.withAlpha (0.3f), 0.8f, { 0.7f, 0.9f });
    canvas.innerShadow (shape, juce::Colours::white.withAlpha (0.12f), 2.0f, { -1.2f, -1.5f });
}

void drawFrequencyScale (Canvas& canvas, const Typefaces& typefaces)
{
    for (const auto& label : layout::frequencyLabels)
        printShape (canvas, textOutline (label.text, scaleStyle (typefaces), { layout::frequencyToX (label.hz), layout::frequencyLabelY }));

    // Only 0 dB is common to every background; drawBackground adds the outer decibel labels per
    // variant. This label is right-aligned at x = 101 on the plot's centre line.
    printShape (canvas, textOutline ("0dB", scaleStyle (typefaces), { layout::decibelLabelRight, layout::decibelLabelYs[1] }, Align::right));
}

void drawSmallPrint (Canvas& canvas, const Typefaces& typefaces)
{
    const TextStyle style { juce::Font (typefaces.scale).withHeight (9.5f), 0.3f };
    // Centred under the panel at y = 547, in print slightly lighter than the rest.
    printShape (canvas, textOutline ("SIX-BAND EQUALISER", style, { layout::panelBounds.getCentreX(), 547.0f }),
               palette::darkDetail.withAlpha (0.85f));
}

//==============================================================================
// The open menu's list, drawn in window coordinates: the editor squeezes the picture into
// (530, 4, 181, 201), so everything here is pre-stretched to come out undistorted.
void drawListPanel (Canvas& canvas, juce::Rectangle<float> bounds)
{
    juce::Path panel;
    panel.addRoundedRectangle (bounds, 13.0f);
    const auto shape = canvas.coverage (panel);

    // A soft shadow below and a thin one directly under the edge make the list float over the
    // window.
    canvas.dropShadow (shape, palette::shadow.withAlpha (0.4f), 7.0f, { 2.0f, 6.0f });
    canvas.dropShadow (shape, palette::shadow.withAlpha (0.25f), 1.0f, { 0.0f, 1.0f });
    canvas.paint (shape, juce::ColourGradient (juce::Colour (0xFFF9F6F2), bounds.getTopLeft(),
                                               juce::Colour (0xFFEDE7E0), bounds.getBottomLeft(), false));
    // A white line along the top inside edge and a faint dark one along the bottom.
    canvas.innerShadow (shape, juce::Colours::white, 0.8f, { 0.0f, 1.2f });
    canvas.innerShadow (shape, palette::shadow.withAlpha (0.12f), 1.0f, { 0.0f, -1.0f });
}

void drawListSeparators (Canvas& canvas)
{
    for (int row = 1; row < (int) layout::presetNames.size(); ++row)
    {
        // Each separator lies midway between the row above and this row; with five names this
        // draws four lines.
        const auto y = (layout::presetRow (row - 1).getBottom() + layout::presetRow (row).getY()) * 0.5f;
        // The lines are inset 14 px from each end of the highlight row's width.
        const auto left = layout::presetRowLeft + 14.0f;
        const auto right = layout::presetRowLeft + layout::presetRowWidth - 14.0f;

        juce::Path line;
        line.addLineSegment ({ left, y, right, y }, 0.0f);
        canvas.stroke (line, juce::PathStrokeType (0.8f), palette::darkDetail.withAlpha (0.16f));
    }
}
} // namespace

//==============================================================================
juce::Image drawBackgroundBase (const Typefaces& typefaces)
{
    // Drawn at twice the window's size; the transform lets every helper work in window pixels.
    Canvas canvas (layout::backgroundWidth, layout::backgroundHeight, layout::windowToBackground);

    // Order matters: the surround first, then the panel's shadow before the panel, then the
    // details on top.
    drawSurround (canvas);
    drawPanelShadow (canvas);
    drawPanel (canvas);
    drawLogo (canvas, typefaces);
    drawKnobs (canvas, typefaces);
    drawGraphScreen (canvas);
    drawFrequencyScale (canvas, typefaces);
    drawSmallPrint (canvas, typefaces);
    drawPresetKey (canvas);

    return canvas.getImage();
}

juce::Image drawBackground (const juce::Image& base, const BackgroundVariant& variant, const Typefaces& typefaces)
{
    // Painting on a copy leaves the base untouched, so it can be reused for each variant.
    Canvas canvas (base.createCopy(), layout::windowToBackground);

    const auto thirdKnob = layout::knobCentres[2];
    printShape (canvas, textOutline (variant.thirdKnobCaption, labelStyle (typefaces), { thirdKnob.x, layout::knobCaptionY }));

    const auto range = juce::String (variant.rangeDb);
    // U+2212 is the typographic minus sign, used instead of a hyphen.
    const auto minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
    // The same number marks both ends of the plot, with "+" at the top and the minus sign at the
    // bottom, right-aligned like 0dB.
    printShape (canvas, textOutline ("+" + range, scaleStyle (typefaces), { layout::decibelLabelRight, layout::decibelLabelYs[0] }, Align::right));
    printShape (canvas, textOutline (minus + range, scaleStyle (typefaces), { layout::decibelLabelRight, layout::decibelLabelYs[2] }, Align::right));

    return canvas.getImage();
}

juce::Image drawGlowSilhouette()
{
    const auto& origin = layout::panelBounds.getTopLeft();
    // Translating by the panel's top left (42, 33) puts the panel at the origin of a canvas
    // exactly its size, 609 by 539. This is at window scale, not the backgrounds' double scale.
    Canvas canvas (layout::glowWidth, layout::glowHeight, juce::AffineTransform::translation (-origin));

    // Only the panel is drawn, without drawPanelShadow, so the glow follows the panel's own
    // outline.
    drawPanel (canvas);
    return canvas.getImage();
}

juce::Image drawKnobPointer()
{
    const auto size = (float) layout::pointerSize;
    // The centre is (55.5, 55.5), the middle of the 111 px square.
    const juce::Point<float> centre { size * 0.5f, size * 0.5f };
    constexpr float thickness = 5.0f;

    Canvas canvas (layout::pointerSize, layout::pointerSize, {});

    // Round caps reach half the thickness past each end; the ink stays within 16 to 35 px.
    juce::Path stroke;
    stroke.startNewSubPath (polar (centre, layout::pointerInnerRadius + thickness * 0.5f, layout::pointerAngleDegrees));
    stroke.lineTo (polar (centre, layout::pointerOuterRadius - thickness * 0.5f, layout::pointerAngleDegrees));

    // The stroke points along pointerAngleDegrees, the same angle drawKnobTicks counts its ticks
    // from.
    canvas.stroke (stroke, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), palette::pointer);
    return canvas.getImage();
}

juce::Image drawHandle (juce::Colour colour)
{
    Canvas canvas (layout::handleWidth, layout::handleHeight, {});
    // A 25 px sphere centred in the handle picture, with a shorter shadow than the knobs' 4.8.
    drawSphere (canvas, { (float) layout::handleWidth * 0.5f, (float) layout::handleHeight * 0.5f }, 25.0f, colour, 2.4f);
    return canvas.getImage();
}

juce::Image drawPresetList (const Typefaces& typefaces)
{
    const auto& area = layout::presetListArea;
    // Maps presetListArea onto the 242 by 310 picture, stretching each axis separately, so the
    // editor's squeeze into its own rectangle undoes the stretch.
    Canvas canvas (layout::presetListWidth, layout::presetListHeight,
                   juce::AffineTransform::translation (-area.getTopLeft())
                       .scaled ((float) layout::presetListWidth / area.getWidth(), (float) layout::presetListHeight / area.getHeight()));

    // The union of the first and last rows spans every row; the panel pads it by 11 px at the
    // sides and 9 px at top and bottom.
    const auto rows = layout::presetRow (0).getUnion (layout::presetRow ((int) layout::presetNames.size() - 1));
    drawListPanel (canvas, rows.expanded (11.0f, 9.0f));
    drawListSeparators (canvas);

    const TextStyle nameStyle { juce::Font (typefaces.scale).withHeight (13.5f), 0.02f };

    for (size_t row = 0; row < layout::presetNames.size(); ++row)
        printShape (canvas, textOutline (layout::presetNames[row], nameStyle, layout::presetRow ((int) row).getCentre()));

    return canvas.getImage();
}

juce::Image drawPresetButton()
{
    const auto& area = layout::presetKeyArea;
    // Maps the key area onto the 115 by 118 picture, so the same drawPresetKey used on the
    // background fills this picture.
    Canvas canvas (layout::presetButtonWidth, layout::presetButtonHeight,
                   juce::AffineTransform::translation (-area.getTopLeft())
                       .scaled ((float) layout::presetButtonWidth / area.getWidth(), (float) layout::presetButtonHeight / area.getHeight()));

    drawPresetKey (canvas);
    return canvas.getImage();
}
