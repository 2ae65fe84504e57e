#include "EQGraphComponent.h"

#include "EditHistory.h"
#include "EditorLayout.h"
#include "Palette.h"
#include "ParamIDs.h"
#include "ParameterText.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <BinaryData.h>

namespace
{
constexpr float inset = EditorLayout::plotInset;
constexpr float dragDeadZone = 5.0f;
constexpr int numResponsePoints = 400;

// The spectra start a little inside the plot.
constexpr float spectrumLeft = inset + 1.5f;
constexpr float spectrumTop = inset + 4.0f;

const juce::Colour inputSpectrumColour { 0x14FFFFFF };
const juce::Colour outputSpectrumColour { 0x40FFFFFF };
const juce::Colour toneWedgeColour { 0x4C696865 };
const juce::Colour zeroLineColour { 0x66FFFFFF };
const juce::Colour responseColour { 0x80FFFFFF };
const juce::Colour bandFallbackColour { 0xFFD2CDC7 };
const juce::Colour cutFallbackColour { 0xFFB4D2C8 };

// Handles are drawn in this order, each over those before it: the bands, then the cuts.
constexpr std::array<int, ElementControls::numElements> drawingOrder { 1, 2, 3, 4, 5, 6, ElementControls::lowCutElement,
                                                                       ElementControls::highCutElement };

bool isBand (int element)
{
    return ElementControls::isBand (element);
}


// Spectrum levels sit in the bottom band of the plot: -100 dB at its foot, 0 dB at 0.83.
float spectrumLevel (float decibels)
{
    const auto u = decibels < -60.0f ? 1.0f - (decibels + 100.0f) * (1.0f - 0.95f) / 40.0f
                                     : 0.95f - (decibels + 60.0f) * (0.95f - 0.85f) / 50.0f;
    return juce::jlimit (0.0f, 1.0f, u);
}
} // namespace

EQGraphComponent::EQGraphComponent (VARNOXAudioProcessor& processor)
    : processorRef (processor),
      handleImage (juce::ImageCache::getFromMemory (BinaryData::handle_working_png, BinaryData::handle_working_pngSize)),
      offHandleImage (juce::ImageCache::getFromMemory (BinaryData::handle_off_png, BinaryData::handle_off_pngSize)),
      onHandleImage (juce::ImageCache::getFromMemory (BinaryData::handle_on_png, BinaryData::handle_on_pngSize)),
      bandHandleImages { juce::ImageCache::getFromMemory (BinaryData::handle_band1_png, BinaryData::handle_band1_pngSize),
                         juce::ImageCache::getFromMemory (BinaryData::handle_band2_png, BinaryData::handle_band2_pngSize),
                         juce::ImageCache::getFromMemory (BinaryData::handle_band3_png, BinaryData::handle_band3_pngSize),
                         juce::ImageCache::getFromMemory (BinaryData::handle_band4_png, BinaryData::handle_band4_pngSize),
                         juce::ImageCache::getFromMemory (BinaryData::handle_band5_png, BinaryData::handle_band5_pngSize),
                         juce::ImageCache::getFromMemory (BinaryData::handle_band6_png, BinaryData::handle_band6_pngSize) }
{
    displaySampleRate = processor.getSampleRate();
    impulseBuffer.assign ((size_t) responseSize, 0.0f);
    displayEQ.prepare (displaySampleRate, responseSize);
    response.reserve (numResponsePoints);
    processor.inputAnalyzer.getSpectrum (inputSpectrum);
    processor.outputAnalyzer.getSpectrum (outputSpectrum);
}

// Closing the editor mid-drag ends the drag's gestures and its undo step.
EQGraphComponent::~EQGraphComponent()
{
    if (draggedBand >= 0)
    {
        processorRef.elements.endEdit();
        processorRef.history().endStep();
    }
}

float EQGraphComponent::plotWidth() const
{
    return std::max ((float) getWidth() - 2.0f * inset, 0.0f);
}

float EQGraphComponent::plotHeight() const
{
    return std::max ((float) getHeight() - 2.0f * inset, 0.0f);
}

float EQGraphComponent::displayRange() const
{
    return wideRange ? EditorLayout::wideRangeDb : EditorLayout::narrowRangeDb;
}

float EQGraphComponent::xForFrequency (float frequency) const
{
    return EditorLayout::frequencyToX (inset, plotWidth(), frequency);
}

float EQGraphComponent::yForGain (float gainDb) const
{
    return EditorLayout::gainToY (inset, plotHeight(), gainDb, displayRange());
}

float EQGraphComponent::parameterValue (const juce::String& id) const
{
    const auto* value = processorRef.apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

// Handles sit where their elements are heard.
juce::Point<float> EQGraphComponent::getBandPosition (int band) const
{
    const auto heard = processorRef.elements.route();
    const auto zeroLine = inset + plotHeight() / 2.0f;

    if (isBand (band))
        return EditorLayout::bandHandlePoint ({ inset, inset, plotWidth(), plotHeight() }, heard.bandFreq[(size_t) band - 1],
                                              heard.bandGainDb[(size_t) band - 1], displayRange());

    if (band == ElementControls::lowCutElement)
        return { xForFrequency (heard.lowCutFreq) + EditorLayout::lowCutHandleNudge, zeroLine };

    if (band == ElementControls::highCutElement)
        return { xForFrequency (heard.highCutFreq) + EditorLayout::highCutHandleNudge, zeroLine };

    return {};
}

// Where handles overlap, the one on top (the last drawn) takes the press.
int EQGraphComponent::getBandAtPosition (juce::Point<float> position) const
{
    for (auto element = drawingOrder.rbegin(); element != drawingOrder.rend(); ++element)
        if (position.getDistanceFrom (getBandPosition (*element)) < EditorLayout::handleHitRadius)
            return *element;

    return -1;
}

juce::String EQGraphComponent::frequencyText (int element, float frequency) const
{
    const auto* parameter = processorRef.apvts.getParameter (ElementControls::frequencyParameterId (element));
    return parameter->getText (parameter->convertTo0to1 (frequency), 0);
}

juce::String EQGraphComponent::readoutFor (int band) const
{
    const auto heard = processorRef.elements.route();

    if (band == ElementControls::lowCutElement)
        return frequencyText (band, heard.lowCutFreq) + " (High-Pass)";

    if (band == ElementControls::highCutElement)
        return frequencyText (band, heard.highCutFreq) + " (Low-Pass)";

    return frequencyText (band, heard.bandFreq[(size_t) band - 1]) + ", "
           + ParameterText::show (ParameterText::gain, heard.bandGainDb[(size_t) band - 1]);
}

bool EQGraphComponent::followGainRange()
{
    const auto gains = processorRef.elements.route().bandGainDb;
    const auto wide = std::any_of (gains.begin(), gains.end(), EditorLayout::needsWideRange);

    if (wide == wideRange)
        return false;

    wideRange = wide;
    repaint();
    return true;
}

void EQGraphComponent::resized() {}

bool EQGraphComponent::needsRepaint()
{
    const auto inputChanged = fetchChangedSpectrum (processorRef.inputAnalyzer, inputSpectrum, spareSpectrum);
    const auto outputChanged = fetchChangedSpectrum (processorRef.outputAnalyzer, outputSpectrum, spareSpectrum);
    return inputChanged || outputChanged || paintedState() != lastPaintedState;
}

// A new frame that reads the same as the last (silence on the floor, say) draws nothing new.
bool EQGraphComponent::fetchChangedSpectrum (SpectrumAnalyzer& analyzer, std::vector<float>& spectrum, std::vector<float>& spare)
{
    if (! analyzer.hasNewFrame())
        return false;

    analyzer.getSpectrum (spare);

    if (spare == spectrum)
        return false;

    std::swap (spare, spectrum);
    return true;
}

// Everything besides the spectra that paint draws from: every parameter, the selection, the
// stored Q values, the shelf switches, the scale and the sample rates.
std::vector<float> EQGraphComponent::paintedState() const
{
    std::vector<float> state;

    for (const auto* parameter : processorRef.getParameters())
        state.push_back (parameter->getValue());

    const auto& elements = processorRef.elements;

    for (int element = 0; element < ElementControls::numElements; ++element)
        state.push_back (elements.storedQ (element));

    state.insert (state.end(), { (float) elements.selected(), (float) elements.isShelf (1),
                                 (float) elements.isShelf (6), (float) wideRange,
                                 (float) processorRef.getSampleRate(), (float) displaySampleRate });
    return state;
}

void EQGraphComponent::paint (juce::Graphics& g)
{
    lastPaintedState = paintedState();

    // Only the handles may reach past the plot: the spectra and the curve would run into the
    // bevel around the screen.
    {
        const juce::Graphics::ScopedSaveState plotOnly (g);
        g.reduceClipRegion (juce::Rectangle<float> (inset, inset, plotWidth(), plotHeight()).getSmallestIntegerContainer());
        paintSpectrum (g, inputSpectrum, true);
        paintSpectrum (g, outputSpectrum, false);
        paintToneWedge (g);

        const auto zeroLine = inset + plotHeight() / 2.0f;
        g.setColour (zeroLineColour);
        g.drawLine (inset, zeroLine, inset + plotWidth(), zeroLine, 1.0f);

        paintResponse (g);
    }

    paintHandles (g);
}

void EQGraphComponent::paintSpectrum (juce::Graphics& g, const std::vector<float>& spectrum, bool filled) const
{
    const auto n = spectrum.size();

    if (n < 2)
        return;

    const auto specWidth = std::max (plotWidth() - 3.0f, 0.0f);
    const auto base = spectrumTop + plotHeight();
    const auto binHz = processorRef.getSampleRate() / (2.0 * (double) n);
    juce::Path path;
    auto started = filled;

    if (filled)
        path.startNewSubPath (spectrumLeft, base);

    for (size_t i = 1; i < n; i += 3)
    {
        const auto f = (float) ((double) i * binHz);

        if (f < 1.0f || f > 20000.0f)
            continue;

        const auto x = juce::jlimit (spectrumLeft, spectrumLeft + specWidth, EditorLayout::frequencyToX (spectrumLeft, specWidth, f));
        const auto y = spectrumTop + plotHeight() * spectrumLevel (spectrum[i]);

        if (started)
            path.lineTo (x, y);
        else
            path.startNewSubPath (x, y);

        started = true;
    }

    if (filled)
    {
        path.lineTo (spectrumLeft + specWidth, base);
        path.closeSubPath();
        g.setColour (inputSpectrumColour);
        g.fillPath (path);
    }
    else
    {
        g.setColour (outputSpectrumColour);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
}

// A wedge about the 0 dB line that leans the way the tone tilts the sound: a brighter tone
// lifts its right (treble) end.
void EQGraphComponent::paintToneWedge (juce::Graphics& g) const
{
    const auto offset = parameterValue (ParamIDs::TONE) - 0.5f;

    if (std::abs (offset) < 0.01f)
        return;

    const auto tiltDb = offset * 12.0f;
    const auto zeroLine = inset + plotHeight() / 2.0f;
    const auto halfHeight = plotHeight() / 2.0f;
    juce::Path wedge;
    wedge.startNewSubPath (inset, zeroLine);

    for (int i = 0; i <= 100; ++i)
    {
        const auto p = (float) i / 100.0f;
        wedge.lineTo (inset + plotWidth() * p, zeroLine + halfHeight * (1.0f - 2.0f * p) * tiltDb / 18.0f);
    }

    wedge.lineTo (inset + plotWidth(), zeroLine);
    wedge.closeSubPath();
    g.setColour (toneWedgeColour);
    g.fillPath (wedge);
}

const std::vector<juce::Point<float>>& EQGraphComponent::measuredResponse()
{
    const auto key = processorRef.elements.route();

    // Measuring costs a 37888-sample run and a 32768-point FFT; a steady response is kept.
    if (! responseValid || key != lastResponseKey)
    {
        displayEQ.setSettings (key);
        measureResponse();
        lastResponseKey = key;
        responseValid = true;
    }

    return response;
}

// The engine's response to the impulse in impulseBuffer, in place, a block at a time. Once a
// block after the first has died away below silentTail, the rest is left as silence: the engine's
// filters delay nothing by more than a sample or two, so a stable tail only shrinks from there,
// and what is left could not move the curve by a hundredth of a decibel. Most settings die away
// within a few thousand samples; a low, narrow band rings for the whole length.
void EQGraphComponent::runImpulse()
{
    constexpr int blockSize = 1024;
    constexpr float silentTail = 1.0e-8f;
    static_assert (responseSize % blockSize == 0);
    auto* samples = impulseBuffer.data();

    for (int start = 0; start < responseSize; start += blockSize)
    {
        juce::AudioBuffer<float> block (&samples, 1, start, blockSize);
        displayEQ.process (block);

        // The samples not yet run are still the impulse's silence.
        if (start > 0 && block.getMagnitude (0, 0, blockSize) < silentTail)
            return;
    }
}

// The curve is what the real engine does to an impulse, with the cuts at the slopes the
// signal path uses and the bands interacting as they do in it.
void EQGraphComponent::measureResponse()
{
    ++responseMeasurements;
    response.clear();

    if (! (displaySampleRate > 0.0))
        return;

    displayEQ.snapToSettings();
    std::fill (impulseBuffer.begin(), impulseBuffer.end(), 0.0f);
    impulseBuffer[0] = 1.0f;
    displayEQ.reset();

    juce::AudioBuffer<float> settle (1, 512);

    for (int i = 0; i < 10; ++i)
    {
        settle.clear();
        displayEQ.process (settle);
    }

    runImpulse();
    responseFFT.perform (impulseBuffer.data());

    const auto magnitude = [this] (int bin) { return std::abs (responseFFT.bin (bin)); };
    const auto maxBin = responseSize / 2 - 1;

    for (int i = 0; i < numResponsePoints; ++i)
    {
        const auto f = juce::jlimit (20.0f, 20000.0f, std::exp (2.9957323f + (float) i * 0.0173126683f));
        const auto binF = (float) responseSize * f / (float) displaySampleRate;
        const auto bin = (int) binF;
        const auto k = std::min (bin, maxBin);
        auto m = 0.0f;

        if (bin < 0 || k == 0)
            m = magnitude (0);
        else if (bin >= maxBin)
            m = magnitude (maxBin);
        else
            m = magnitude (k) + (magnitude (k + 1) - magnitude (k)) * (binF - (float) bin);

        response.push_back ({ f, 20.0f * std::log10 (std::max (m, 1e-10f)) });
    }
}

void EQGraphComponent::paintResponse (juce::Graphics& g)
{
    const auto zeroLine = inset + plotHeight() / 2.0f;
    const auto halfHeight = plotHeight() / 2.0f;
    const auto range = displayRange();
    juce::Path curve;
    auto started = false;

    for (const auto& [f, decibels] : measuredResponse())
    {
        const auto y = zeroLine - (decibels / range) * halfHeight;

        if (! std::isfinite (decibels) || ! std::isfinite (y) || y < -990.0f || y > plotHeight() + 1010.0f)
            continue;

        if (started)
            curve.lineTo (xForFrequency (f), y);
        else
            curve.startNewSubPath (xForFrequency (f), y);

        started = true;
    }

    if (started)
    {
        g.setColour (responseColour);
        g.strokePath (curve, juce::PathStrokeType (1.0f));
    }
}

void EQGraphComponent::paintHandles (juce::Graphics& g)
{
    const auto& elements = processorRef.elements;
    const auto selected = elements.selected();

    for (const auto element : drawingOrder)
    {
        const auto centre = getBandPosition (element).translated (0.0f, EditorLayout::handlePictureDrop);

        if (element == selected)
            paintSelectionRing (g, centre);

        if (isBand (element))
        {
            const auto& chosen = processorRef.elements.isShelf (element) && onHandleImage.isValid() ? onHandleImage : bandHandleImages[(size_t) element - 1];
            paintHandle (g, chosen.isValid() ? chosen : handleImage, centre, bandFallbackColour);
        }
        else
        {
            paintHandle (g, processorRef.elements.isCutOn (element) ? onHandleImage : offHandleImage, centre, cutFallbackColour);
        }
    }
}

// A soft halo under a bright ring shows which handle the knobs act on.
void EQGraphComponent::paintSelectionRing (juce::Graphics& g, juce::Point<float> centre) const
{
    const auto radius = EditorLayout::selectionRingRadius;
    const auto ring = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);

    g.setColour (Palette::selectionHalo);
    g.drawEllipse (ring, EditorLayout::selectionHaloWidth);
    g.setColour (Palette::selectionRing);
    g.drawEllipse (ring, EditorLayout::selectionRingWidth);
}

// The artwork is drawn at a third of its size, centred on the handle.
void EQGraphComponent::paintHandle (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, juce::Colour fallback)
{
    if (! image.isValid())
    {
        const auto circle = juce::Rectangle<float> (15.0f, 15.0f).withCentre (centre);
        g.setColour (fallback);
        g.fillEllipse (circle);
        g.setColour (Palette::darkDetail);
        g.drawEllipse (circle, 1.0f);
        return;
    }

    const auto area = EditorLayout::handlePictureBounds (centre, image.getWidth(), image.getHeight());
    g.setOpacity (1.0f);

    // On a whole-pixel grid the shrunk picture lands on the same pixels as the picture itself would.
    if (const auto density = EditorLayout::wholeDensity (g.getInternalContext().getPhysicalPixelScaleFactor()))
        g.drawImageTransformed (shrunkHandle (image, area, *density),
                                juce::AffineTransform::scale (1.0f / (float) *density).translated (area.getPosition().toFloat()));
    else
        g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, image.getWidth(), image.getHeight(), false);
}

const juce::Image& EQGraphComponent::shrunkHandle (const juce::Image& image, juce::Rectangle<int> area, int density)
{
    if (density != shrunkHandleDensity)
    {
        shrunkHandles.clear();
        shrunkHandleDensity = density;
    }

    for (const auto& [picture, shrunk] : shrunkHandles)
        if (picture == image)
            return shrunk;

    const auto width = area.getWidth() * density;
    const auto height = area.getHeight() * density;
    juce::Image shrunk (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (shrunk);
        g.drawImage (image, 0, 0, width, height, 0, 0, image.getWidth(), image.getHeight(), false);
    }
    return shrunkHandles.emplace_back (image, shrunk).second;
}

void EQGraphComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto band = getBandAtPosition (event.position);

    if (band >= 0)
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        showReadout = true;
        readoutPosition = getBandPosition (band);
        readoutText = readoutFor (band);
        return;
    }

    setMouseCursor (juce::MouseCursor());

    if (! dragMoved)
        showReadout = false;
}

// The read-out is the editor's label, which its timer places: hovering redraws nothing here.
void EQGraphComponent::mouseExit (const juce::MouseEvent&)
{
    showReadout = false;
    setMouseCursor (juce::MouseCursor());
}

// The handle that a press, a wheel or a right-click at a point acts on; none while unprepared.
int EQGraphComponent::handleUnder (juce::Point<float> position) const
{
    return processorRef.isPrepared.load (std::memory_order_relaxed) ? getBandAtPosition (position) : -1;
}

void EQGraphComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto band = handleUnder (event.position);
    const auto opensMenu = event.mods.isPopupMenu();
    draggedBand = opensMenu ? -1 : band;
    mouseDownPosition = lastDragPosition = event.position;

    if (band >= 0 && opensMenu)
        showHandleMenu (band);

    if (draggedBand < 0)
        return;

    lastDragGain = isBand (band) ? processorRef.elements.route().bandGainDb[(size_t) band - 1] : 0.0f;
    dragAnchor = { event.position.y, lastDragGain, displayRange() };

    dragMoved = false;
    processorRef.history().beginStep();
    processorRef.elements.beginEdit (band);
    processorRef.elements.select (band);

    repaint();

    if (auto* editor = findParentComponentOfClass<VARNOXAudioProcessorEditor>())
        editor->repaint();
}

void EQGraphComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedBand < 0)
        return;

    if (event.position.getDistanceFrom (mouseDownPosition) > dragDeadZone)
        dragMoved = true;
    else if (! dragMoved)
        return;

    dragTo (event.position);
}

// The handle follows the pointer's x. Its gain is worked out from the press, not added up
// event by event from values rounded to the parameter's step, so that it stays under the
// pointer however slowly that moves. The picture follows on the editor's next frame: a repaint
// for each motion event would draw, and measure the response, up to twice a frame.
void EQGraphComponent::dragTo (juce::Point<float> position)
{
    const auto clampedX = position.x < 20.5f ? 20.5f : std::min (position.x, plotWidth() - 5.0f);
    const auto t = plotWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (clampedX - inset) / plotWidth()) : 0.0f;
    const auto frequency = EditorLayout::frequencyAt (t);

    if (dragAnchor.range != displayRange())
        dragAnchor = { lastDragPosition.y, lastDragGain, displayRange() };

    const auto scale = plotHeight() > 0.0f ? 2.0f * dragAnchor.range / plotHeight() : 0.0f;
    const auto gain = juce::jlimit (-30.0f, 30.0f, dragAnchor.gainDb - (position.y - dragAnchor.y) * scale);
    lastDragPosition = position;
    lastDragGain = gain;

    const auto band = draggedBand;
    processorRef.elements.drag (band, frequency, gain);
    followGainRange();

    readoutText = readoutFor (band);
    readoutPosition = getBandPosition (band);
    showReadout = true;
}

void EQGraphComponent::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isAltDown() && draggedBand >= 0)
        processorRef.elements.reset (draggedBand);
    else if (! dragMoved)
        processorRef.elements.toggle (draggedBand);

    processorRef.elements.endEdit();

    if (draggedBand >= 0)
        processorRef.history().endStep();

    dragMoved = false;
    draggedBand = -1;
    showReadout = false;
    repaint();
}

// One step of the Q or the slope per wheel event, whatever distance the wheel reports.
void EQGraphComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto element = handleUnder (event.position);
    const auto delta = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY) * (wheel.isReversed ? -1.0f : 1.0f);

    if (element < 0 || delta == 0.0f)
    {
        juce::Component::mouseWheelMove (event, wheel);
        return;
    }

    const EditHistory::ScopedStep step { processorRef.history() };
    processorRef.elements.stepQ (element, delta > 0.0f ? 1 : -1);
    repaint();
}

juce::PopupMenu EQGraphComponent::handleMenu (int element) const
{
    juce::PopupMenu menu;
    menu.addItem (resetItem, "Reset");

    if (ElementControls::canBeShelf (element))
    {
        menu.addSeparator();
        menu.addItem (peakItem, "Peak", true, ! processorRef.elements.isShelf (element));
        menu.addItem (shelfItem, "Shelf", true, processorRef.elements.isShelf (element));
    }
    else if (ElementControls::isCut (element))
    {
        menu.addSeparator();
        menu.addItem (onItem, "On", true, processorRef.elements.isCutOn (element));
        menu.addItem (offItem, "Off", true, ! processorRef.elements.isCutOn (element));
    }

    return menu;
}

// Peak, Shelf, On and Off each name a state: choosing the one the element is in changes nothing.
void EQGraphComponent::handleMenuChosen (int element, int itemId)
{
    const auto& elements = processorRef.elements;
    const auto isOn = elements.isShelf (element) || elements.isCutOn (element);
    const auto switches = ((itemId == shelfItem || itemId == onItem) && ! isOn) || ((itemId == peakItem || itemId == offItem) && isOn);

    if (itemId != resetItem && ! switches)
        return;

    const EditHistory::ScopedStep step { processorRef.history() };

    if (itemId == resetItem)
        processorRef.elements.reset (element);
    else
        processorRef.elements.toggle (element);

    repaint();
}

// Only a graph on screen has a place to open a menu at.
void EQGraphComponent::showHandleMenu (int element)
{
    if (! isShowing())
        return;

    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withMousePosition();
    const juce::Component::SafePointer<EQGraphComponent> graph (this);

    handleMenu (element).showMenuAsync (options, [graph, element] (int itemId)
    {
        if (graph != nullptr)
            graph->handleMenuChosen (element, itemId);
    });
}
