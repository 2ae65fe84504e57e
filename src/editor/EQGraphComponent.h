#pragma once

#include "EQProcessor.h"
#include "RealFFT.h"
#include "SpectrumAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>


class VARNOXAudioProcessor;

// The response graph over the screen printed in the background: both spectra, the tone
// wedge, the equaliser's measured response and eight handles (0 the low cut, 1 to 6 the
// bands, 7 the high cut) that are dragged, clicked, hovered, wheeled and right-clicked.
class EQGraphComponent : public juce::Component
{
public:
    explicit EQGraphComponent (VARNOXAudioProcessor& processor);
    ~EQGraphComponent() override;

    // Where a frequency and a gain lie in the plot, and where each handle sits.
    float plotWidth() const;
    float plotHeight() const;
    float xForFrequency (float frequency) const;
    float yForGain (float gainDb) const;
    juce::Point<float> getBandPosition (int band) const;
    int getBandAtPosition (juce::Point<float> position) const;

    // The read-out for an element's current values, as shown on hover and while dragging.
    juce::String readoutFor (int band) const;

    // An element's frequency as its own parameter shows it; the knobs' read-outs say the same.
    juce::String frequencyText (int element, float frequency) const;

    // The one rule for the scale, which the background's printed scale follows too: wide while
    // any band is heard beyond the narrow scale's end. Returns whether the scale changed.
    bool followGainRange();

    // Whether a spectrum or anything else drawn has changed since the last paint; the editor's
    // timer repaints the graph only then. Takes in the analysers' new frames.
    bool needsRepaint();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    // The menu a right-click on a handle opens, and what its items do (an ID of 0 is a
    // dismissed menu); each choice is one step of the undo history.
    enum MenuItem { resetItem = 1, peakItem, shelfItem, onItem, offItem };
    juce::PopupMenu handleMenu (int element) const;
    void handleMenuChosen (int element, int itemId);

    // The measured response as (frequency, dB) pairs, 400 points from 20 Hz to 20 kHz.
    const std::vector<juce::Point<float>>& measuredResponse();

    // How many times the response was measured; it is only redone when its inputs change.
    int responseMeasurements = 0;

    VARNOXAudioProcessor& processorRef;
    EQProcessor displayEQ;
    static constexpr int responseOrder = 15;
    static constexpr int responseSize = 1 << responseOrder;
    RealFFT responseFFT { responseOrder };
    double displaySampleRate = 48000.0;
    std::vector<float> impulseBuffer;
    juce::Image handleImage;
    juce::Image offHandleImage;
    juce::Image onHandleImage;
    std::array<juce::Image, 6> bandHandleImages;
    int draggedBand = -1;
    bool dragMoved = false;
    juce::Point<float> mouseDownPosition;
    juce::String readoutText;
    juce::Point<float> readoutPosition;
    bool showReadout = false;
    bool wideRange = false;

private:
    void paintSpectrum (juce::Graphics& g, const std::vector<float>& spectrum, bool filled) const;
    static bool fetchChangedSpectrum (SpectrumAnalyzer& analyzer, std::vector<float>& spectrum, std::vector<float>& spare);
    std::vector<float> paintedState() const;
    void paintToneWedge (juce::Graphics& g) const;
    void paintResponse (juce::Graphics& g);
    void paintHandles (juce::Graphics& g);
    void paintSelectionRing (juce::Graphics& g, juce::Point<float> centre) const;
    void paintHandle (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, juce::Colour fallback);
    const juce::Image& shrunkHandle (const juce::Image& image, juce::Rectangle<int> area, int density);
    void measureResponse();
    void runImpulse();

    float displayRange() const;
    float parameterValue (const juce::String& id) const;
    int handleUnder (juce::Point<float> position) const;
    void showHandleMenu (int element);
    void dragTo (juce::Point<float> position);

    // A drag's gain follows the pointer from where it was pressed, at the scale of that moment;
    // when the scale changes the anchor moves to the handle's last place.
    struct DragAnchor
    {
        float y = 0.0f, gainDb = 0.0f, range = 0.0f;
    };

    DragAnchor dragAnchor;
    juce::Point<float> lastDragPosition;
    float lastDragGain = 0.0f;

    std::vector<float> inputSpectrum, outputSpectrum, spareSpectrum;
    std::vector<float> lastPaintedState;

    // Each handle picture as drawn at its size on the screen, made once: shrinking it on every
    // frame costs more than the copy.
    std::vector<std::pair<juce::Image, juce::Image>> shrunkHandles;
    int shrunkHandleDensity = 0;

    std::vector<juce::Point<float>> response;
    EQSettings lastResponseKey;
    bool responseValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQGraphComponent)
};
