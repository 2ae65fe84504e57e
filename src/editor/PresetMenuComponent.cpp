#include "PresetMenuComponent.h"

#include "PluginProcessor.h"

#include <BinaryData.h>

namespace
{
// Presses use a taller row grid than the highlights, starting a little higher: the hit band
// reaches past the last label so that the bottom of the list still chooses Telephone.
constexpr float hitWidth = 112.5f;
constexpr float hitRowHeight = 31.5f;
constexpr float highlightWidth = 116.5f;
constexpr float highlightHeight = 28.5f;
constexpr float highlightRadius = 8.0f;
const juce::Colour highlightColour { 0x595A3C28 };

// The labels in the list artwork are not evenly spaced; these nudge each highlight onto its label.
constexpr float highlightNudge[PresetMenuComponent::numRows] { 0.0f, 2.0f, 2.0f, 2.0f, 3.0f };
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

    const auto row = rowAt (position.toFloat());

    // Program 0, the neutral start, is not on the list.
    if (row != noRow)
        processorRef.setCurrentProgram (row + 1);

    close();
}

void PresetMenuComponent::mouseMove (const juce::MouseEvent& e)
{
    if (isOpen)
        hoveredItem = rowAt (e.getPosition().toFloat());

    repaint();
}

void PresetMenuComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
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
        g.drawImageTransformed (menuImage, juce::AffineTransform::scale (area.getWidth() / (float) menuImage.getWidth(),
                                                                         area.getHeight() / (float) menuImage.getHeight())
                                               .translated (area.getTopLeft()));
    }

    if (hoveredItem < 0 || hoveredItem >= numRows)
        return;

    const auto highlight = highlightArea (hoveredItem);
    const auto first = hoveredItem == 0;
    const auto last = hoveredItem == numRows - 1;

    // The end rows follow the rounded corners of the list's panel.
    juce::Path shape;
    shape.addRoundedRectangle (highlight.getX(), highlight.getY(), highlight.getWidth(), highlight.getHeight(),
                               highlightRadius, highlightRadius, first, first, last, last);
    g.setColour (highlightColour);
    g.fillPath (shape);
}

juce::Rectangle<float> PresetMenuComponent::openMenuArea() const
{
    return (menuBounds + closedBounds.getPosition()).toFloat();
}

juce::Rectangle<float> PresetMenuComponent::listArea() const
{
    return openMenuArea().translated (2.0f, 0.0f);
}

juce::Rectangle<float> PresetMenuComponent::hitArea() const
{
    const auto menu = openMenuArea();
    const auto height = hitRowHeight * (float) numRows;

    return { menu.getX() + (menu.getWidth() - hitWidth) * 0.5f - 3.5f,
             menu.getY() + (menu.getHeight() - height) * 0.5f - 18.0f,
             hitWidth, height };
}

juce::Rectangle<float> PresetMenuComponent::highlightArea (int row) const
{
    jassert (row >= 0 && row < numRows);

    const auto menu = openMenuArea();

    return { menu.getX() + (menu.getWidth() - highlightWidth) * 0.5f - 3.0f,
             menu.getY() + 11.0f + highlightHeight * (float) row + highlightNudge[row],
             highlightWidth, highlightHeight };
}

int PresetMenuComponent::rowAt (juce::Point<float> position) const
{
    const auto area = hitArea();

    if (! area.contains (position))
        return noRow;

    return juce::jlimit (0, numRows - 1, (int) ((position.y - area.getY()) / hitRowHeight));
}

void PresetMenuComponent::open()
{
    isOpen = true;
    hoveredItem = noRow;

    if (auto* parent = getParentComponent())
    {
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
