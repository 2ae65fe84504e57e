/*
 * Tests the gain, frequency and Q knobs, both through the element model and through the editor's
 * sliders. A reset sets the selected element's own value and its matching global parameter back to
 * that element's initial value. It changes nothing else, and the new value reaches the routed
 * settings. A knob the selected element has no value for reports that it does not act, and neither
 * a reset nor a turn changes anything through it. Every case starts from `moveEverything`, so a
 * reset or a turn that acts is always visible. The editor tests call `timerCallback` after each
 * selection so the sliders follow it, then drive them with synthetic mouse events.
 */
#include "EditorFixture.h"
#include "FactoryPrograms.h"
#include "ParamIDs.h"
#include "ParameterDefaults.h"
#include "ParameterText.h"
#include "TestHelpers.h"

// What the gain, frequency and Q knobs act on: the selected element's own values, or nothing.
namespace
{
using Knob = ElementControls::Knob;
using test::changed;
using test::everything;

// The slope code for a single stage, which the cases expect as the initial Q of both cut elements.
const float gentlestSlope = EQProcessor::slopeCodeForStages (1);

// Every element away from its initial values, nothing selected.
void moveEverything (VARNOXAudioProcessor& processor)
{
    for (int band = 1; band <= EQSettings::numBands; ++band)
    {
        // Band 1 gets 6 dB, band 2 gets 7 dB, and so on, so no band gain sits at its 0 dB initial
        // value.
        test::setParameter (processor, ParamIDs::bandGain (band), 5.0f + (float) band);
        test::setParameter (processor, ParamIDs::bandFreq (band), 1.5f * ParameterDefaults::bandFrequency[(size_t) band - 1]);
        // Q is 2 plus the band number, for example 3 for band 1, which keeps every Q away from its
        // initial 0.707.
        processor.elements.setStoredQ (band, 2.0f + (float) band);
    }

    test::setParameter (processor, ParamIDs::LOWCUT_FREQ, 300.0f);
    test::setParameter (processor, ParamIDs::HIGHCUT_FREQ, 5000.0f);
    // Four and three stages keep the cut slopes away from the one-stage initial slope.
    processor.elements.setStoredQ (ElementControls::lowCutElement, EQProcessor::slopeCodeForStages (4));
    processor.elements.setStoredQ (ElementControls::highCutElement, EQProcessor::slopeCodeForStages (3));
}

const juce::String& globalOf (Knob knob)
{
    // Maps a knob to the global parameter it mirrors. A reset is expected to change exactly this
    // global and the element's own value.
    return knob == Knob::gain ? ParamIDs::GAIN_GLOBAL : knob == Knob::frequency ? ParamIDs::FREQ_GLOBAL : ParamIDs::Q_GLOBAL;
}

struct KnobTest : test::EditorFixture
{
    // Each fixture test therefore starts with every element moved and nothing selected.
    KnobTest() { moveEverything (processor); }

    juce::Point<float> centreOf (juce::Slider& knob) const { return knob.getLocalBounds().getCentre().toFloat(); }

    // As JUCE delivers a double-click: two presses and releases, then the double-click.
    void doubleClick (juce::Slider& knob)
    {
        // The same event is reused for every call, so all five land at the knob's centre.
        const auto event = mouseEvent (knob, centreOf (knob));
        knob.mouseDown (event);
        knob.mouseUp (event);
        knob.mouseDown (event);
        knob.mouseUp (event);
        knob.mouseDoubleClick (event);
    }

    void turnUp (juce::Slider& knob, float pixels)
    {
        knob.mouseDown (mouseEvent (knob, centreOf (knob)));
        // A negative y offset drags upward by `pixels`. The tests only check whether anything
        // changed, not by how much.
        knob.mouseDrag (mouseEvent (knob, centreOf (knob).translated (0.0f, -pixels)));
        knob.mouseUp (mouseEvent (knob, centreOf (knob).translated (0.0f, -pixels)));
    }

    // The strongest alpha the knob paints: its pointer's.
    static int pointerAlpha (juce::Slider& knob)
    {
        // Scans every pixel of a snapshot for the highest alpha. The tests read a value above 200
        // as a fully drawn pointer and one below 90 as dimmed.
        const auto picture = knob.createComponentSnapshot (knob.getLocalBounds());
        auto strongest = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                strongest = std::max (strongest, (int) picture.getPixelAt (x, y).getAlpha());

        return strongest;
    }
};
} // namespace

TEST (KnobModel, AResetTakesOneValueOfTheSelectedElementBackToItsOwnInitialValue)
{
    struct Case { int element; Knob knob; const char* own; float initial; };
    const Case cases[] {
        { 1, Knob::frequency, "band1_freq", 60.0f },  // not the global's 1 kHz, far past band 1's 500 Hz limit
        { 1, Knob::gain, "band1_gain", 0.0f },
        { 4, Knob::q, "storedQ4", 0.707f },
        { 6, Knob::frequency, "band6_freq", 6090.0f },
        { 0, Knob::frequency, "lowcut_freq", 25.0f },
        { 0, Knob::q, "storedQ0", gentlestSlope },
        { 7, Knob::frequency, "highcut_freq", 16000.0f },
        { 7, Knob::q, "storedQ7", gentlestSlope },
    };

    for (const auto& c : cases)
    {
        VARNOXAudioProcessor processor;
        moveEverything (processor);
        processor.elements.select (c.element);
        // `everything` maps parameter IDs and stored values to numbers, and `changed` returns the
        // keys whose values differ between two such maps.
        const auto before = everything (processor);

        processor.elements.resetKnob (c.knob);
        const auto after = everything (processor);

        EXPECT_NEAR (after.at (c.own), c.initial, 1e-4f) << c.own;
        EXPECT_NEAR (after.at (globalOf (c.knob)), c.initial, 1e-4f) << c.own;
        // Exactly two keys may change, the element's own value and its global. Any other change
        // would be a reset spilling onto another element.
        EXPECT_EQ (changed (before, after), (std::set<juce::String> { c.own, globalOf (c.knob) })) << c.own;

        const auto heard = processor.elements.route();
        // Element 0 is the low cut and element 7 the high cut. Any other element reads index
        // element − 1 of the band arrays, so element 4 with the Q knob reads `bandQ[3]`.
        const auto played = c.element == 0 ? (c.knob == Knob::q ? heard.lowCutQ : heard.lowCutFreq)
                          : c.element == 7 ? (c.knob == Knob::q ? heard.highCutQ : heard.highCutFreq)
                          : c.knob == Knob::gain ? heard.bandGainDb[(size_t) c.element - 1]
                          : c.knob == Knob::frequency ? heard.bandFreq[(size_t) c.element - 1] : heard.bandQ[(size_t) c.element - 1];
        EXPECT_NEAR (played, c.initial, 1e-4f) << c.own;
    }
}

TEST (KnobModel, KnobsActOnlyOnWhatTheSelectedElementHas)
{
    struct Case { int selected; bool gain, frequency, q; };
    // Selection −1 means nothing is selected. The cut elements, 0 and 7, have no gain, so only a
    // band gets all three knobs.
    const Case cases[] { { -1, false, false, false }, { 0, false, true, true }, { 3, true, true, true }, { 7, false, true, true } };

    for (const auto& c : cases)
    {
        VARNOXAudioProcessor processor;
        moveEverything (processor);
        processor.elements.select (c.selected);

        for (const auto& [knob, acts] : { std::pair { Knob::gain, c.gain }, { Knob::frequency, c.frequency }, { Knob::q, c.q } })
        {
            EXPECT_EQ (processor.elements.knobActs (knob), acts) << c.selected;

            const auto before = everything (processor);
            processor.elements.resetKnob (knob);
            // A reset changes something exactly when the knob acts, so a knob that reports acting
            // cannot be a no-op, and one that does not cannot change values.
            EXPECT_EQ (changed (before, everything (processor)).empty(), ! acts) << c.selected;
        }
    }
}

TEST_F (KnobTest, DoubleClickResetsTheSelectedElementsOwnValue)
{
    struct Case { int element; juce::Slider* knob; const char* own; float initial; };
    const Case cases[] {
        { 1, &editor->freqKnob, "band1_freq", 60.0f },
        { 3, &editor->gainKnob, "band3_gain", 0.0f },
        { 2, &editor->qKnob, "storedQ2", 0.707f },
        { 7, &editor->freqKnob, "highcut_freq", 16000.0f },
        { 0, &editor->qKnob, "storedQ0", gentlestSlope },
        { 0, &editor->toneKnob, "tone", 0.5f },
    };
    // Tone starts at its 0.5 initial value, so it is moved first to give the tone-knob case
    // something to reset.
    setParameter (ParamIDs::TONE, 0.9f);

    for (const auto& c : cases)
    {
        processor.elements.select (c.element);
        // Refreshes the editor so the sliders point at the newly selected element before the
        // click.
        editor->timerCallback();
        const auto before = everything (processor);
        test::HostLog log (processor);

        doubleClick (*c.knob);

        const auto after = everything (processor);
        EXPECT_NEAR (after.at (c.own), c.initial, 1e-4f) << c.own;
        // The bound is at most two rather than exactly two, allowing for the global already
        // matching.
        EXPECT_LE (changed (before, after).size(), 2u) << c.own << ": the element's own value and its global";
        EXPECT_TRUE (log.gesturesBalanced()) << log.events.joinIntoString (", ").toStdString();
    }
}

TEST_F (KnobTest, KnobsThatActOnNothingAreDimmedSayNothingAndTakeNoTurns)
{
    // "telephone" selects nothing.
    processor.setCurrentProgram (FactoryPrograms::telephoneIndex);

    struct Case { int selected; bool gain, frequency, q; };
    const Case cases[] { { -1, false, false, false }, { 0, false, true, true }, { 3, true, true, true }, { 7, false, true, true } };

    for (const auto& c : cases)
    {
        processor.elements.select (c.selected);
        editor->timerCallback();

        for (const auto& [knob, acts] : { std::pair<juce::Slider*, bool> { &editor->gainKnob, c.gain }, { &editor->freqKnob, c.frequency },
                                          { &editor->qKnob, c.q } })
        {
            const auto name = knob->getName() + " with " + juce::String (c.selected) + " selected";
            EXPECT_EQ (knob->isEnabled(), acts) << name;
            EXPECT_EQ (editor->knobReadout (*knob).isEmpty(), ! acts) << name;
            EXPECT_EQ (pointerAlpha (*knob) > 200, acts) << name;

            if (! acts)
            {
                EXPECT_LT (pointerAlpha (*knob), 90) << name;
            }

            const auto before = everything (processor);
            turnUp (*knob, 40.0f);
            EXPECT_EQ (changed (before, everything (processor)).empty(), ! acts) << name;
        }
    }
}

TEST_F (KnobTest, KnobReadoutsSayWhatTheGraphSays)
{
    auto& graph = editor->graph;
    // The frequency readout gets a filter-type suffix for the cut elements. A band has none, but
    // its readout adds the gain knob's text.
    const std::pair<int, juce::String> cases[] { { 3, "" }, { 0, " (High-Pass)" }, { 7, " (Low-Pass)" } };

    for (const auto& [element, suffix] : cases)
    {
        const auto start = graph.getBandPosition (element);
        // The drag targets 2400 Hz horizontally and moves 30 pixels up from the element's handle.
        const auto end = juce::Point<float> (graph.xForFrequency (2400.0f), start.y - 30.0f);
        graph.mouseDown (mouseEvent (graph, start));
        graph.mouseDrag (mouseEvent (graph, end));

        const auto knobs = editor->knobReadout (editor->freqKnob)
                           + (ElementControls::isBand (element) ? ", " + editor->knobReadout (editor->gainKnob) : juce::String());
        // The graph's readout is compared mid-drag, before `mouseUp`, and must equal the knob
        // readouts joined with the suffix.
        EXPECT_EQ (graph.readoutText, knobs + suffix) << element;
        graph.mouseUp (mouseEvent (graph, end));
    }

    setParameter (ParamIDs::TONE, 0.75f);
    // The tone readout uses the same `ParameterText` formatting the tests expect from the
    // parameter itself.
    EXPECT_EQ (editor->knobReadout (editor->toneKnob), ParameterText::show (ParameterText::tone, 0.75f));
}
