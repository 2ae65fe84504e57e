#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A soft white halo around the panel, on top of the whole window: it swells once when the
// window opens, breathes while audio plays, and a faint spot of light follows the mouse.
// A mask keeps it off the panel itself, and it never takes a mouse click.
class GlowOverlay : public juce::Component,
                    public juce::Timer
{
public:
    GlowOverlay();
    ~GlowOverlay() override;

    void setImage (const juce::Image& image);
    void triggerPulse();
    void setSignalPresent (bool present);
    void setMousePosition (float x, float y);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    const juce::Colour glowColour { 0xFFFFFFFF };
    const juce::Colour tintColour { 0xFFFFF5EE };
    const float breathSpeed = 0.14f;
    const float pulseSpeed = 0.06f;
    const float riseRate = 0.05f;
    const float fallRate = 0.25f;
    const float ambientLevel = 0.2f;
    const float ambientRadius = 0.25f;
    const float breathMax = 0.85f;
    const float breathMin = 0.0f;
    const int featherRadius = 8;
    const int frameRate = 30;

    float breathPhase = 0.0f;
    float totalLevel = 0.0f;
    float currentGlow = 0.0f;
    float currentAmbient = 0.0f;
    juce::Point<float> mousePosition { 0.5f, 0.5f };
    bool pulseActive = false;
    float pulsePhase = 0.0f;
    bool signalPresent = false;

    // How many times the halo picture was composed; it is only redone when it changes.
    int bufferRenders = 0;

    const juce::Image& getMask() const { return mask; }

    // The halo at a level, over the buffer's size.
    juce::ColourGradient haloGradient (float level) const;

private:
    void wake();
    bool isSettled() const;
    float targetLevel();
    void advanceBreath();
    void repaintAroundPanel();
    void renderBuffer();
    juce::RectangleList<int> drawnArea() const;
    void fillHalo (const juce::RectangleList<int>& area);
    void findHaloEntries (const juce::ColourGradient& gradient, int lastEntry);
    void fillSpot (juce::Graphics& g) const;
    void buildMask();
    void findPanelInterior();
    void applyMask (const juce::RectangleList<int>& area);

    juce::Image glowImage;
    juce::Image buffer;
    bool needsRedraw = true;
    juce::Point<float> lastMousePosition { 0.5f, 0.5f };
    juce::Image mask;
    bool maskValid = false;
    juce::RectangleList<int> panelInterior; // wholly masked, so never drawn
    std::vector<juce::uint16> haloEntries; // each pixel's entry in the halo's colour table
    int haloLastEntry = -1;
    float renderedGlow = 0.0f;
    float renderedAmbient = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowOverlay)
};
