#pragma once

#include "EQGraphComponent.h"
#include "GlowOverlay.h"
#include "LogoLinkComponent.h"
#include "NeomorphicLookAndFeel.h"
#include "PresetMenuComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VARNOXAudioProcessor;

// The plug-in's fixed-size window: a background picture with live knobs, the response graph,
// the preset menu, the logo link and the glow on top.
class VARNOXAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer,
                                   public juce::Slider::Listener
{
public:
    explicit VARNOXAudioProcessorEditor (VARNOXAudioProcessor& owner);
    ~VARNOXAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider* slider) override;

    // The background for the current display range and selection: the third knob's caption
    // names the slope while a cut is selected, and the scale reads 30 dB in the wide range.
    const juce::Image& currentBackground() const;

    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // Declared in this order so that the attachments go before their knobs and the
    // look-and-feel after them.
    VARNOXAudioProcessor& processorRef;
    NeomorphicLookAndFeel neoLookAndFeel;
    juce::Image backgroundQ18, backgroundQ30, backgroundSlope18, backgroundSlope30;
    bool wideRange = false;
    EQGraphComponent graph;
    PresetMenuComponent presetMenu;
    LogoLinkComponent logoLink;
    juce::Slider gainKnob, freqKnob, qKnob, toneKnob;
    juce::Label graphHoverLabel;
    juce::Label gainValueLabel, freqValueLabel, qValueLabel, toneValueLabel;
    std::unique_ptr<Attachment> gainAttachment, freqAttachment, qAttachment, toneAttachment;
    int lastSelectedBand = -1;
    std::unique_ptr<GlowOverlay> glowOverlay;
    juce::Image glowImage;

private:
    // The background at window size, redrawn only when another picture is chosen.
    juce::Image scaledBackground;
    const juce::Image* scaledBackgroundSource = nullptr;

    void setUpKnob (juce::Slider& knob, const juce::String& name, const juce::String& tooltip,
                    const juce::String& parameterID, std::unique_ptr<Attachment>& attachment);
    void setUpReadout (juce::Label& label);
    float rawValue (const juce::String& id) const;
    void followBandGainRange();
    void followGlobalParameters (int selected);
    void showKnobReadouts (int selected);
    void showGraphReadout();
    void feedGlow();
    juce::String qReadout (int selected) const;
    static juce::String toneReadout (float tone);
    static juce::String frequencyReadout (float frequency);
    static int readoutWidth (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VARNOXAudioProcessorEditor)
};
