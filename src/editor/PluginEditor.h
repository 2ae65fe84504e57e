#pragma once

#include "EQGraphComponent.h"
#include "EditorPreferences.h"
#include "FramePacedRepaint.h"
#include "ElementControls.h"
#include "GlowOverlay.h"
#include "LogoLinkComponent.h"
#include "NeomorphicLookAndFeel.h"
#include "PresetMenuComponent.h"
#include "ResettableKnob.h"
#include "TimerPace.h"
#include "WindowPixelsRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

class VARNOXAudioProcessor;

// The plug-in's window at one of the offered sizes: a background picture with live knobs, the response graph,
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
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // The timer ticks once a frame while anything moves, and rests at a slower pace once nothing
    // has for a second: no audio, no glow, no mouse over the window, no change to show. A
    // host's change is then picked up within the slower period; the mouse wakes it at once.
    bool isResting() const { return pace.isResting(); }

    // The host's scale (a dense screen) times the size the user chose.
    void setScaleFactor (float hostScale) override;
    int sizePercent() const { return userSizePercent; }
    void setSizePercent (int percent);

    // The background's right-click menu: undo and redo, A/B, the size.
    juce::PopupMenu settingsMenu();

    // The background for the graph's scale and the selection: the third knob's caption names the
    // slope while a cut is selected, and the scale reads 30 dB in the wide range.
    const juce::Image& currentBackground() const;

    // What a knob's read-out says: the value it acts on as the parameter shows it, the same text
    // the graph's read-out gives; nothing for a knob that acts on nothing.
    juce::String knobReadout (const juce::Slider& knob) const;

    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // Declared in this order so that the attachments go before their knobs and the
    // look-and-feel after them.
    VARNOXAudioProcessor& processorRef;
    juce::SharedResourcePointer<WindowPixelsRenderer::AsDefault> windowPixels;
    NeomorphicLookAndFeel neoLookAndFeel;
    juce::Image backgroundQ18, backgroundQ30, backgroundSlope18, backgroundSlope30;
    EQGraphComponent graph;
    // The graph owns the scale; the background shows the one it draws at.
    bool& wideRange = graph.wideRange;
    PresetMenuComponent presetMenu;
    LogoLinkComponent logoLink;
    ResettableKnob gainKnob, freqKnob, qKnob, toneKnob;
    juce::Label graphHoverLabel;
    juce::Label gainValueLabel, freqValueLabel, qValueLabel, toneValueLabel;
    std::unique_ptr<Attachment> gainAttachment, freqAttachment, qAttachment, toneAttachment;
    std::unique_ptr<GlowOverlay> glowOverlay;
    juce::Image glowImage;
    // Only while a hand is on the mouse: from a move over the window until the mouse has rested
    // for tooltipLingerMs (or the timer rests), long enough for a tip to show and be read. Its
    // own two timers ask the display server for the mouse's place ten times a second each.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    static constexpr int tooltipDelayMs = 700;
    static constexpr juce::uint32 tooltipLingerMs = 5000;

    // Where the mouse was last seen over the window, from its own events (the children's too):
    // asking the display server on every tick would cost a round trip.
    struct PointerTracker : juce::MouseListener
    {
        explicit PointerTracker (VARNOXAudioProcessorEditor& editor) : window (editor) {}
        void mouseEnter (const juce::MouseEvent& event) override { follow (event); }
        void mouseMove (const juce::MouseEvent& event) override { follow (event); }
        void mouseDrag (const juce::MouseEvent& event) override { follow (event); }
        void mouseDown (const juce::MouseEvent& event) override { follow (event); }
        void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails&) override { follow (event); }

        void follow (const juce::MouseEvent& event)
        {
            position = event.getEventRelativeTo (&window).position;
            lastEventMs = juce::Time::getMillisecondCounter();
            window.wake();
            window.offerTooltips();
        }

        bool restsSince (juce::uint32 ms) const { return juce::Time::getMillisecondCounter() - lastEventMs >= ms; }

        VARNOXAudioProcessorEditor& window;
        juce::Point<float> position;
        juce::uint32 lastEventMs = juce::Time::getMillisecondCounter() - tooltipLingerMs;
    };

    PointerTracker pointer { *this };

private:
    EditorPreferences preferences;
    int userSizePercent = EditorPreferences::defaultSizePercent;
    float hostScaleFactor = 1.0f;
    bool knobStepOpen = false;

    // The background at the screen's own resolution, redrawn only when another picture is chosen
    // or the size or pixel density changes.
    juce::Image scaledBackground;
    const juce::Image* scaledBackgroundSource = nullptr;
    float scaledBackgroundDensity = 0.0f;

    TimerPace pace;

    void wake();
    void offerTooltips();
    bool isBusy() const;
    void paceTicks (bool active);
    void forEachKnobPacer (const std::function<void (FramePacedRepaint&)>& use);

    void applyScale();
    void composeBackground (const juce::Image& background, float pixelsPerPoint);

    void setUpKnob (ResettableKnob& knob, const juce::String& name, const juce::String& tooltip,
                    const juce::String& parameterID, std::unique_ptr<Attachment>& attachment);
    void setUpElementKnob (ResettableKnob& knob, ElementControls::Knob acting, const juce::String& name,
                           const juce::String& tooltip, const juce::String& parameterID, std::unique_ptr<Attachment>& attachment);
    void setUpTyping (ResettableKnob& knob, juce::RangedAudioParameter& parameter);
    std::optional<float> typedValue (const juce::Slider& knob, const juce::RangedAudioParameter& parameter, const juce::String& text) const;
    void applyTypedText (const juce::Slider& knob, juce::RangedAudioParameter& parameter, const juce::String& text);
    std::optional<ElementControls::Knob> actingOf (const juce::Slider& knob) const;
    void setUpReadout (juce::Label& label);
    float rawValue (const juce::String& id) const;
    void followGlobalParameters (int selected);
    void showKnobReadouts();
    void showGraphReadout();
    void feedGlow();
    static int readoutWidth (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VARNOXAudioProcessorEditor)
};
