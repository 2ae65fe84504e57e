/*
 * Draws the preset key and, once it is pressed, a list of programs over the whole parent, and
 * turns a press on a row into a program change. hitTest lets only the key take presses while
 * closed and every point while open, so mouseDown either opens the list or picks a row with rowAt
 * and closes. All list geometry comes from openMenuArea, the menu bounds moved by the saved closed
 * position, so open must save closedBounds before it grows.
 */
#include "PresetMenuComponent.h"

#include "PluginProcessor.h"

#include <BinaryData.h>

namespace
{
const juce::Colour highlightColour { 0x595A3C28 };
} // namespace

PresetMenuComponent::PresetMenuComponent (VARNOXAudioProcessor& processor)
    : processorRef (processor),
      buttonImage (juce::ImageCache::getFromMemory (BinaryData::preset_button_png, BinaryData::preset_button_pngSize)),
      menuImage (juce::ImageCache::getFromMemory (BinaryData::preset_list_png, BinaryData::preset_list_pngSize))
{
}

PresetMenuComponent::~PresetMenuComponent() = default;

bool PresetMenuComponent::hitTest (int x, int y)
{
    // Closed, presses off the key fall through to the components beneath; open, every point is
    // taken, so a press anywhere closes the list.
    return isOpen || buttonBounds.contains (x, y);
}

void PresetMenuComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();

    if (! isOpen)
    {
        if (buttonBounds.contains (position))
            open();

        return;
    }

    // rowAt gives noRow outside the hit area, so a press off the rows only closes the list.
    const auto row = rowAt (position.toFloat());

    // Program 0, the neutral start, is not on the list.
    if (row != noRow)
        processorRef.setCurrentProgram (row + 1);

    close();
}

void PresetMenuComponent::mouseMove (const juce::MouseEvent& e)
{
    if (isOpen)
        hover (rowAt (e.getPosition().toFloat()));
}

void PresetMenuComponent::mouseExit (const juce::MouseEvent&)
{
    hover (noRow);
}

// The open list covers the whole editor; only the rows whose highlight changes are redrawn.
void PresetMenuComponent::hover (int row)
{
    // A move within the same row redraws nothing.
    if (row == hoveredItem)
        return;

    // repaintRow ignores noRow, so moving onto or off the list redraws just one row.
    repaintRow (hoveredItem);
    hoveredItem = row;
    repaintRow (hoveredItem);
}

void PresetMenuComponent::repaintRow (int row)
{
    if (row >= 0 && row < numRows)
        repaint (highlightArea (row).getSmallestIntegerContainer().expanded (1));
}

// Open, the list and its highlights (the end rows bound the others); closed, the key unless the
// window's picture shows it.
juce::Rectangle<int> PresetMenuComponent::drawnArea() const
{
    if (isOpen)
        return listArea().getUnion (highlightArea (0)).getUnion (highlightArea (numRows - 1)).getSmallestIntegerContainer().expanded (1);

    return showButtonImage && buttonImage.isValid() ? buttonBounds : juce::Rectangle<int>();
}

void PresetMenuComponent::paint (juce::Graphics& g)
{
    if (! isOpen)
    {
        if (showButtonImage && buttonImage.isValid())
            g.drawImage (buttonImage, buttonBounds.toFloat());

        return;
    }

    if (menuImage.isValid())
    {
        // Stretched on both axes: the artwork is drawn pre-squeezed to come out undistorted.
        const auto area = listArea();
        // Each axis is scaled by the list area over the image size, so a 200-point-wide area over
        // a 400-pixel-wide image gives 0.5; the scaled picture is then moved to the area's corner.
        g.drawImageTransformed (menuImage, juce::AffineTransform::scale (area.getWidth() / (float) menuImage.getWidth(),
                                                                         area.getHeight() / (float) menuImage.getHeight())
                                               .translated (area.getTopLeft()));
    }

    // No highlight while the mouse is off the rows or has not moved since the list opened.
    if (hoveredItem < 0 || hoveredItem >= numRows)
        return;

    const auto highlight = highlightArea (hoveredItem);
    const auto first = hoveredItem == 0;
    const auto last = hoveredItem == numRows - 1;

    // The end rows follow the rounded corners of the list's panel.
    juce::Path shape;
    // The four flags are top-left, top-right, bottom-left and bottom-right, so the first row
    // rounds only its top, the last row only its bottom, and middle rows no corner.
    shape.addRoundedRectangle (highlight.getX(), highlight.getY(), highlight.getWidth(), highlight.getHeight(),
                               EditorLayout::presetHighlightRadius, EditorLayout::presetHighlightRadius, first, first, last, last);
    g.setColour (highlightColour);
    g.fillPath (shape);
}

juce::Rectangle<float> PresetMenuComponent::openMenuArea() const
{
    // menuBounds is relative to the closed origin; adding that origin gives parent coordinates,
    // which match this component's own once open puts it at the parent's local bounds.
    return (menuBounds + closedBounds.getPosition()).toFloat();
}

juce::Rectangle<float> PresetMenuComponent::listArea() const
{
    return openMenuArea().translated (EditorLayout::presetListShift, 0.0f);
}

juce::Rectangle<float> PresetMenuComponent::hitArea() const
{
    return EditorLayout::presetHitArea (openMenuArea());
}

juce::Rectangle<float> PresetMenuComponent::highlightArea (int row) const
{
    jassert (row >= 0 && row < numRows);

    return EditorLayout::presetHighlight (openMenuArea(), row);
}

int PresetMenuComponent::rowAt (juce::Point<float> position) const
{
    const auto area = hitArea();

    if (! area.contains (position))
        return noRow;

    // A point 2.5 row heights below the hit area's top gives row 2; jlimit keeps a point on the
    // bottom edge in the last row.
    return juce::jlimit (0, numRows - 1, (int) ((position.y - area.getY()) / EditorLayout::presetHitRowHeight));
}

void PresetMenuComponent::open()
{
    isOpen = true;
    hoveredItem = noRow;

    if (auto* parent = getParentComponent())
    {
        // Saved before setBounds, because afterwards getBounds returns the parent's area.
        closedBounds = getBounds();
        setBounds (parent->getLocalBounds());
    }

    repaint();
}

void PresetMenuComponent::close()
{
    isOpen = false;
    hoveredItem = noRow;

    if (getParentComponent() != nullptr)
        setBounds (closedBounds);

    repaint();
}
