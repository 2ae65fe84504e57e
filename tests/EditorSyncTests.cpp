#include "EditorFixture.h"
#include "ParamIDs.h"

namespace
{
using EditorSyncTest = test::EditorFixture;

void turn (juce::Slider& knob, double value)
{
    knob.setValue (value, juce::sendNotificationSync);
}
} // namespace

TEST_F (EditorSyncTest, GainKnobWorksOnlyForABand)
{
    for (int selected : { -1, 0, 1, 6, 7 })
    {
        processor.elements.select (selected);
        editor->timerCallback();
        EXPECT_EQ (editor->gainKnob.isEnabled(), selected >= 1 && selected <= 6) << selected;
    }
}

TEST_F (EditorSyncTest, ANewSelectionLoadsItsStoredQOntoTheQKnob)
{
    editor->timerCallback();
    const std::pair<int, float> cases[] { { 3, 2.5f }, { 7, EQProcessor::slopeCodeForStages (5) }, { 0, 0.1f } };

    for (const auto& [element, q] : cases)
    {
        processor.elements.setStoredQ (element, q);
        processor.elements.select (element);
        editor->timerCallback();
        EXPECT_FLOAT_EQ (value (ParamIDs::Q_GLOBAL), q) << element;
        EXPECT_NEAR (editor->qKnob.getValue(), q, 1e-3) << element;
    }
}

TEST_F (EditorSyncTest, KnobsWriteTheSelectedBandsOwnParameters)
{
    processor.elements.select (-1);
    turn (editor->gainKnob, 5.0);
    turn (editor->freqKnob, 700.0);
    EXPECT_FLOAT_EQ (value (ParamIDs::GAIN_GLOBAL), 5.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND2_GAIN), 0.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND2_FREQ), 151.0f);

    processor.elements.select (2);
    turn (editor->gainKnob, -4.0);
    turn (editor->freqKnob, 300.0);
    turn (editor->qKnob, 3.0);
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND2_GAIN), -4.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND2_FREQ), 300.0f);
    EXPECT_FLOAT_EQ (processor.elements.storedQ (2), 3.0f);
}

TEST_F (EditorSyncTest, CutFrequenciesStayInRangeAndSlopesSnapToSixSteps)
{
    struct Case { int element; double knob; const char* id; float frequency; };
    const Case frequencies[] { { 0, 10000.0, "lowcut_freq", 8000.0f }, { 0, 20.0, "lowcut_freq", 20.0f },
                               { 7, 50.0, "highcut_freq", 120.0f }, { 7, 12000.0, "highcut_freq", 12000.0f } };

    for (const auto& c : frequencies)
    {
        processor.elements.select (c.element);
        turn (editor->freqKnob, c.knob);
        EXPECT_FLOAT_EQ (value (c.id), c.frequency) << c.id << " " << c.knob;
        EXPECT_NEAR (editor->freqKnob.getValue(), c.frequency, 0.11) << c.id << " " << c.knob;
    }

    const std::pair<double, int> slopes[] { { 1.0, 1 }, { 3.0, 2 }, { 3.1, 3 }, { 7.5, 5 }, { 15.0, 6 } };
    processor.elements.select (7);

    for (const auto& [knob, stages] : slopes)
    {
        turn (editor->qKnob, knob);
        EXPECT_FLOAT_EQ (value (ParamIDs::Q_GLOBAL), EQProcessor::slopeCodeForStages (stages)) << knob;
        EXPECT_FLOAT_EQ (processor.elements.storedQ (7), EQProcessor::slopeCodeForStages (stages)) << knob;
    }
}

TEST_F (EditorSyncTest, WideScaleBeyondEighteenDecibels)
{
    const std::pair<float, bool> cases[] { { 17.9f, false }, { 18.0f, false }, { 18.1f, true }, { -18.1f, true },
                                           { -18.0f, false }, { 0.0f, false } };

    for (const auto& [gain, wide] : cases)
    {
        setParameter (ParamIDs::BAND5_GAIN, gain);
        editor->timerCallback();
        EXPECT_EQ (editor->wideRange, wide) << gain;
        EXPECT_EQ (editor->graph.wideRange, wide) << gain;
        EXPECT_EQ (&editor->currentBackground(), wide ? &editor->backgroundQ30 : &editor->backgroundQ18) << gain;
    }

    // What is heard counts: the selected band's global written by the host.
    processor.elements.select (2);
    setParameter (ParamIDs::GAIN_GLOBAL, 24.0f);
    editor->timerCallback();
    EXPECT_TRUE (editor->graph.wideRange);
}

TEST_F (EditorSyncTest, GraphReadoutStaysInsideTheWindow)
{
    struct Case { juce::Point<float> anchor; juce::String text; juce::Point<int> expectedTopLeft; };
    auto& graph = editor->graph;
    const auto width = [] (const juce::String& text) { return juce::Font (18.0f).getStringWidth (text) + 18; };
    const juce::String text = "151 Hz, -3.0 dB";
    const Case cases[] {
        { { 100.0f, 100.0f }, text, { 208 - width (text) / 2, 348 } },               // above the point
        { { 100.0f, -250.0f }, text, { 208 - width (text) / 2, 38 + 37 } },          // near the top: below it
        { { 560.0f, 100.0f }, text, { 694 - width (text) - 7, 348 } },               // pushed in from the right
        { { -105.0f, 100.0f }, text, { 7, 348 } },                                   // and from the left
        { { 100.0f, 330.0f }, text, { 208 - width (text) / 2, 7 } },                 // past the bottom: to the top
    };

    for (const auto& c : cases)
    {
        graph.showReadout = true;
        graph.readoutPosition = c.anchor;
        graph.readoutText = c.text;
        editor->timerCallback();
        EXPECT_TRUE (editor->graphHoverLabel.isVisible());
        EXPECT_EQ (editor->graphHoverLabel.getPosition(), c.expectedTopLeft) << c.anchor.toString();
        EXPECT_EQ (editor->graphHoverLabel.getText(), c.text);
    }

    graph.showReadout = false;
    editor->timerCallback();
    EXPECT_FALSE (editor->graphHoverLabel.isVisible());
}

// Once nothing has moved for a second the timer slows down and the tooltips' poll stops; a
// host's change, audio and the mouse each bring back the frame rate, and only the mouse the
// tooltips.
TEST_F (EditorSyncTest, TheTimerRestsWhileNothingMovesAndWakesForChanges)
{
    editor->startTimer (TimerPace::framePeriodMs);

    // What a window would do between ticks: paint what was asked for, and run the glow's own
    // timer, which this test leaves stopped.
    const auto settle = [this]
    {
        for (int tick = 0; tick < 300 && ! editor->isResting(); ++tick)
        {
            editor->glowOverlay->stopTimer();
            editor->timerCallback();
            editor->createComponentSnapshot (editor->getLocalBounds());
        }
    };

    struct Waker
    {
        const char* name;
        std::function<void()> wake;
        bool bringsTooltips;
    };

    const Waker wakers[] {
        { "a host's change", [this] { setParameter (ParamIDs::BAND3_GAIN, 6.0f); editor->timerCallback(); }, false },
        { "audio", [this]
          {
              processor.signalPresent = true;
              editor->timerCallback();
              processor.signalPresent = false;
          },
          false },
        { "the mouse", [this] { editor->pointer.mouseMove (mouseEvent (editor->graph, { 100.0f, 100.0f })); }, true },
    };

    for (const auto& [name, wake, bringsTooltips] : wakers)
    {
        settle();
        ASSERT_TRUE (editor->isResting()) << name;
        EXPECT_EQ (editor->getTimerInterval(), TimerPace::restingPeriodMs) << name;
        EXPECT_EQ (editor->tooltipWindow, nullptr) << name;

        wake();
        EXPECT_FALSE (editor->isResting()) << name;
        EXPECT_EQ (editor->getTimerInterval(), TimerPace::framePeriodMs) << name;
        EXPECT_EQ (editor->tooltipWindow != nullptr, bringsTooltips) << name;
    }
}

// Audio keeps the frames running for good, but not the tooltips' poll: it stops once the mouse
// has rested long enough for a tip to be shown and read.
TEST_F (EditorSyncTest, TheTooltipsStopPollingOnceTheMouseRests)
{
    processor.signalPresent = true;
    editor->pointer.mouseMove (mouseEvent (editor->graph, { 100.0f, 100.0f }));
    editor->timerCallback();
    ASSERT_NE (editor->tooltipWindow, nullptr);

    editor->pointer.lastEventMs -= VARNOXAudioProcessorEditor::tooltipLingerMs / 2;
    editor->timerCallback();
    EXPECT_NE (editor->tooltipWindow, nullptr);

    editor->pointer.lastEventMs -= VARNOXAudioProcessorEditor::tooltipLingerMs / 2;
    editor->timerCallback();
    EXPECT_FALSE (editor->isResting());
    EXPECT_EQ (editor->tooltipWindow, nullptr);
}

// While frames run, a knob moved by its parameter (a drag on the graph writes it on every motion
// event) repaints with the editor's next frame instead of between frames; at rest, at once.
TEST_F (EditorSyncTest, KnobRepaintsComeWithTheFrames)
{
    processor.elements.select (3);
    editor->startTimer (TimerPace::framePeriodMs);
    editor->timerCallback();
    auto* pacer = dynamic_cast<FramePacedRepaint*> (editor->gainKnob.getCachedComponentImage());
    ASSERT_NE (pacer, nullptr);

    setParameter (ParamIDs::GAIN_GLOBAL, 6.0f);
    EXPECT_TRUE (pacer->hasHeldRepaint());
    editor->timerCallback();
    EXPECT_FALSE (pacer->hasHeldRepaint());

    for (int tick = 0; tick < 300 && ! editor->isResting(); ++tick)
    {
        editor->glowOverlay->stopTimer();
        editor->timerCallback();
        editor->createComponentSnapshot (editor->getLocalBounds());
    }

    ASSERT_TRUE (editor->isResting());
    setParameter (ParamIDs::GAIN_GLOBAL, -6.0f);
    EXPECT_FALSE (pacer->hasHeldRepaint());
}
