#pragma once

#include "EditorLayout.h"
#include "PartlyDrawn.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VARNOXAudioProcessor;

// The drop-down list of factory programs behind the key at the top right. It is drawn from
// artwork only. While open it covers its whole parent, so that the press that closes it lands
// here wherever it is made; it shrinks back to its own bounds when it closes. Everything here
// runs on the message thread, the program change included.
class PresetMenuComponent : public juce::Component,
                            public PartlyDrawn
{
public:
    static constexpr int numRows = EditorLayout::presetRows;
    static constexpr int noRow = -1;

    explicit PresetMenuComponent (VARNOXAudioProcessor& processor);
    ~PresetMenuComponent() override;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    juce::Rectangle<int> drawnArea() const override;

    // The open list, in the open component's coordinates (the parent's, when there is one).
    juce::Rectangle<float> listArea() const;
    juce::Rectangle<float> hitArea() const;
    juce::Rectangle<float> highlightArea (int row) const;
    void hover (int row);
    void repaintRow (int row);

    // The row of the hit area under a point, or noRow outside it.
    int rowAt (juce::Point<float> position) const;

    // Set by the parent: the key and the list's place, both relative to the closed origin.
    juce::Rectangle<int> buttonBounds;
    juce::Rectangle<int> menuBounds;

    // The bounds to go back to, saved while the menu covers its parent.
    juce::Rectangle<int> closedBounds;

    VARNOXAudioProcessor& processorRef;
    juce::Image buttonImage, menuImage;
    bool isOpen = false;
    int hoveredItem = noRow;
    bool showButtonImage = true;

private:
    juce::Rectangle<float> openMenuArea() const;
    void open();
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuComponent)
};
