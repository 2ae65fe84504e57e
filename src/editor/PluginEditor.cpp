#include "PluginEditor.h"

#include "EditHistory.h"
#include "EditorLayout.h"
#include "Palette.h"
#include "ParamIDs.h"
#include "ParameterText.h"
#include "PluginProcessor.h"

#include <BinaryData.h>

namespace
{
bool isCutFilter (int element)
{
    return ElementControls::isCut (element);
}

// Without a number, a text is only taken when it is a word the parameter shows itself
// ("Neutral"): anything else would read as 0.
bool isReadable (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    return text.containsAnyOf ("0123456789") || parameter.getText (parameter.getValueForText (text), 0).equalsIgnoreCase (text);
}
} // namespace

VARNOXAudioProcessorEditor::VARNOXAudioProcessorEditor (VARNOXAudioProcessor& owner)
    : AudioProcessorEditor (owner),
      processorRef (owner),
      graph (owner),
      presetMenu (owner)
{
    backgroundQ18 = juce::ImageCache::getFromMemory (BinaryData::background_q18_png, BinaryData::background_q18_pngSize);
    backgroundQ30 = juce::ImageCache::getFromMemory (BinaryData::background_q30_png, BinaryData::background_q30_pngSize);
    backgroundSlope18 = juce::ImageCache::getFromMemory (BinaryData::background_slope18_png, BinaryData::background_slope18_pngSize);
    backgroundSlope30 = juce::ImageCache::getFromMemory (BinaryData::background_slope30_png, BinaryData::background_slope30_pngSize);

    // The artwork is drawn at half its resolution.
    if (backgroundQ18.isValid())
        setSize ((int) (backgroundQ18.getWidth() * 0.5), (int) (backgroundQ18.getHeight() * 0.5));
    else
        setSize (EditorLayout::windowWidth, EditorLayout::windowHeight);

    setResizable (false, false);
    // Every pixel is painted here or, around the panel, by the glow, so the host's window need not
    // be painted beneath it first.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    addMouseListener (&pointer, true);

    // A slider calls its listeners last-added first: listening before the attachments exist, the
    // editor hears of a turn once the attachment has written the knob's parameter.
    for (auto* knob : { &qKnob, &gainKnob, &freqKnob })
        knob->addListener (this);

    using Knob = ElementControls::Knob;
    setUpElementKnob (gainKnob, Knob::gain, "Gain", "Gain of the band selected on the graph", ParamIDs::GAIN_GLOBAL, gainAttachment);
    setUpElementKnob (freqKnob, Knob::frequency, "Freq", "Frequency of the band or cut selected on the graph",
                      ParamIDs::FREQ_GLOBAL, freqAttachment);
    setUpElementKnob (qKnob, Knob::q, "Q", "Q of the band selected on the graph, or the slope of the cut", ParamIDs::Q_GLOBAL,
                      qAttachment);

    setUpKnob (toneKnob, "Tone", "Tone: darker to the left, brighter to the right", ParamIDs::TONE, toneAttachment);
    toneKnob.onDoubleClick = [this]
    {
        const EditHistory::ScopedStep step { processorRef.history() };
        auto* tone = processorRef.apvts.getParameter (ParamIDs::TONE);
        tone->beginChangeGesture();
        tone->setValueNotifyingHost (tone->getDefaultValue());
        tone->endChangeGesture();
    };

    for (auto* child : std::initializer_list<juce::Component*> { &gainKnob, &freqKnob, &qKnob, &toneKnob, &graph, &presetMenu, &logoLink })
        addAndMakeVisible (child);

    // The key of the closed menu is part of the background picture.
    presetMenu.showButtonImage = false;

    for (auto* label : { &graphHoverLabel, &qValueLabel, &gainValueLabel, &freqValueLabel, &toneValueLabel })
        setUpReadout (*label);

    glowImage = juce::ImageCache::getFromMemory (BinaryData::glow_silhouette_png, BinaryData::glow_silhouette_pngSize);
    glowOverlay = std::make_unique<GlowOverlay>();
    glowOverlay->setImage (glowImage);
    addAndMakeVisible (*glowOverlay);
    glowOverlay->setBounds (getLocalBounds());
    glowOverlay->toFront (false);
    glowOverlay->triggerPulse();

    // The first picture already shows the scale and which knobs act on something.
    graph.followGainRange();
    followGlobalParameters (processorRef.elements.selected());
    userSizePercent = preferences.sizePercent();
    applyScale();
    wake();
    startTimer (TimerPace::framePeriodMs);
}

VARNOXAudioProcessorEditor::~VARNOXAudioProcessorEditor()
{
    stopTimer();
    removeMouseListener (&pointer);

    if (std::exchange (knobStepOpen, false))
        processorRef.history().endStep();

    glowOverlay.reset();

    for (auto* knob : { &gainKnob, &freqKnob, &qKnob, &toneKnob })
        knob->setLookAndFeel (nullptr);
}

void VARNOXAudioProcessorEditor::setUpKnob (ResettableKnob& knob, const juce::String& name, const juce::String& tooltip,
                                            const juce::String& parameterID, std::unique_ptr<Attachment>& attachment)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setLookAndFeel (&neoLookAndFeel);
    knob.setName (name);
    knob.setTooltip (tooltip);
    knob.setCachedComponentImage (new FramePacedRepaint (knob));
    attachment = std::make_unique<Attachment> (processorRef.apvts, parameterID, knob);
    knob.setDoubleClickReturnValue (false, 0.0);

    // A turn, from press to release or one wheel notch, is one undo step.
    knob.onDragStart = [this]
    {
        if (! std::exchange (knobStepOpen, true))
            processorRef.history().beginStep();
    };

    knob.onDragEnd = [this]
    {
        if (std::exchange (knobStepOpen, false))
            processorRef.history().endStep();
    };

    setUpTyping (knob, *processorRef.apvts.getParameter (parameterID));
}

// The field starts with the knob's read-out, and what is typed is read as the knob's own
// parameter reads a host's text.
void VARNOXAudioProcessorEditor::setUpTyping (ResettableKnob& knob, juce::RangedAudioParameter& parameter)
{
    knob.textForTyping = [this, &knob] { return knobReadout (knob); };
    knob.onTextTyped = [this, &knob, &parameter] (const juce::String& text) { applyTypedText (knob, parameter, text); };
}

// The Q read-out's caption ("Q: ") is not part of the value; with a cut selected the Q knob
// takes a slope.
std::optional<float> VARNOXAudioProcessorEditor::typedValue (const juce::Slider& knob, const juce::RangedAudioParameter& parameter,
                                                             const juce::String& text) const
{
    const auto value = text.fromLastOccurrenceOf (":", false, false).trim();

    if (! isReadable (parameter, value))
        return std::nullopt;

    if (&knob == &qKnob && isCutFilter (processorRef.elements.selected()))
        return ParameterText::slope.fromText (value);

    return parameter.convertFrom0to1 (parameter.getValueForText (value));
}

// The knobs acting on the selected element hand the value to it, as their turns do.
void VARNOXAudioProcessorEditor::applyTypedText (const juce::Slider& knob, juce::RangedAudioParameter& parameter,
                                                 const juce::String& text)
{
    const auto value = typedValue (knob, parameter, text);

    if (! value.has_value())
        return;

    const EditHistory::ScopedStep step { processorRef.history() };

    if (const auto acting = actingOf (knob))
    {
        processorRef.elements.setKnob (*acting, *value);
    }
    else
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (*value));
        parameter.endChangeGesture();
    }

    graph.repaint();
}

// A double-click gives the selected element its own initial value back, not the global's default.
void VARNOXAudioProcessorEditor::setUpElementKnob (ResettableKnob& knob, ElementControls::Knob acting, const juce::String& name,
                                                   const juce::String& tooltip, const juce::String& parameterID,
                                                   std::unique_ptr<Attachment>& attachment)
{
    setUpKnob (knob, name, tooltip, parameterID, attachment);
    knob.onDoubleClick = [this, acting]
    {
        const EditHistory::ScopedStep step { processorRef.history() };
        processorRef.elements.resetKnob (acting);
        graph.repaint();
    };
}

void VARNOXAudioProcessorEditor::setUpReadout (juce::Label& label)
{
    label.setFont (juce::Font (EditorLayout::readoutFontHeight, juce::Font::plain));
    label.setColour (juce::Label::textColourId, Palette::readoutText);
    label.setColour (juce::Label::backgroundColourId, Palette::readoutBackground);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    label.setVisible (false);
    label.toFront (false);
}

const juce::Image& VARNOXAudioProcessorEditor::currentBackground() const
{
    const auto cutSelected = isCutFilter (processorRef.elements.selected());

    if (wideRange)
        return cutSelected ? backgroundSlope30 : backgroundQ30;

    return cutSelected ? backgroundSlope18 : backgroundQ18;
}

void VARNOXAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& background = currentBackground();

    if (! background.isValid())
    {
        g.fillAll (Palette::windowFill);
        return;
    }

    // The fill and the artwork over it are composed once into an opaque picture with a pixel for
    // each of the screen's, so that each repaint (the glow's, thirty times a second while audio
    // plays) is a plain copy and the artwork's full detail shows on dense screens and large sizes.
    const auto pixelsPerPoint = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (scaledBackgroundSource != &background || scaledBackgroundDensity != pixelsPerPoint
        || scaledBackground.getWidth() != juce::roundToInt ((float) getWidth() * pixelsPerPoint))
        composeBackground (background, pixelsPerPoint);

    // Where the glow paints the picture itself, with its halo over it, nothing is drawn here.
    if (glowOverlay != nullptr && glowOverlay->isVisible())
    {
        glowOverlay->setBackdrop (scaledBackground, pixelsPerPoint);

        for (const auto& area : glowOverlay->composedArea (pixelsPerPoint))
            g.excludeClipRegion (area);
    }

    // Only the part inside the clip, pixel for pixel: JUCE builds an image fill's edge table over
    // the whole image, which costs more than a small repaint's copy.
    const auto wanted = (g.getClipBounds().toFloat() * pixelsPerPoint).getSmallestIntegerContainer();
    const auto pixels = wanted.getIntersection (scaledBackground.getBounds());

    // At some sizes the picture's rounded edge falls a pixel short of the window's.
    if (pixels != wanted)
        g.fillAll (Palette::windowFill);

    if (pixels.isEmpty())
        return;

    // In a window, row by row straight into its picture.
    if (const auto window = WindowPixelsRenderer::targetOf (g, pixelsPerPoint))
    {
        window->copyFrom (scaledBackground);
        return;
    }

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (scaledBackground.getClippedImage (pixels),
                            juce::AffineTransform::translation (pixels.getPosition().toFloat()).scaled (1.0f / pixelsPerPoint));
}

void VARNOXAudioProcessorEditor::composeBackground (const juce::Image& background, float pixelsPerPoint)
{
    // Opaque ARGB, as a window's picture holds its pixels, so that a repaint copies its rows as they are.
    scaledBackground = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * pixelsPerPoint),
                                    juce::roundToInt ((float) getHeight() * pixelsPerPoint), false);
    juce::Graphics scaled (scaledBackground);
    scaled.fillAll (Palette::windowFill);
    scaled.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // One uniform scale, so that at the artwork's own density every pixel is copied as it is.
    const auto scale = (float) scaledBackground.getWidth() / (float) background.getWidth();
    scaled.drawImageTransformed (background, juce::AffineTransform::scale (scale));
    scaledBackgroundSource = &background;
    scaledBackgroundDensity = pixelsPerPoint;
}

void VARNOXAudioProcessorEditor::setScaleFactor (float hostScale)
{
    hostScaleFactor = hostScale;
    applyScale();
}

void VARNOXAudioProcessorEditor::setSizePercent (int percent)
{
    preferences.setSizePercent (percent);
    userSizePercent = preferences.sizePercent();
    applyScale();
}

void VARNOXAudioProcessorEditor::applyScale()
{
    AudioProcessorEditor::setScaleFactor (hostScaleFactor * (float) userSizePercent / 100.0f);
}

juce::PopupMenu VARNOXAudioProcessorEditor::settingsMenu()
{
    const auto& history = processorRef.history();
    using Slot = SettingsCompare::Slot;
    const auto active = processorRef.compare.active();

    juce::PopupMenu menu;
    menu.addItem ("Undo", history.canUndo(), false, [this] { processorRef.history().undo(); });
    menu.addItem ("Redo", history.canRedo(), false, [this] { processorRef.history().redo(); });
    menu.addSeparator();
    menu.addItem ("A", true, active == Slot::a, [this] { processorRef.compare.switchTo (Slot::a); });
    menu.addItem ("B", true, active == Slot::b, [this] { processorRef.compare.switchTo (Slot::b); });
    menu.addItem (active == Slot::a ? "Copy A to B" : "Copy B to A", true, false, [this] { processorRef.compare.copyToOther(); });
    menu.addSeparator();

    juce::PopupMenu sizes;

    for (const auto percent : EditorPreferences::sizesPercent)
        sizes.addItem (juce::String (percent) + " %", true, percent == userSizePercent, [this, percent] { setSizePercent (percent); });

    menu.addSubMenu ("Size", sizes);
    return menu;
}

void VARNOXAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu() && isShowing())
        settingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

bool VARNOXAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    wake();

    const auto command = juce::ModifierKeys::commandModifier;
    const auto z = juce::KeyPress ('z', command, 0);
    const auto shiftZ = juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0);
    const auto y = juce::KeyPress ('y', command, 0);

    if (key == z)
        processorRef.history().undo();
    else if (key == shiftZ || key == y)
        processorRef.history().redo();
    else
        return false;

    return true;
}

void VARNOXAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    gainKnob.setBounds (EditorLayout::knobBounds (0));
    freqKnob.setBounds (EditorLayout::knobBounds (1));
    qKnob.setBounds (EditorLayout::knobBounds (2));
    toneKnob.setBounds (EditorLayout::knobBounds (3));
    graph.setBounds (EditorLayout::graphBounds);
    presetMenu.setBounds (EditorLayout::presetMenuBounds (w));
    logoLink.setBounds (EditorLayout::logoBounds (w, h));

    for (auto* child : std::initializer_list<juce::Component*> { &gainKnob, &freqKnob, &qKnob, &toneKnob, &graph, &presetMenu })
        child->setVisible (true);

    presetMenu.buttonBounds = EditorLayout::presetKeyBounds;
    presetMenu.menuBounds = EditorLayout::presetListBounds;

    if (glowOverlay != nullptr)
    {
        glowOverlay->setBounds (0, 0, w, h);
        glowOverlay->setVisible (true);
        glowOverlay->toFront (false);
    }
}

void VARNOXAudioProcessorEditor::timerCallback()
{
    graph.followGainRange();
    followGlobalParameters (processorRef.elements.selected());
    showKnobReadouts();
    showGraphReadout();

    // The background names the Q knob's job and prints the scale, which a program, the host or a
    // drag may have changed.
    const auto& background = currentBackground();
    const auto backgroundChanged = background.isValid() && &background != scaledBackgroundSource;

    if (backgroundChanged)
        repaint();
    else
        feedGlow();

    const auto graphChanged = graph.needsRepaint();

    if (graphChanged)
        graph.repaint();

    paceTicks (backgroundChanged || graphChanged || isBusy());
    offerTooltips();

    if (glowOverlay != nullptr)
        glowOverlay->keepInStepWith (*this);

    forEachKnobPacer ([] (FramePacedRepaint& pacer) { pacer.releaseFrame(); });
}

// While frames run, the knobs' repaints come with them; at rest, at once.
void VARNOXAudioProcessorEditor::forEachKnobPacer (const std::function<void (FramePacedRepaint&)>& use)
{
    for (auto* knob : { &gainKnob, &freqKnob, &qKnob, &toneKnob })
        if (auto* pacer = dynamic_cast<FramePacedRepaint*> (knob->getCachedComponentImage()))
            use (*pacer);
}

// Whatever may change the picture without a change to the parameters or the spectra; the mouse
// wakes the timer from its own events.
bool VARNOXAudioProcessorEditor::isBusy() const
{
    const std::initializer_list<const juce::Slider*> knobs { &gainKnob, &freqKnob, &qKnob, &toneKnob };
    const auto knobInUse = std::any_of (knobs.begin(), knobs.end(), [] (const auto* knob) { return knob->isMouseOverOrDragging(); });
    const auto glowMoves = glowOverlay != nullptr && glowOverlay->isTimerRunning();

    return processorRef.signalPresent.load (std::memory_order_relaxed) || glowMoves
           || knobInUse || knobStepOpen || graph.draggedBand >= 0 || graph.showReadout || presetMenu.isOpen;
}

// A timer that a test has stopped stays stopped.
void VARNOXAudioProcessorEditor::paceTicks (bool active)
{
    if (active)
    {
        wake();
    }
    else if (const auto resting = pace.tick (false))
    {
        forEachKnobPacer ([] (FramePacedRepaint& pacer) { pacer.hold (false); });

        if (isTimerRunning())
            startTimer (*resting);
    }
}

void VARNOXAudioProcessorEditor::offerTooltips()
{
    if (pace.isResting() || pointer.restsSince (tooltipLingerMs))
        tooltipWindow.reset();
    else if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
}

void VARNOXAudioProcessorEditor::wake()
{
    forEachKnobPacer ([] (FramePacedRepaint& pacer) { pacer.hold (true); });

    if (const auto frame = pace.tick (true); frame && isTimerRunning())
        startTimer (*frame);
}

float VARNOXAudioProcessorEditor::rawValue (const juce::String& id) const
{
    const auto* value = processorRef.apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

void VARNOXAudioProcessorEditor::followGlobalParameters (int selected)
{
    const auto gain = rawValue (ParamIDs::GAIN_GLOBAL);
    const auto frequency = rawValue (ParamIDs::FREQ_GLOBAL);
    const auto q = isCutFilter (selected) ? processorRef.elements.storedQ (selected) : rawValue (ParamIDs::Q_GLOBAL);

    if (std::abs (gainKnob.getValue() - gain) > 0.01)
        gainKnob.setValue (gain, juce::dontSendNotification);

    if (std::abs (freqKnob.getValue() - frequency) > 0.1)
        freqKnob.setValue (frequency, juce::dontSendNotification);

    if (std::abs (qKnob.getValue() - q) > 0.001)
        qKnob.setValue (q, juce::dontSendNotification);

    // A knob that acts on nothing is dimmed and takes no turns.
    const std::pair<juce::Slider*, ElementControls::Knob> knobs[] { { &gainKnob, ElementControls::Knob::gain },
                                                                    { &freqKnob, ElementControls::Knob::frequency },
                                                                    { &qKnob, ElementControls::Knob::q } };

    for (const auto& [knob, acting] : knobs)
        if (const auto acts = processorRef.elements.knobActs (acting); knob->isEnabled() != acts)
            knob->setEnabled (acts);
}

// What a knob acts on, for the three that act on the selected element.
std::optional<ElementControls::Knob> VARNOXAudioProcessorEditor::actingOf (const juce::Slider& knob) const
{
    if (&knob == &gainKnob)
        return ElementControls::Knob::gain;

    if (&knob == &freqKnob)
        return ElementControls::Knob::frequency;

    if (&knob == &qKnob)
        return ElementControls::Knob::q;

    return std::nullopt;
}

juce::String VARNOXAudioProcessorEditor::knobReadout (const juce::Slider& knob) const
{
    const auto acting = actingOf (knob);

    if (! acting.has_value())
        return ParameterText::show (ParameterText::tone, rawValue (ParamIDs::TONE));

    const auto& elements = processorRef.elements;

    if (! elements.knobActs (*acting))
        return {};

    const auto selected = elements.selected();
    const auto heard = elements.route();

    if (isCutFilter (selected))
    {
        const auto isLowCut = selected == ElementControls::lowCutElement;

        if (*acting == ElementControls::Knob::frequency)
            return graph.frequencyText (selected, isLowCut ? heard.lowCutFreq : heard.highCutFreq);

        return ParameterText::show (ParameterText::slope, isLowCut ? heard.lowCutQ : heard.highCutQ);
    }

    const auto band = (size_t) selected - 1;

    if (*acting == ElementControls::Knob::gain)
        return ParameterText::show (ParameterText::gain, heard.bandGainDb[band]);

    if (*acting == ElementControls::Knob::frequency)
        return graph.frequencyText (selected, heard.bandFreq[band]);

    return "Q: " + juce::String (heard.bandQ[band], 2);
}

int VARNOXAudioProcessorEditor::readoutWidth (const juce::String& text)
{
    return juce::Font (EditorLayout::readoutFontHeight, juce::Font::plain).getStringWidth (text) + EditorLayout::readoutPadding;
}

void VARNOXAudioProcessorEditor::showKnobReadouts()
{
    const auto inUse = [] (const juce::Slider& knob) { return knob.isMouseOver() || knob.isMouseButtonDown(); };
    const auto show = [this] (juce::Label& label, const juce::Slider& knob, bool visible)
    {
        const auto text = visible ? knobReadout (knob) : juce::String();

        if (text.isEmpty())
        {
            label.setVisible (false);
            return;
        }

        label.setText (text, juce::dontSendNotification);
        const auto width = readoutWidth (text);
        label.setBounds (knob.getX() + knob.getWidth() / 2 - width / 2, knob.getY() - EditorLayout::readoutRise, width, EditorLayout::readoutHeight);
        label.setVisible (true);
        label.toFront (false);
    };

    const auto dragging = graph.dragMoved;
    show (qValueLabel, qKnob, inUse (qKnob));
    show (gainValueLabel, gainKnob, inUse (gainKnob) && ! dragging);
    show (freqValueLabel, freqKnob, inUse (freqKnob) && ! dragging);
    show (toneValueLabel, toneKnob, inUse (toneKnob));
}

// Above the handle, or below it near the top of the window, and always inside the window.
void VARNOXAudioProcessorEditor::showGraphReadout()
{
    if (! graph.showReadout)
    {
        graphHoverLabel.setVisible (false);
        return;
    }

    graphHoverLabel.setText (graph.readoutText, juce::dontSendNotification);
    const auto width = readoutWidth (graph.readoutText);
    auto x = (int) ((float) graph.getX() + graph.readoutPosition.x) - width / 2;
    auto y = (int) ((float) graph.getY() + graph.readoutPosition.y);

    const auto margin = EditorLayout::readoutMargin;
    x = std::max (x, margin);
    y = y < EditorLayout::readoutRise + margin ? y + EditorLayout::readoutDrop : y - EditorLayout::readoutRise;

    if (x + width > getWidth() - margin)
        x = getWidth() - width - margin;

    if (y + EditorLayout::readoutHeight > getHeight() - margin)
        y = margin;

    graphHoverLabel.setBounds (x, y, width, EditorLayout::readoutHeight);
    graphHoverLabel.setVisible (true);
    graphHoverLabel.toFront (false);
}

void VARNOXAudioProcessorEditor::feedGlow()
{
    if (glowOverlay == nullptr)
        return;

    glowOverlay->setSignalPresent (processorRef.signalPresent.load (std::memory_order_relaxed));

    glowOverlay->setMousePosition (juce::jlimit (0.0f, 1.0f, pointer.position.x / (float) getWidth()),
                                   juce::jlimit (0.0f, 1.0f, pointer.position.y / (float) getHeight()));
}

// The knobs' attachments write the globals; the element model hands them on to the selected
// element at once, within its limits (a cut's range, its six slopes). The graph follows on the
// next frame: the knobs also move here when a drag on the graph changes their parameters, and a
// repaint for each of those would draw, and measure the response, up to twice a frame.
void VARNOXAudioProcessorEditor::sliderValueChanged (juce::Slider*)
{
    processorRef.elements.sync();
}
