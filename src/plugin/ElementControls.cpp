/*
 * Maps each EQ element, which is a band or one of the two cuts, onto plugin parameters; the
 * selected element is also driven by the shared global gain, frequency and Q parameters. The
 * message thread changes things through edit(). edit() first syncs the selected element's heard
 * values into both its own and the global parameters, then suspends the mirror, applies the change
 * and republishes. The mirror is a versioned record of the element the globals were last made
 * equal to and the globals' values at that moment. The audio thread's route() reads it to decide,
 * value by value, whether the global or the element's own control is heard. Q values and shelf
 * flags live in atomics, not parameters, and are saved to and restored from the XML state.
 */
#include "ElementControls.h"

#include "EQProcessor.h"
#include "FactoryPrograms.h"
#include "ParamIDs.h"
#include "ParameterDefaults.h"
#include "PluginState.h"

namespace
{
// How far a dragged band may go, so that the bands keep their order roughly.
constexpr std::array<float, 6> dragMinimum { 20, 40, 100, 500, 1000, 2000 };
// Indexed by band minus 1: band 3 may be dragged between 100 and 2500 Hz.
constexpr std::array<float, 6> dragMaximum { 500, 1000, 2500, 5000, 10000, 20000 };

// Asserts in debug builds when the ID is missing or of another type; otherwise the null pointer is
// returned as is.
juce::AudioParameterFloat* floatParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (state.getParameter (id));
    jassert (parameter != nullptr);
    return parameter;
}

juce::AudioParameterBool* boolParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (state.getParameter (id));
    jassert (parameter != nullptr);
    return parameter;
}

bool isOn (const juce::AudioParameterBool* parameter)
{
    return parameter->get();
}

// Only band 1 and the last band can shelve; band 1 uses slot 0 and any other band uses slot 1.
size_t shelfIndex (int band)
{
    return band == 1 ? 0 : 1;
}

const juce::NormalisableRange<float>& cutFrequencyRange (int element)
{
    return element == ElementControls::lowCutElement ? ParameterDefaults::lowCutFrequencyRange
                                                     : ParameterDefaults::highCutFrequencyRange;
}

float initialFrequency (int element)
{
    if (element == ElementControls::lowCutElement)
        return ParameterDefaults::lowCutFrequency;

    if (element == ElementControls::highCutElement)
        return ParameterDefaults::highCutFrequency;

    // Bands are numbered from 1, so band 1 reads the first default frequency.
    return ParameterDefaults::bandFrequency[(size_t) element - 1];
}

// Round-trips a free value through a stage count so it lands on a legal slope code.
float snappedSlope (float code)
{
    return EQProcessor::slopeCodeForStages (EQProcessor::stagesForSlopeCode (code));
}

// The fourth root of 2: four steps double or halve a peak's Q.
constexpr float qRatioPerStep = 1.18920712f;

// Clamps the stage count to 1..maxCutStages, so stepping past either end stays at that end.
float steppedSlope (float code, int steps)
{
    const auto stages = juce::jlimit (1, EQProcessor::maxCutStages, EQProcessor::stagesForSlopeCode (code) + steps);
    return EQProcessor::slopeCodeForStages (stages);
}

// Multiplies by the fourth root of 2 per step, then snaps into the Q range: Q 1 stepped +4 becomes
// 2, and stepped -8 becomes 0.25 if the range reaches that low.
float steppedPeakQ (float q, int steps)
{
    return ParameterDefaults::qRange.snapToLegalValue (q * std::pow (qRatioPerStep, (float) steps));
}
} // namespace

bool ElementControls::isBand (int element)
{
    return element >= 1 && element <= EQSettings::numBands;
}

bool ElementControls::isCut (int element)
{
    return element == lowCutElement || element == highCutElement;
}

const juce::String& ElementControls::frequencyParameterId (int element)
{
    if (element == lowCutElement)
        return ParamIDs::LOWCUT_FREQ;

    return element == highCutElement ? ParamIDs::HIGHCUT_FREQ : ParamIDs::bandFreq (element);
}

ElementControls::Parameters::Parameters (juce::AudioProcessorValueTreeState& state)
    : qGlobal (floatParameter (state, ParamIDs::Q_GLOBAL)),
      gainGlobal (floatParameter (state, ParamIDs::GAIN_GLOBAL)),
      freqGlobal (floatParameter (state, ParamIDs::FREQ_GLOBAL)),
      lowCutEnabled (boolParameter (state, ParamIDs::LOWCUT_ENABLED)),
      lowCutFreq (floatParameter (state, ParamIDs::LOWCUT_FREQ)),
      highCutEnabled (boolParameter (state, ParamIDs::HIGHCUT_ENABLED)),
      highCutFreq (floatParameter (state, ParamIDs::HIGHCUT_FREQ))
{
    for (int band = 1; band <= EQSettings::numBands; ++band)
    {
        bandGain[(size_t) band - 1] = floatParameter (state, ParamIDs::bandGain (band));
        bandFreq[(size_t) band - 1] = floatParameter (state, ParamIDs::bandFreq (band));
    }
}

ElementControls::ElementControls (juce::AudioProcessorValueTreeState& state)
    : parameters (state),
      params (state)
{
    // Stored Qs and remembered Qs start at the default Q, and both shelves start off.
    for (auto& q : storedQs)
        q.store (ParameterDefaults::q);

    for (auto& shelf : shelves)
        shelf.store (false);

    for (auto& q : rememberedQs)
        q.store (ParameterDefaults::q);

    for (auto& value : mirrorValues)
        value.store (0.0f);
}

int ElementControls::selected() const
{
    return selection.load (std::memory_order_relaxed);
}

float ElementControls::storedQ (int element) const
{
    return storedQs[(size_t) element].load();
}

bool ElementControls::canBeShelf (int element)
{
    return element == 1 || element == EQSettings::numBands;
}

bool ElementControls::isShelf (int element) const
{
    return canBeShelf (element) && shelves[shelfIndex (element)].load();
}

bool ElementControls::isCutOn (int element) const
{
    return isCut (element) && isOn (element == lowCutElement ? params.lowCutEnabled : params.highCutEnabled);
}

float ElementControls::rememberedQ (int band) const
{
    return rememberedQs[shelfIndex (band)].load();
}

// Anything else would be heard as it is but saved as the state's reader takes it.
void ElementControls::setStoredQ (int element, float q)
{
    // A NaN is ignored and the previous Q is kept; any other value is clamped, so a Q above the
    // range is stored as the range's end.
    if (! std::isnan (q))
        storedQs[(size_t) element].store (juce::jlimit (ParameterDefaults::qRange.start, ParameterDefaults::qRange.end, q));
}

void ElementControls::setShelf (int band, bool isShelf)
{
    shelves[shelfIndex (band)].store (isShelf);
}

void ElementControls::setRememberedQ (int band, float q)
{
    rememberedQs[shelfIndex (band)].store (q);
}

// Inline: called for every element on every block, and a call returns the three floats through
// memory, where the load waits for two stores it cannot take its value from.
inline ElementControls::Values ElementControls::ownValues (int element) const
{
    if (isBand (element))
    {
        const auto i = (size_t) element - 1;
        return { params.bandGain[i]->get(), params.bandFreq[i]->get(), storedQ (element) };
    }

    // A cut has no gain of its own, so its gain is always 0.
    const auto* frequency = element == lowCutElement ? params.lowCutFreq : params.highCutFreq;
    return { 0.0f, frequency->get(), storedQ (element) };
}

ElementControls::Values ElementControls::globalValues() const
{
    return { params.gainGlobal->get(), params.freqGlobal->get(), params.qGlobal->get() };
}

// A global that has moved since both sides were last made equal was written after the element's
// own control, so it is heard; otherwise the element's own value is.
ElementControls::Values ElementControls::heardValues (int element) const
{
    const auto own = ownValues (element);
    const auto mirror = readMirror();

    // When the mirror is unreadable, or when the globals were last made equal to another element,
    // only the own controls count.
    if (! mirror || mirror->element != element)
        return own;

    const auto now = globalValues();
    const auto then = mirror->global;

    // For a cut, a moved global frequency is snapped into that cut's range and a moved global Q to
    // a legal slope code. E.g. if the global frequency moved from 1000 to 1200 but Q did not, the
    // cut hears the snapped 1200 and its own Q.
    if (isCut (element))
        return { 0.0f,
                 now.frequency != then.frequency ? cutFrequencyRange (element).snapToLegalValue (now.frequency) : own.frequency,
                 now.q != then.q ? snappedSlope (now.q) : own.q };

    return { now.gain != then.gain ? now.gain : own.gain,
             now.frequency != then.frequency ? now.frequency : own.frequency,
             now.q != then.q ? now.q : own.q };
}

EQSettings ElementControls::route() const
{
    const auto current = selected();
    // Only the selected element can hear the globals; every other element plays its own controls.
    const auto valuesOf = [this, current] (int element) { return element == current ? heardValues (element) : ownValues (element); };

    EQSettings settings;

    for (int band = 1; band <= EQSettings::numBands; ++band)
    {
        const auto i = (size_t) band - 1;
        const auto values = valuesOf (band);
        settings.bandGainDb[i] = values.gain;
        settings.bandFreq[i] = values.frequency;
        settings.bandQ[i] = values.q;
    }

    // Only the outer bands can shelve; the four middle entries are always false.
    settings.bandShelf = { shelves[0].load(), false, false, false, false, shelves[1].load() };

    const auto lowCut = valuesOf (lowCutElement);
    settings.lowCutEnabled = isOn (params.lowCutEnabled);
    settings.lowCutFreq = lowCut.frequency;
    settings.lowCutQ = lowCut.q;

    const auto highCut = valuesOf (highCutElement);
    settings.highCutEnabled = isOn (params.highCutEnabled);
    settings.highCutFreq = highCut.frequency;
    settings.highCutQ = highCut.q;
    return settings;
}

// The audio thread never waits for the writer: after a few torn reads it takes the element's own
// values, which differ from what is heard only while the message thread is mid-edit.
std::optional<ElementControls::Mirror> ElementControls::readMirror() const
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        // An odd version means a write is under way, so this attempt is skipped.
        const auto before = mirrorVersion.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
            continue;

        const Mirror mirror { mirrorElement.load (std::memory_order_relaxed),
                              { mirrorValues[0].load (std::memory_order_relaxed),
                                mirrorValues[1].load (std::memory_order_relaxed),
                                mirrorValues[2].load (std::memory_order_relaxed) } };

        // The fence keeps the data loads ahead of the second version load, so a write that starts
        // mid-read changes the version and the read is tried again.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (mirrorVersion.load (std::memory_order_relaxed) == before)
            return mirror;
    }

    return std::nullopt;
}

void ElementControls::publishMirror (const Mirror& mirror)
{
    // The version goes odd before the data is written and even after it, e.g. 4 to 5 then 6. The
    // release fence stops a reader from seeing new data alongside the old even version.
    const auto version = mirrorVersion.load (std::memory_order_relaxed);
    mirrorVersion.store (version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    mirrorElement.store (mirror.element, std::memory_order_relaxed);
    mirrorValues[0].store (mirror.global.gain, std::memory_order_relaxed);
    mirrorValues[1].store (mirror.global.frequency, std::memory_order_relaxed);
    mirrorValues[2].store (mirror.global.q, std::memory_order_relaxed);

    mirrorVersion.store (version + 2, std::memory_order_release);
}

void ElementControls::publishCurrent()
{
    publishMirror ({ selected(), globalValues() });
}

// While the mirror is suspended every element plays its own controls, so the globals can be
// rewritten without anything hearing them half-way.
void ElementControls::suspendMirror()
{
    publishMirror ({ noSelection, {} });
}

bool ElementControls::sync()
{
    const auto current = selected();

    // busy turns a call made during another edit or sync into a no-op; with nothing selected there
    // are no globals to reconcile.
    if (busy || current == noSelection)
        return false;

    const juce::ScopedValueSetter<bool> writing (busy, true);
    // Writing the heard values into both sides makes them equal again. The republished mirror then
    // holds the globals as they are now, so later moves of the globals are detected against these
    // values.
    const auto heard = heardValues (current);
    const auto wroteOwn = writeOwn (current, heard);
    const auto wroteGlobals = writeGlobals (current, heard);
    publishCurrent();
    return wroteOwn || wroteGlobals;
}

template <typename Change>
void ElementControls::edit (Change&& change)
{
    // A nested edit is dropped, not run; only the outer edit's change applies.
    if (busy)
        return;

    // Sync first folds any moves of the globals into the element's own controls, so the change
    // starts from what is heard.
    sync();
    const juce::ScopedValueSetter<bool> writing (busy, true);
    suspendMirror();
    change();
    publishCurrent();
}

void ElementControls::select (int element)
{
    if (element != noSelection && (element < 0 || element >= numElements))
        return;

    edit ([this, element]
    {
        // The globals take the new element's own values before it is selected, so selecting alone
        // changes nothing heard.
        if (element != noSelection)
            writeGlobals (element, ownValues (element));

        selection.store (element, std::memory_order_relaxed);
    });
}

void ElementControls::beginEdit (int element)
{
    // Gestures held for an earlier press are closed first, so at most one set is ever open.
    endEdit();

    // The held gestures cover the own and global frequency and gain that a drag writes; cuts have
    // no gain, so only frequency is held for them.
    if (isBand (element))
        heldGestures = { ParamIDs::bandFreq (element), ParamIDs::bandGain (element), ParamIDs::FREQ_GLOBAL, ParamIDs::GAIN_GLOBAL };
    else if (isCut (element))
        heldGestures = { frequencyParameterId (element), ParamIDs::FREQ_GLOBAL };

    for (const auto& id : heldGestures)
        if (auto* parameter = parameters.getParameter (id))
            parameter->beginChangeGesture();
}

void ElementControls::endEdit()
{
    for (const auto& id : heldGestures)
        if (auto* parameter = parameters.getParameter (id))
            parameter->endChangeGesture();

    heldGestures.clear();
}

float ElementControls::drag (int element, float frequency, float gainDb)
{
    if (! isBand (element) && ! isCut (element))
        return frequency;

    // A band is clamped to its drag window, so band 1 dragged to 5 Hz becomes 20 Hz; a cut snaps
    // into its cut's range. The taken frequency is returned to the caller.
    const auto taken = isBand (element)
                           ? juce::jlimit (dragMinimum[(size_t) element - 1], dragMaximum[(size_t) element - 1], frequency)
                           : cutFrequencyRange (element).snapToLegalValue (frequency);

    edit ([&]
    {
        const Values values { isBand (element) ? gainDb : 0.0f, taken, storedQ (element) };
        writeElement (element, values);
    });

    return taken;
}

void ElementControls::reset (int element)
{
    if (! isBand (element) && ! isCut (element))
        return;

    edit ([this, element]
    {
        // A band goes back to the default Q, while a cut keeps its slope.
        const Values values { 0.0f, initialFrequency (element), isBand (element) ? ParameterDefaults::q : storedQ (element) };
        writeElement (element, values);
    });
}

bool ElementControls::knobActs (Knob knob) const
{
    const auto current = selected();
    // Cuts have no gain, so only their frequency and Q knobs act.
    return isBand (current) || (isCut (current) && knob != Knob::gain);
}

void ElementControls::resetKnob (Knob knob)
{
    if (! knobActs (knob))
        return;

    const auto element = selected();

    edit ([this, element, knob]
    {
        auto values = ownValues (element);

        if (knob == Knob::gain)
            values.gain = 0.0f;
        else if (knob == Knob::frequency)
            values.frequency = initialFrequency (element);
        else
            values.q = isBand (element) ? ParameterDefaults::q : EQProcessor::slopeCodeForStages (1);

        writeElement (element, values);
    });
}

void ElementControls::setKnob (Knob knob, float value)
{
    if (! knobActs (knob))
        return;

    const auto element = selected();

    edit ([this, element, knob, value]
    {
        const auto* global = knob == Knob::gain ? params.gainGlobal : knob == Knob::frequency ? params.freqGlobal : params.qGlobal;
        // Round-trips the value through the global's normalised range, so it is clamped and
        // snapped as that parameter would store it.
        const auto taken = global->convertFrom0to1 (global->convertTo0to1 (value));
        auto values = ownValues (element);

        if (knob == Knob::gain)
            values.gain = taken;
        else if (knob == Knob::frequency)
            values.frequency = isCut (element) ? cutFrequencyRange (element).snapToLegalValue (taken) : taken;
        else
            values.q = isCut (element) ? snappedSlope (taken) : taken;

        writeElement (element, values);
    });
}

void ElementControls::toggle (int element)
{
    if (isCut (element))
    {
        const auto& id = element == lowCutElement ? ParamIDs::LOWCUT_ENABLED : ParamIDs::HIGHCUT_ENABLED;
        // edit runs the lambda before it returns, so capturing by reference is enough here.
        edit ([&] { write (id, isCutOn (element) ? 0.0f : 1.0f); });
        return;
    }

    if (! canBeShelf (element))
        return;

    edit ([this, element]
    {
        auto& shelf = shelves[shelfIndex (element)];
        auto& remembered = rememberedQs[shelfIndex (element)];
        // Becoming a shelf saves the peak Q in remembered and stores shelfQ; turning back restores
        // the remembered Q.
        const auto becomesShelf = ! shelf.load();

        if (becomesShelf)
            remembered.store (storedQ (element));

        const auto q = becomesShelf ? shelfQ : remembered.load();
        setStoredQ (element, q);
        shelf.store (becomesShelf);

        // The global Q follows only when this band is selected, since only the selected element
        // drives the globals.
        if (element == selected())
            write (ParamIDs::Q_GLOBAL, q);
    });
}

void ElementControls::stepQ (int element, int steps)
{
    const auto isShelfBand = isShelf (element);

    // Zero steps, a shelf band, or an element that is neither band nor cut leaves Q unchanged.
    if (steps == 0 || isShelfBand || ! (isBand (element) || isCut (element)))
        return;

    edit ([this, element, steps]
    {
        auto values = ownValues (element);
        values.q = isCut (element) ? steppedSlope (values.q, steps) : steppedPeakQ (values.q, steps);
        writeElement (element, values);
    });
}

bool ElementControls::writeOwn (int element, const Values& values)
{
    // Q is not a parameter, so a change shows up by comparing the stored Q before and after;
    // setStoredQ may clamp or ignore the new value.
    const auto qBefore = storedQ (element);
    auto wrote = write (frequencyParameterId (element), values.frequency);

    if (isBand (element))
        wrote = write (ParamIDs::bandGain (element), values.gain) || wrote;

    setStoredQ (element, values.q);
    return wrote || storedQ (element) != qBefore;
}

// An element's own controls, and the globals too while it is the one they act on.
void ElementControls::writeElement (int element, const Values& values)
{
    writeOwn (element, values);

    if (element == selected())
        writeGlobals (element, values);
}

bool ElementControls::writeGlobals (int element, const Values& values)
{
    // Cuts leave the global gain untouched.
    auto wrote = isBand (element) && write (ParamIDs::GAIN_GLOBAL, values.gain);
    wrote = write (ParamIDs::FREQ_GLOBAL, values.frequency) || wrote;
    return write (ParamIDs::Q_GLOBAL, values.q) || wrote;
}

bool ElementControls::wouldChange (const juce::String& id, float value) const
{
    const auto* parameter = parameters.getParameter (id);
    // Compares in plain units after the parameter's own rounding, so a value that would store the
    // same as now counts as no change and sends no gesture.
    return parameter != nullptr
           && parameter->convertFrom0to1 (parameter->convertTo0to1 (value)) != parameter->convertFrom0to1 (parameter->getValue());
}

// An edit of the user's: inside the press's gesture when it holds one, else in a gesture of its own.
bool ElementControls::write (const juce::String& id, float value)
{
    if (! wouldChange (id, value))
        return false;

    auto* parameter = parameters.getParameter (id);

    // Inside a press's held gesture the host has already had its begin call, so no second gesture
    // is opened.
    if (heldGestures.contains (id))
    {
        writePlain (id, value);
        return true;
    }

    parameter->beginChangeGesture();
    writePlain (id, value);
    parameter->endChangeGesture();
    return true;
}

void ElementControls::writePlain (const juce::String& id, float value)
{
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void ElementControls::resetShelvesAtInitialSettings()
{
    // Tolerances: within 1 Hz of each outer band's default frequency, within 0.1 dB of zero gain
    // and within 0.01 of the default Q, with both cuts off.
    const auto atInitialSettings = std::abs (params.bandFreq[0]->get() - ParameterDefaults::bandFrequency[0]) < 1.0f
                                   && std::abs (params.bandGain[0]->get()) < 0.1f
                                   && std::abs (params.bandFreq[5]->get() - ParameterDefaults::bandFrequency[5]) < 1.0f
                                   && std::abs (params.bandGain[5]->get()) < 0.1f
                                   && std::abs (params.qGlobal->get() - ParameterDefaults::q) < 0.01f
                                   && ! isOn (params.lowCutEnabled) && ! isOn (params.highCutEnabled);

    if (! atInitialSettings)
        return;

    for (const auto band : { 1, EQSettings::numBands })
    {
        // Read first: an exchange locks the bus, and this runs every block.
        if (shelves[shelfIndex (band)].load() && shelves[shelfIndex (band)].exchange (false))
        {
            // A band that stops being a shelf this way gets the default peak Q back, and its
            // remembered Q as well.
            setStoredQ (band, ParameterDefaults::q);
            rememberedQs[shelfIndex (band)].store (ParameterDefaults::q);
        }
    }
}

void ElementControls::loadProgram (int index)
{
    // Indices outside the factory list are ignored.
    if (! FactoryPrograms::isValidIndex (index))
        return;

    edit ([this, index]
    {
        // Cleared first so that, while the program writes plain values, no element hears the
        // globals; a tonal program sets its own selection later.
        selection.store (noSelection, std::memory_order_relaxed);

        if (index == FactoryPrograms::initIndex)
            loadInitProgram();
        else if (index == FactoryPrograms::telephoneIndex)
            loadTelephoneProgram();
        else
            loadTonalProgram (index);

        // A cut plays the slope the programs were made with, whatever slope was chosen before.
        setStoredQ (lowCutElement, ParameterDefaults::q);
        setStoredQ (highCutElement, ParameterDefaults::q);

        // Only tonal programs make the last band a shelf; band 1 is never a shelf after any
        // program.
        const auto isTonal = index != FactoryPrograms::initIndex && index != FactoryPrograms::telephoneIndex;
        shelves[0].store (false);
        shelves[1].store (isTonal);
    });
}

void ElementControls::writeFlatBands()
{
    for (int band = 1; band <= EQSettings::numBands; ++band)
    {
        // writePlain skips the no-change check and opens no gesture.
        writePlain (ParamIDs::bandGain (band), 0.0f);
        writePlain (ParamIDs::bandFreq (band), ParameterDefaults::bandFrequency[(size_t) band - 1]);
        setStoredQ (band, ParameterDefaults::q);
    }
}

void ElementControls::loadInitProgram()
{
    writeFlatBands();
    writePlain (ParamIDs::LOWCUT_ENABLED, 0.0f);
    writePlain (ParamIDs::LOWCUT_FREQ, ParameterDefaults::lowCutFrequency);
    writePlain (ParamIDs::HIGHCUT_ENABLED, 0.0f);
    writePlain (ParamIDs::HIGHCUT_FREQ, ParameterDefaults::highCutFrequency);
    writePlain (ParamIDs::GAIN_GLOBAL, 0.0f);
    writePlain (ParamIDs::FREQ_GLOBAL, ParameterDefaults::globalFrequency);
    writePlain (ParamIDs::Q_GLOBAL, ParameterDefaults::q);
    writePlain (ParamIDs::TONE, ParameterDefaults::tone);
}

void ElementControls::loadTelephoneProgram()
{
    writePlain (ParamIDs::TONE, ParameterDefaults::tone);
    writeFlatBands();
    writePlain (ParamIDs::LOWCUT_ENABLED, 1.0f);
    writePlain (ParamIDs::LOWCUT_FREQ, 500.0f);
    writePlain (ParamIDs::HIGHCUT_ENABLED, 1.0f);
    writePlain (ParamIDs::HIGHCUT_FREQ, 3000.0f);
    writePlain (ParamIDs::Q_GLOBAL, ParameterDefaults::q);
}

// The selected band's own values and the globals are the same numbers, written while the
// mirror is suspended, so nothing is heard from either side until both are in place.
void ElementControls::loadTonalProgram (int index)
{
    // The tonal table is read at index minus 1.
    const auto& program = FactoryPrograms::tonal[(size_t) index - 1];

    writePlain (ParamIDs::TONE, ParameterDefaults::tone);
    writePlain (ParamIDs::LOWCUT_ENABLED, 1.0f);
    writePlain (ParamIDs::LOWCUT_FREQ, program.lowCutFreq);
    writePlain (ParamIDs::HIGHCUT_ENABLED, 0.0f);

    for (int band = 1; band <= EQSettings::numBands; ++band)
    {
        writePlain (ParamIDs::bandFreq (band), program.bandFreq[(size_t) band - 1]);
        writePlain (ParamIDs::bandGain (band), program.bandGain[(size_t) band - 1]);
    }

    for (int band = 1; band <= EQSettings::numBands; ++band)
        setStoredQ (band, program.bandQ[(size_t) band - 1]);

    // The selection is stored before the globals, so the publishCurrent that edit runs afterwards
    // records these globals against the program's selected band.
    selection.store (program.selectedBand, std::memory_order_relaxed);
    writePlain (ParamIDs::GAIN_GLOBAL, program.globalGain);
    writePlain (ParamIDs::FREQ_GLOBAL, program.globalFreq);
    writePlain (ParamIDs::Q_GLOBAL, program.globalQ);
}

void ElementControls::saveTo (juce::XmlElement& state) const
{
    // Starts from every stored Q, then replaces the selected element's Q, frequency and gain with
    // what is heard, so a save made while the globals have moved keeps what is heard.
    std::array<float, numElements> qs;

    for (size_t i = 0; i < qs.size(); ++i)
        qs[i] = storedQs[i].load();

    if (const auto current = selected(); current != noSelection)
    {
        const auto heard = heardValues (current);
        qs[(size_t) current] = heard.q;

        const auto setRecord = [&state] (const juce::String& id, float value)
        {
            // Only records already present in the state are updated; an ID missing from the XML is
            // skipped.
            if (auto* record = state.getChildByAttribute ("id", id))
                record->setAttribute ("value", (double) value);
        };

        setRecord (frequencyParameterId (current), heard.frequency);

        if (isBand (current))
            setRecord (ParamIDs::bandGain (current), heard.gain);
    }

    state.setAttribute ("band1IsShelf", shelves[0].load() ? 1 : 0);
    state.setAttribute ("band6IsShelf", shelves[1].load() ? 1 : 0);

    for (size_t i = 0; i < qs.size(); ++i)
        state.setAttribute ("bandQ" + juce::String (i), (double) qs[i]);

    state.setAttribute ("band1RememberedQ", (double) rememberedQs[0].load());
    state.setAttribute ("band6RememberedQ", (double) rememberedQs[1].load());
}

void ElementControls::clearSelectionForRestore()
{
    // With no selection, every element plays its own controls while the restore writes them.
    selection.store (noSelection, std::memory_order_relaxed);
}

void ElementControls::restoreFrom (const juce::XmlElement& state)
{
    for (const auto band : { 1, EQSettings::numBands })
    {
        const auto name = "band" + juce::String (band);

        // A missing attribute leaves the current shelf flag or remembered Q as it is.
        if (state.hasAttribute (name + "IsShelf"))
            setShelf (band, state.getBoolAttribute (name + "IsShelf"));

        if (const auto q = PluginState::readQ (state, name + "RememberedQ"))
            setRememberedQ (band, *q);
    }

    // Restored Qs go through setStoredQ, so each one is clamped into the Q range.
    for (int element = 0; element < numElements; ++element)
        if (const auto q = PluginState::readQ (state, "bandQ" + juce::String (element)))
            setStoredQ (element, *q);
}
