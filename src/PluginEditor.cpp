/*
 * Builds the plugin window: four rotary knobs bound to parameters, the graph, the preset menu, a
 * logo link, hidden value readouts and, above all of them, the glow overlay. The background is one
 * of four pictures, chosen by wideRange and by whether the selected band is a cut filter. It is
 * scaled once to the window and cached. A 33 ms timer passes the processor's signal flag and the
 * mouse position to the overlay, skipping any tick on which the selected band has just changed.
 */
#include "PluginEditor.h"

#include "Palette.h"
#include "ParamIDs.h"
#include "PluginProcessor.h"

#include <BinaryData.h>

namespace
{
juce::Image loadImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

bool isCutFilter (int element)
{
    // True for the low and high cut elements only, which pick the slope pictures.
    return element == VARNOXAudioProcessor::lowCutElement || element == VARNOXAudioProcessor::highCutElement;
}
} // namespace

VARNOXAudioProcessorEditor::VARNOXAudioProcessorEditor (VARNOXAudioProcessor& owner)
    : AudioProcessorEditor (owner),
      processorRef (owner),
      graph (owner),
      presetMenu (owner)
{
    backgroundQ18 = loadImage (BinaryData::background_q18_png, BinaryData::background_q18_pngSize);
    backgroundQ30 = loadImage (BinaryData::background_q30_png, BinaryData::background_q30_pngSize);
    backgroundSlope18 = loadImage (BinaryData::background_slope18_png, BinaryData::background_slope18_pngSize);
    backgroundSlope30 = loadImage (BinaryData::background_slope30_png, BinaryData::background_slope30_pngSize);

    // The artwork is drawn at half its resolution.
    if (backgroundQ18.isValid())
        setSize ((int) (backgroundQ18.getWidth() * 0.5), (int) (backgroundQ18.getHeight() * 0.5));
    else
        setSize (694, 607);

    // The size set above stays fixed; e.g. a 1388 by 1214 picture gives 694 by 607, the size also
    // used when the picture fails to load.
    setResizable (false, false);
    setOpaque (false);

    setUpKnob (gainKnob, "Gain", "0.0 dB", ParamIDs::GAIN_GLOBAL, gainAttachment);
    setUpKnob (freqKnob, "Freq", "1.0 kHz", ParamIDs::FREQ_GLOBAL, freqAttachment);
    setUpKnob (qKnob, "Q", "Q", ParamIDs::Q_GLOBAL, qAttachment);

    for (auto* knob : { &qKnob, &gainKnob, &freqKnob })
        knob->addListener (this);

    setUpKnob (toneKnob, "Tone", "Neutral", ParamIDs::TONE, toneAttachment);

    // The overlay is not among these; it is added last so that it can be brought in front of every
    // other child.
    for (auto* child : std::initializer_list<juce::Component*> { &gainKnob, &freqKnob, &qKnob, &toneKnob, &graph, &presetMenu, &logoLink })
        addAndMakeVisible (child);

    // The key of the closed menu is part of the background picture.
    presetMenu.showButtonImage = false;

    for (auto* label : { &graphHoverLabel, &qValueLabel, &gainValueLabel, &freqValueLabel, &toneValueLabel })
        setUpReadout (*label);

    processorRef.apvts.addParameterListener (ParamIDs::Q_GLOBAL, this);

    glowImage = loadImage (BinaryData::glow_silhouette_png, BinaryData::glow_silhouette_pngSize);
    glowOverlay = std::make_unique<GlowOverlay>();
    glowOverlay->setImage (glowImage);
    addAndMakeVisible (*glowOverlay);
    // It covers the whole window and ignores clicks, so the knobs beneath still receive the mouse.
    glowOverlay->setBounds (getLocalBounds());
    glowOverlay->toFront (false);
    // The opening pulse plays as the window appears.
    glowOverlay->triggerPulse();

    startTimer (33);
}

VARNOXAudioProcessorEditor::~VARNOXAudioProcessorEditor()
{
    // The listener goes first, so the parameter tree stops calling into an editor being torn down;
    // the timer stops before the overlay it feeds is destroyed.
    processorRef.apvts.removeParameterListener (ParamIDs::Q_GLOBAL, this);
    stopTimer();
    glowOverlay.reset();

    // No knob may still point at neoLookAndFeel once the editor's members are destroyed.
    for (auto* knob : { &gainKnob, &freqKnob, &qKnob, &toneKnob })
        knob->setLookAndFeel (nullptr);
}

void VARNOXAudioProcessorEditor::setUpKnob (juce::Slider& knob, const juce::String& name, const juce::String& tooltip,
                                            const juce::String& parameterID, std::unique_ptr<Attachment>& attachment)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setLookAndFeel (&neoLookAndFeel);
    knob.setName (name);
    knob.setTooltip (tooltip);
    // The attachment keeps the knob and the parameter in step from here on.
    attachment = std::make_unique<Attachment> (processorRef.apvts, parameterID, knob);
}

void VARNOXAudioProcessorEditor::setUpReadout (juce::Label& label)
{
    label.setFont (juce::Font (18.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, Palette::readoutText);
    label.setColour (juce::Label::backgroundColourId, Palette::readoutBackground);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    // Readouts start hidden and pass clicks through.
    label.setVisible (false);
    label.toFront (false);
}

const juce::Image& VARNOXAudioProcessorEditor::currentBackground() const
{
    // selectedBand is an atomic on the processor; a relaxed load is enough to pick a picture.
    const auto cutSelected = isCutFilter (processorRef.selectedBand.load (std::memory_order_relaxed));

    if (wideRange)
        return cutSelected ? backgroundSlope30 : backgroundQ30;

    return cutSelected ? backgroundSlope18 : backgroundQ18;
}

void VARNOXAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::windowFill);

    const auto& background = currentBackground();

    if (! background.isValid())
        return;

    // The scaled copy is rebuilt only when the chosen picture, compared by address, or the window
    // size changes; other paints just copy it.
    if (scaledBackgroundSource != &background || scaledBackground.getBounds() != getLocalBounds())
    {
        scaledBackground = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics scaled (scaledBackground);
        scaled.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // fillDestination stretches the picture over the whole window without keeping its
        // proportions.
        scaled.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
        scaledBackgroundSource = &background;
    }

    g.drawImageAt (scaledBackground, 0, 0);
}

void VARNOXAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Knobs and graph sit at fixed pixel positions that do not follow the window's size.
    gainKnob.setBounds (155, 178, 90, 90);
    freqKnob.setBounds (251, 178, 90, 90);
    qKnob.setBounds (347, 178, 90, 90);
    toneKnob.setBounds (443, 178, 90, 90);
    graph.setBounds (108, 288, 485, 217);
    presetMenu.setBounds (w - 166, 4, 181, 201);
    // Centred across the width; e.g. a width of 694 gives x = 330, and a height of 607 gives y =
    // 30.
    logoLink.setBounds ((w - 33) / 2, (int) (h * 0.05), 33, 85);

    for (auto* child : std::initializer_list<juce::Component*> { &gainKnob, &freqKnob, &qKnob, &toneKnob, &graph, &presetMenu })
        child->setVisible (true);

    presetMenu.buttonBounds = { 76, 3, 87, 88 };
    presetMenu.menuBounds = { 0, 0, 181, 201 };

    if (glowOverlay != nullptr)
    {
        // The overlay is raised again so that it stays above every other child.
        glowOverlay->setBounds (0, 0, w, h);
        glowOverlay->setVisible (true);
        glowOverlay->toFront (false);
    }
}

void VARNOXAudioProcessorEditor::timerCallback()
{
    const auto selected = processorRef.selectedBand.load (std::memory_order_relaxed);

    // On the tick where the selection changes, the overlay is left alone; it is fed again from the
    // next tick on.
    if (selected == lastSelectedBand)
        feedGlow();

    lastSelectedBand = selected;
}

void VARNOXAudioProcessorEditor::feedGlow()
{
    if (glowOverlay == nullptr)
        return;

    glowOverlay->setSignalPresent (processorRef.signalPresent.load (std::memory_order_relaxed));

    const auto mouse = getMouseXYRelative();
    // Mouse coordinates become fractions of the window, clamped to 0..1; e.g. x 347 in a 694-wide
    // window gives 0.5, and a mouse left of the window gives 0.
    glowOverlay->setMousePosition (juce::jlimit (0.0f, 1.0f, (float) mouse.x / (float) getWidth()),
                                   juce::jlimit (0.0f, 1.0f, (float) mouse.y / (float) getHeight()));
}

void VARNOXAudioProcessorEditor::sliderValueChanged (juce::Slider*) {}

void VARNOXAudioProcessorEditor::parameterChanged (const juce::String&, float) {}
