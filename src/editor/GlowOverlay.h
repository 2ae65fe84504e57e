#pragma once

#include "HaloComposer.h"
#include "PartlyDrawn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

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

    // Called on the tick of another timer: when it runs at the glow's own period, the glow's next
    // frame comes with that timer's next tick, so that both repaint the window in one pass
    // instead of two.
    void keepInStepWith (const juce::Timer& other);

    // The picture beneath the glow (the whole window at `density` pixels per point, opaque): with
    // it the glow paints the ring around the panel itself, backdrop and halo in one copy, wherever
    // no other component draws (see PartlyDrawn). The window's owner paints its picture
    // everywhere else.
    void setBackdrop (const juce::Image& picture, float density);
    juce::RectangleList<int> composedArea (float density) const;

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

    // How many times a layer (the halo once per size, the spot after each move of the mouse) was
    // composed; breathing only changes the opacity each layer is drawn with.
    int layerRenders = 0;

    const juce::Image& getMask() const { return mask; }

    // Where the halo may show: the window less most of the panel. Known once the halo is drawn.
    const juce::RectangleList<int>& getHaloArea() const { return haloArea; }

    // The halo at a level, over the component's size.
    juce::ColourGradient haloGradient (float level) const;

private:
    void wake();
    bool isSettled() const;
    float targetLevel();
    void advanceBreath();
    void repaintAroundPanel();
    void renderHalo();
    void renderSpot();
    juce::ColourGradient spotGradient() const;
    static void drawLayer (juce::Graphics& g, const juce::Image& layer, const juce::RectangleList<int>& area, float opacity);
    std::optional<int> composingDensity (float density) const;
    juce::RectangleList<int> othersArea() const;
    void buildMask();
    void findPanelInterior();
    void applyMask (juce::Image& layer, const juce::RectangleList<int>& area) const;

    juce::Image glowImage;
    bool needsRedraw = true;
    juce::Point<float> lastMousePosition { 0.5f, 0.5f };
    juce::Image mask;
    bool maskValid = false;
    juce::RectangleList<int> panelInterior; // wholly masked, so never drawn

    // Both layers are masked and at full strength, so that each frame only draws them with the
    // current levels as their opacities.
    juce::Image haloLayer, spotLayer;
    juce::RectangleList<int> haloArea, spotArea; // where each layer is drawn
    bool haloValid = false, spotValid = false;
    juce::Image backdrop;
    float backdropDensity = 0.0f;
    HaloComposer composer;
    float renderedGlow = 0.0f;
    float renderedAmbient = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowOverlay)
};
