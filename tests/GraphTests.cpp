/*
 * Tests of the editor's EQ graph, driven through its mouse handlers with synthetic events at plot
 * coordinates. They cover where handles land and which handle a press hits, and compare the drawn
 * response curve with a separately run copy of the engine. They also cover how presses, drags,
 * clicks and alt-releases change parameters and open or close host gestures, and when the graph
 * re-measures, repaints or marks a selection. Each test sets parameters through the fixture, acts
 * on the graph, then reads back positions, parameter values, snapshot pixels or a `test::HostLog`
 * of begin/set/end events.
 */
#include "EditorFixture.h"
#include "EditorLayout.h"
#include "ParamIDs.h"
#include "TestHelpers.h"

namespace
{
// Fixture that binds the editor's graph and wraps its mouse handlers, so a test can press, drag
// and release at plot points without a real pointer.
struct GraphTest : test::EditorFixture
{
    EQGraphComponent& graph = editor->graph;

    // `press` and `release` pass modifiers on, so alt or right-button behaviour can be tested;
    // `drag` always sends none.
    void press (juce::Point<float> at, juce::ModifierKeys mods = {}) { graph.mouseDown (mouseEvent (graph, at, mods)); }
    void drag (juce::Point<float> to) { graph.mouseDrag (mouseEvent (graph, to)); }
    void release (juce::Point<float> at, juce::ModifierKeys mods = {}) { graph.mouseUp (mouseEvent (graph, at, mods)); }

    // Press and release at one point with no drag between them, so a click never leaves the dead
    // zone; the same modifiers go to both events.
    void click (int band, juce::ModifierKeys mods = {})
    {
        const auto at = graph.getBandPosition (band);
        press (at, mods);
        release (at, mods);
    }
};
} // namespace

TEST_F (GraphTest, MapsValuesAndHandlesOntoThePlot)
{
    setParameter (ParamIDs::BAND1_FREQ, 20.0f);
    setParameter (ParamIDs::BAND2_GAIN, 18.0f);
    setParameter (ParamIDs::BAND3_GAIN, -18.0f);

    // Element 0 is the low cut, 1 to 6 the bands and 7 the high cut. The y of 108.5 is the 0 dB
    // line, 10 is +18 dB and 207 is -18 dB, so 197 px span 36 dB. Indices -1 and 8 are outside the
    // range and map to the origin.
    const std::pair<int, juce::Point<float>> positions[] {
        { 1, { 14.0f, 108.5f } }, { 0, { 31.0f, 108.5f } }, { 7, { 462.0f, 108.5f } },
        { 2, { graph.xForFrequency (151.0f) + 4.0f, 10.0f } }, { 3, { graph.xForFrequency (381.0f) + 4.0f, 207.0f } },
        { -1, { 0.0f, 0.0f } }, { 8, { 0.0f, 0.0f } },
    };

    for (const auto& [band, expected] : positions)
    {
        EXPECT_NEAR (graph.getBandPosition (band).x, expected.x, 0.05f) << band;
        EXPECT_NEAR (graph.getBandPosition (band).y, expected.y, 0.05f) << band;
    }

    // The x axis does not depend on the gain scale: 1 kHz stays at x 273.3 in either range.
    EXPECT_NEAR (graph.xForFrequency (1000.0f), 273.3f, 0.05f);
    // With the wide range, 197 px span ±30 dB. So +18 dB sits 18 × 197 / 60 ≈ 59.1 px above 108.5,
    // at 49.4.
    graph.wideRange = true;
    EXPECT_NEAR (graph.getBandPosition (2).y, 49.4f, 0.05f);
}

TEST_F (GraphTest, HitsTheFirstHandleWithinTenPixelsInItsFixedOrder)
{
    // With band 1 at 20 Hz its handle is at x 14, 17 px left of the low cut's x 31, so a point
    // between them lies within reach of both.
    setParameter (ParamIDs::BAND1_FREQ, 20.0f);
    const auto band1 = graph.getBandPosition (1);
    const auto band4 = graph.getBandPosition (4);

    // The radius test is strict. An offset of (6, 8) is exactly 10 px away and misses; (6, 7.9) is
    // about 9.94 px away and hits.
    const std::pair<juce::Point<float>, int> cases[] {
        { { 22.0f, 108.5f }, 0 },               // 9 px from the low cut and 8 px from band 1: the cut comes first
        { { 18.0f, 108.5f }, 1 },
        { band1.translated (0.0f, -12.0f), -1 },
        { band4.translated (6.0f, 8.0f), -1 },  // exactly 10 px
        { band4.translated (6.0f, 7.9f), 4 },
        { { 200.0f, 150.0f }, -1 },
    };

    for (const auto& [position, band] : cases)
        EXPECT_EQ (graph.getBandAtPosition (position), band) << position.toString();
}

TEST_F (GraphTest, PressesTakeTheHandleDrawnOnTop)
{
    // Each call renders a fresh snapshot, so the pixel reflects the parameters set just before it.
    const auto pixelAt = [this] (juce::Point<float> point)
    {
        return graph.createComponentSnapshot (graph.getLocalBounds()).getPixelAt ((int) point.x, (int) point.y);
    };

    // Bands 3 and 4 on one point: the press takes the one that is seen there.
    setParameter (ParamIDs::BAND3_FREQ, 700.0f);
    setParameter (ParamIDs::BAND4_FREQ, 700.0f);
    const auto overlap = graph.getBandPosition (3);
    const auto centre = overlap.translated (0.0f, 4.0f);
    const auto bothPainted = pixelAt (centre);
    // With bands 3 and 4 on the same point, the press returns band 4, the later one.
    EXPECT_EQ (graph.getBandAtPosition (overlap), 4);

    setParameter (ParamIDs::BAND3_FREQ, 381.0f);
    // Moving band 3 away leaves the pixel unchanged, so band 4 alone painted it: band 4 is on top.
    EXPECT_EQ (pixelAt (centre), bothPainted) << "band 4 is drawn over band 3";
    setParameter (ParamIDs::BAND3_FREQ, 700.0f);
    setParameter (ParamIDs::BAND4_FREQ, 960.0f);
    // Moving band 4 away does change the pixel, which shows the compared point really lies on band
    // 4's artwork.
    EXPECT_NE (pixelAt (centre), bothPainted);

    // The cuts are drawn after the bands, the high cut last.
    setParameter (ParamIDs::LOWCUT_FREQ, 2000.0f);
    setParameter (ParamIDs::HIGHCUT_FREQ, 2000.0f);
    const auto lowCut = graph.getBandPosition (0);
    // Both cuts sit at 2 kHz; the press takes the high cut even though it is the low cut's own
    // position.
    EXPECT_EQ (graph.getBandAtPosition (lowCut), 7);
    EXPECT_EQ (graph.getBandAtPosition (lowCut.translated (-4.0f, 0.0f)), 7);
    // This point is 8 px right of the low cut and still hits it, but not the high cut. The high
    // cut's hit centre must therefore lie at least 2 px further left than the low cut's at the
    // same frequency.
    EXPECT_EQ (graph.getBandAtPosition (lowCut.translated (8.0f, 0.0f)), 0) << "beyond the high cut's reach";

    setParameter (ParamIDs::HIGHCUT_FREQ, 10000.0f);
    setParameter (ParamIDs::BAND5_FREQ, 2000.0f);
    // A cut on top of a band wins the press.
    EXPECT_EQ (graph.getBandAtPosition (graph.getBandPosition (5)), 0) << "a cut over a band";
}

// The curve against sines through a copy of the engine with the same settings.
void expectCurveIsTheEnginesResponse (VARNOXAudioProcessor& processor, EQGraphComponent& graph, std::initializer_list<float> frequencies)
{
    // The engine is built at 48 kHz with 512-sample blocks from the processor's routed settings,
    // and snapped to them before any audio is processed.
    EQProcessor engine;
    engine.prepare (48000.0, 512);
    engine.setSettings (processor.elements.route());
    engine.snapToSettings();
    const auto& curve = graph.measuredResponse();

    // The curve between its log-spaced points, at whole frequencies a sine can be measured at.
    const auto curveAt = [&curve] (float f)
    {
        // `f` must lie strictly inside the curve's frequency range. At or below the first point,
        // `previous` would fall before `begin`; above the last point, `next` would be `end`.
        const auto next = std::find_if (curve.begin(), curve.end(), [f] (auto point) { return point.x > f; });
        const auto previous = next - 1;
        // Interpolation is linear in log frequency. Between points at 100 Hz and 200 Hz, f = 141.4
        // gives t = log(1.414) / log(2) ≈ 0.5.
        const auto t = std::log (f / previous->x) / std::log (next->x / previous->x);
        return previous->y + t * (next->y - previous->y);
    };

    for (auto f : frequencies)
    {
        const auto measured = test::measuredGainDb ([&engine] (auto& buffer) { engine.process (buffer); }, f, 48000.0);
        // The curve must agree with a sine measured through the engine to within 0.1 dB at each
        // frequency.
        EXPECT_NEAR (curveAt (f), measured, 0.1) << f << " Hz";
    }
}

TEST_F (GraphTest, ResponseCurveIsTheEnginesResponse)
{
    // This mixes a +9 dB peak, a 60 Hz low cut of three stages and a -6 dB shelf on band 6. The
    // chosen frequencies sample each of them.
    setParameter (ParamIDs::BAND3_GAIN, 9.0f);
    setParameter (ParamIDs::BAND3_FREQ, 400.0f);
    setParameter (ParamIDs::LOWCUT_ENABLED, 1.0f);
    setParameter (ParamIDs::LOWCUT_FREQ, 60.0f);
    processor.elements.setStoredQ (0, EQProcessor::slopeCodeForStages (3));
    processor.elements.setShelf (6, true);
    setParameter (ParamIDs::BAND6_GAIN, -6.0f);

    expectCurveIsTheEnginesResponse (processor, graph, { 45.0f, 130.0f, 400.0f, 2000.0f, 9000.0f });
}

// A low band rings for a third of the measurement: its tail must all be in the curve.
TEST_F (GraphTest, ResponseOfARingingLowBandIsMeasuredWhole)
{
    // Band 1 is turned from a shelf into a narrow 40 Hz peak (Q 2, +12 dB). The test frequencies
    // bracket the peak on both sides.
    processor.elements.setShelf (1, false);
    setParameter (ParamIDs::BAND1_FREQ, 40.0f);
    setParameter (ParamIDs::BAND1_GAIN, 12.0f);
    processor.elements.setStoredQ (1, 2.0f);

    expectCurveIsTheEnginesResponse (processor, graph, { 25.0f, 33.0f, 40.0f, 48.0f, 80.0f });
}

TEST_F (GraphTest, PeakOfAPlus18BandTouchesTheTopOrSitsLowerInTheWideRange)
{
    setParameter (ParamIDs::BAND4_GAIN, 18.0f);
    const auto& curve = graph.measuredResponse();
    // The highest point of the measured curve, in dB.
    const auto peak = std::max_element (curve.begin(), curve.end(), [] (auto a, auto b) { return a.y < b.y; })->y;

    EXPECT_NEAR (peak, 18.0f, 0.1f);
    // At about 5.47 px per dB in the narrow range, the 1.2 px tolerance is roughly 0.2 dB around
    // the top edge at y 10.
    EXPECT_NEAR (graph.yForGain (peak), 10.0f, 1.2f);
    graph.wideRange = true;
    EXPECT_NEAR (graph.yForGain (peak), 49.4f, 0.8f);
}

TEST_F (GraphTest, MeasuresTheResponseOnlyWhenItsInputsChange)
{
    const auto snapshot = [this] { return graph.createComponentSnapshot (graph.getLocalBounds()); };
    snapshot();
    // The first snapshot may measure; the baseline is taken after it, so only later measurements
    // are counted.
    const auto measurements = graph.responseMeasurements;

    snapshot();
    graph.wideRange = true;
    snapshot();
    // Repainting again, and switching the gain scale, changes only drawing and must not
    // re-measure.
    EXPECT_EQ (graph.responseMeasurements, measurements);

    setParameter (ParamIDs::BAND2_GAIN, 3.0f);
    snapshot();
    // One parameter change gives exactly one new measurement on the next paint.
    EXPECT_EQ (graph.responseMeasurements, measurements + 1);
}

TEST_F (GraphTest, PressingAHandleCommitsTheKnobsAndLoadsTheNewBand)
{
    // Band 4 gets +4 dB and Q 2.5, then band 2 is selected and the global knobs are turned, which
    // hands those values to band 2.
    setParameter (ParamIDs::BAND4_GAIN, 4.0f);
    processor.elements.setStoredQ (4, 2.5f);
    click (2);
    setParameter (ParamIDs::GAIN_GLOBAL, -7.0f);
    setParameter (ParamIDs::FREQ_GLOBAL, 180.0f);
    setParameter (ParamIDs::Q_GLOBAL, 3.3f);

    // The log starts after the knob turns, so it records only what the press itself sends.
    test::HostLog log (processor);
    press (graph.getBandPosition (4));

    EXPECT_EQ (processor.elements.selected(), 4);
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND2_GAIN), -7.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND2_FREQ), 180.0f);
    EXPECT_FLOAT_EQ (processor.elements.storedQ (2), 3.3f);
    EXPECT_FLOAT_EQ (value (ParamIDs::GAIN_GLOBAL), 4.0f);
    // 960 Hz is band 4's frequency here, as it was never set; the knobs now show band 4.
    EXPECT_FLOAT_EQ (value (ParamIDs::FREQ_GLOBAL), 960.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::Q_GLOBAL), 2.5f);

    // The knobs were handed on to band 2 as they turned; the press opens band 4's drag gestures and
    // loads band 4 into the knobs, inside those gestures where it holds one.
    const juce::StringArray expected { "begin band4_freq", "begin band4_gain", "begin freq_global", "begin gain_global",
                                       "set gain_global", "set freq_global", "begin q_global", "set q_global", "end q_global" };
    EXPECT_EQ (log.events, expected) << log.events.joinIntoString (", ").toStdString();

    // Releasing must close every gesture the press opened.
    release (graph.getBandPosition (4));
    EXPECT_TRUE (log.gesturesBalanced()) << log.events.joinIntoString (", ").toStdString();
}

TEST_F (GraphTest, DragsBandsWithinTheirLimitsAndGainIncrementally)
{
    const auto start = graph.getBandPosition (3);
    test::HostLog log (processor);
    press (start);

    // (3, -4) is 5 px from the press: nothing moves yet.
    drag (start.translated (3.0f, -4.0f)); // inside the dead zone
    EXPECT_FALSE (graph.dragMoved);
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND3_FREQ), 381.0f);

    // 98.5 px × 36 / 197 = 18.0 dB, counted from the press position and not from the previous
    // event.
    drag (start.translated (0.0f, -98.5f)); // the whole movement since the press applies
    EXPECT_TRUE (graph.dragMoved);
    EXPECT_NEAR (value (ParamIDs::BAND3_GAIN), 18.0f, 0.051f);
    EXPECT_FALSE (graph.wideRange);

    drag (start.translated (0.0f, -103.0f)); // past 18 dB: the scale widens at once
    EXPECT_TRUE (graph.wideRange);
    // 103 px × 36 / 197 ≈ 18.82 dB. The gain still follows the narrow scale's pixels per dB for
    // this event, while `wideRange` switches as soon as the gain passes 18.
    EXPECT_NEAR (value (ParamIDs::BAND3_GAIN), 18.0f + 4.5f * 36.0f / 197.0f, 0.051f);

    // x 480 lies past the high cut's x 462. Band 3's frequency clamps at 2.5 kHz, and
    // `FREQ_GLOBAL` follows because the press selected band 3.
    drag ({ 480.0f, start.y - 103.0f }); // far right: band 3 stops at 2.5 kHz
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND3_FREQ), 2500.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::FREQ_GLOBAL), 2500.0f);
    EXPECT_EQ (graph.readoutText, "2.5 kHz, " + juce::String (value (ParamIDs::BAND3_GAIN), 1) + " dB");

    // 400 px below the start clamps the gain at the wide range's floor of -30 dB.
    drag ({ 480.0f, start.y + 400.0f });
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND3_GAIN), -30.0f);

    release ({ 480.0f, start.y + 400.0f });
    EXPECT_TRUE (log.gesturesBalanced()) << log.events.joinIntoString (", ").toStdString();

    press (graph.getBandPosition (6));
    // Dragging band 6 to the plot's left edge stops at 2 kHz, the lowest frequency it can reach.
    drag ({ 0.0f, graph.getBandPosition (6).y });
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND6_FREQ), 2000.0f);
    release ({ 0.0f, 0.0f });
}

TEST_F (GraphTest, SlowDragsKeepTheHandleUnderThePointer)
{
    // Pixels a motion event moves, and how many such events; the plot is 197 px for 36 dB.
    struct Case { int band; float step; int events; };
    // Band 3 moves 66 px up, which is 66 × 36 / 197 ≈ 12.06 dB. Band 4 moves 75 px down, about
    // -13.7 dB. Band 2 moves 50 px up and band 5 90 px down.
    const Case cases[] { { 3, -1.0f, 66 }, { 4, 0.5f, 150 }, { 2, -0.25f, 200 }, { 5, 3.0f, 30 } };

    for (const auto& c : cases)
    {
        const auto start = graph.getBandPosition (c.band);
        press (start);

        // For bands 2 and 4, each event moves less than one 0.1 dB step (about 0.55 px). The 0.3
        // px check fails if these small moves are lost instead of adding up over the drag.
        for (int event = 1; event <= c.events; ++event)
        {
            const auto pointer = start.translated (0.0f, c.step * (float) event);
            drag (pointer);

            // Half the parameter's 0.1 dB step is 0.27 px.
            if (graph.dragMoved)
            {
                ASSERT_NEAR (graph.getBandPosition (c.band).y, pointer.y, 0.3f) << "band " << c.band << ", event " << event;
            }
        }

        // The final gain is the total movement times 36 / 197, negated because y grows downward.
        EXPECT_NEAR (value (ParamIDs::bandGain (c.band)), -c.step * (float) c.events * 36.0f / 197.0f, 0.051f) << c.band;
        release (start.translated (0.0f, c.step * (float) c.events));
    }
}

TEST_F (GraphTest, TheBackgroundPrintsTheScaleTheGraphDrawsAt)
{
    // This runs the editor's timer, then checks that the graph's scale and the chosen background
    // both match what `needsWideRange` says for band 3's gain. It returns whether the wide scale
    // is active.
    const auto agree = [this]
    {
        editor->timerCallback();
        const auto narrow = ! EditorLayout::needsWideRange (value (ParamIDs::BAND3_GAIN));
        EXPECT_EQ (graph.wideRange, ! narrow) << value (ParamIDs::BAND3_GAIN);
        EXPECT_EQ (&editor->currentBackground(), narrow ? &editor->backgroundQ18 : &editor->backgroundQ30)
            << value (ParamIDs::BAND3_GAIN);
        return graph.wideRange;
    };

    // Above +18 dB, then slowly back down through it, the editor's timer running between events.
    const auto start = graph.getBandPosition (3);
    press (start);
    // 110 px up is about 20.1 dB, past 18, so the wide scale is expected.
    drag (start.translated (0.0f, -110.0f));
    EXPECT_TRUE (agree());

    auto y = start.y - 110.0f;

    // The drag comes back down 0.25 px per event. Scale and background are checked at each value
    // until the gain reaches 18.
    while (value (ParamIDs::BAND3_GAIN) > 18.0f)
    {
        y += 0.25f;
        drag ({ start.x, y });
        agree();
    }

    // The gain stops at exactly 18, not just below it.
    ASSERT_FLOAT_EQ (value (ParamIDs::BAND3_GAIN), 18.0f);
    release ({ start.x, y });
    // After release, 18 dB fits the narrow scale and its background again.
    EXPECT_FALSE (agree()) << "18 dB fits the narrow scale";
}

TEST_F (GraphTest, ClicksToggleShelvesAndCuts)
{
    processor.elements.setStoredQ (1, 1.7f);
    // Clicking peak band 1 makes it a shelf with stored Q 5.0. The click also selects it, so the Q
    // knob shows 5.0.
    click (1);
    EXPECT_TRUE (processor.elements.isShelf (1));
    EXPECT_FLOAT_EQ (processor.elements.storedQ (1), 5.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::Q_GLOBAL), 5.0f);

    click (1);
    EXPECT_FALSE (processor.elements.isShelf (1));
    // Clicking again restores the peak's earlier Q of 1.7, so the peak Q survives the trip through
    // shelf mode.
    EXPECT_FLOAT_EQ (processor.elements.storedQ (1), 1.7f);

    test::HostLog log (processor);
    // A click on the high cut toggles its enabled parameter inside balanced gestures.
    click (7);
    EXPECT_FLOAT_EQ (value (ParamIDs::HIGHCUT_ENABLED), 1.0f);
    click (7);
    EXPECT_FLOAT_EQ (value (ParamIDs::HIGHCUT_ENABLED), 0.0f);
    EXPECT_TRUE (log.gesturesBalanced()) << log.events.joinIntoString (", ").toStdString();

    // Clicking a peak band moves neither its gain nor its frequency (0 dB, 381 Hz).
    click (3);
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND3_GAIN), 0.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND3_FREQ), 381.0f);
}

TEST_F (GraphTest, SelectingACutLoadsItsSlopeOntoTheQKnob)
{
    processor.elements.setStoredQ (0, EQProcessor::slopeCodeForStages (4));
    click (0);
    EXPECT_EQ (processor.elements.selected(), 0);
    // The Q knob carries the cut's slope code, and both it and the stored Q decode to four stages.
    EXPECT_EQ (EQProcessor::stagesForSlopeCode (value (ParamIDs::Q_GLOBAL)), 4);
    EXPECT_EQ (EQProcessor::stagesForSlopeCode (processor.elements.storedQ (0)), 4);
}

TEST_F (GraphTest, AltReleaseResetsTheElementInsideThePressGestures)
{
    setParameter (ParamIDs::BAND5_GAIN, 7.0f);
    setParameter (ParamIDs::BAND5_FREQ, 3000.0f);
    processor.elements.setStoredQ (5, 3.0f);
    click (5, juce::ModifierKeys::altModifier);

    EXPECT_FLOAT_EQ (value (ParamIDs::BAND5_GAIN), 0.0f);
    // An alt-click resets band 5 to 0 dB, to 2420 Hz and to Q 0.707.
    EXPECT_FLOAT_EQ (value (ParamIDs::BAND5_FREQ), 2420.0f);
    EXPECT_FLOAT_EQ (processor.elements.storedQ (5), 0.707f);

    setParameter (ParamIDs::LOWCUT_FREQ, 300.0f);
    setParameter (ParamIDs::LOWCUT_ENABLED, 1.0f);
    test::HostLog log (processor);
    click (0, juce::ModifierKeys::altModifier);

    // A cut's reset restores only its frequency (25 Hz); the enabled switch stays on.
    EXPECT_FLOAT_EQ (value (ParamIDs::LOWCUT_FREQ), 25.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::LOWCUT_ENABLED), 1.0f);
    EXPECT_TRUE (log.gesturesBalanced()) << log.events.joinIntoString (", ").toStdString();
    // `end lowcut_freq` comes second to last. The reset lands before the gesture that the press
    // opened is closed.
    EXPECT_EQ (log.events.indexOf ("end lowcut_freq"), log.events.size() - 2);
}

TEST_F (GraphTest, IgnoresPressesWhileUnprepared)
{
    // With resources released, a press must neither select an element nor send anything to the
    // host.
    processor.releaseResources();
    test::HostLog log (processor);
    click (3);

    EXPECT_EQ (processor.elements.selected(), -1);
    EXPECT_TRUE (log.events.isEmpty());
}

TEST_F (GraphTest, ToneWedgeLeansTheWayTheSoundDoes)
{
    const auto rightEndColumn = [this] (float tone)
    {
        setParameter (ParamIDs::TONE, tone);
        const auto picture = graph.createComponentSnapshot (graph.getLocalBounds());
        // This is a column two pixels inside the plot's right edge; the plot starts at x 10.
        const auto x = (int) (10.0f + graph.plotWidth() - 2.0f);
        auto above = 0;

        // Count the drawn pixels in rows 12 to 107, all above the 0 dB line at 108.5.
        for (int y = 12; y < 108; ++y)
            above += picture.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return above;
    };

    // Full tone draws at least 20 more pixels above the line at the right end than tone 0 does.
    EXPECT_GT (rightEndColumn (1.0f), rightEndColumn (0.0f) + 20);
}

TEST_F (GraphTest, AsksForARepaintOnlyWhenSomethingItDrawsHasChanged)
{
    const auto paint = [this] { graph.createComponentSnapshot (graph.getLocalBounds()); };
    // One analyser frame of audio, with the editor's timer asking after every block.
    const auto asksDuringAFrame = [this] (float level)
    {
        // Eight stereo blocks of 512 samples make 4096 samples. The sine advances 0.05 rad per
        // sample, scaled by `level`.
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        auto asked = false;

        for (int i = 0; i < 4096 / 512; ++i)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int n = 0; n < 512; ++n)
                    block.setSample (channel, n, level * (float) std::sin (0.05 * (i * 512 + n)));

            processor.processBlock (block, midi);
            // `needsRepaint` is called first, so it still runs after every block once `asked` is
            // already true.
            asked = graph.needsRepaint() || asked;
        }

        return asked;
    };

    paint();
    // Right after a paint, nothing has changed.
    EXPECT_FALSE (graph.needsRepaint());

    setParameter (ParamIDs::BAND3_GAIN, 4.0f);
    EXPECT_TRUE (graph.needsRepaint());
    paint();
    EXPECT_FALSE (graph.needsRepaint());

    // Audio changes the analyser, so a frame of it must ask for a repaint.
    EXPECT_TRUE (asksDuringAFrame (0.5f));
    paint();

    // Silence: the spectra fall to the floor, and from then on every new frame reads the same.
    auto asksInSilence = 0;

    // Each frame that asks is painted, as the editor would do. The test checks that silence asks
    // at least once and then settles.
    for (int frame = 0; frame < 60; ++frame)
    {
        if (asksDuringAFrame (0.0f))
        {
            ++asksInSilence;
            paint();
        }
    }

    EXPECT_GT (asksInSilence, 0);
    // Once the spectra rest on the floor, a further silent frame asks for nothing.
    EXPECT_FALSE (asksDuringAFrame (0.0f));
}

TEST_F (GraphTest, TheSelectedHandleWearsARing)
{
    // How many of twelve points on the ring around an element's handle are brighter than with
    // nothing selected.
    const auto ringPoints = [this] (int element)
    {
        const auto picture = [this] { return graph.createComponentSnapshot (graph.getLocalBounds()); };
        const auto selected = processor.elements.selected();
        // First render with no selection, then with the selection restored. Only the mark itself
        // differs between the two pictures.
        processor.elements.select (-1);
        const auto unmarked = picture();
        processor.elements.select (selected);
        const auto marked = picture();

        // The centre of the handle's picture, which sits `handlePictureDrop` below the handle
        // position.
        const auto centre = graph.getBandPosition (element).translated (0.0f, EditorLayout::handlePictureDrop);
        auto brighter = 0;

        for (int i = 0; i < 12; ++i)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) i / 12.0f;
            const auto x = (int) std::round (centre.x + EditorLayout::selectionRingRadius * std::cos (angle));
            const auto y = (int) std::round (centre.y + EditorLayout::selectionRingRadius * std::sin (angle));
            // A ring point counts when it is at least 0.1 brighter with the selection than without
            // it.
            brighter += marked.getPixelAt (x, y).getPerceivedBrightness() > unmarked.getPixelAt (x, y).getPerceivedBrightness() + 0.1f ? 1 : 0;
        }

        return brighter;
    };

    // Each case pairs an element with a neighbour, so the ring must mark only the selected handle.
    const std::pair<int, int> cases[] { { 3, 4 }, { 0, 1 }, { 7, 6 }, { 6, 7 } };

    for (const auto& [selected, other] : cases)
    {
        processor.elements.select (selected);
        EXPECT_EQ (ringPoints (selected), 12) << selected;
        EXPECT_EQ (ringPoints (other), 0) << selected << " marks " << other;
    }
}

TEST_F (GraphTest, OnlyTheHandlesReachPastThePlot)
{
    // A steep low cut sends the curve to the plot's foot and past it; silence lays the analyser on its floor.
    setParameter (ParamIDs::LOWCUT_ENABLED, 1.0f);
    // Low cut at 8 kHz with six stages, high cut at 120 Hz: together they drive the curve down
    // past the plot's floor.
    setParameter (ParamIDs::LOWCUT_FREQ, 8000.0f);
    processor.elements.setStoredQ (0, EQProcessor::slopeCodeForStages (6));
    setParameter (ParamIDs::HIGHCUT_ENABLED, 1.0f);
    setParameter (ParamIDs::HIGHCUT_FREQ, 120.0f);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    // Forty silent blocks let the analyser settle on its floor.
    for (int i = 0; i < 40; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
    }

    graph.needsRepaint();
    const auto picture = graph.createComponentSnapshot (graph.getLocalBounds());
    // The plot's rectangle, starting at (10, 10) and rounded outward to whole pixels.
    const auto plot = juce::Rectangle<float> (10.0f, 10.0f, graph.plotWidth(), graph.plotHeight()).getSmallestIntegerContainer();
    auto outside = 0;

    // Every handle sits on the 0 dB line, well inside the plot.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (! plot.contains (x, y) && std::abs ((float) y - graph.getBandPosition (1).y) > 20.0f)
                outside += picture.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_EQ (outside, 0);
}

// A handle's artwork, shrunk to a third once for the screen's density, lands on the pixels the
// artwork itself would: where it is opaque the graph shows exactly it, whatever lies beneath.
TEST_F (GraphTest, HandlesAreTheirArtworkAtEachDensity)
{
    // The handle image at index 2, drawn here at band 3's position.
    const auto& artwork = graph.bandHandleImages[2];
    ASSERT_TRUE (artwork.isValid());
    const auto centre = graph.getBandPosition (3).translated (0.0f, EditorLayout::handlePictureDrop);
    // The rectangle the graph gives that artwork around the handle's picture centre.
    const auto area = EditorLayout::handlePictureBounds (centre, artwork.getWidth(), artwork.getHeight());

    for (const auto density : { 1.0f, 2.0f })
    {
        const auto picture = graph.createComponentSnapshot (graph.getLocalBounds(), true, density);
        // The artwork alone, drawn into the same rectangle at the same density, is the expected
        // picture.
        juce::Image alone (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
        {
            juce::Graphics g (alone);
            g.addTransform (juce::AffineTransform::scale (density));
            g.drawImage (artwork, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, artwork.getWidth(),
                         artwork.getHeight(), false);
        }

        auto compared = 0, largest = 0;

        for (int y = 0; y < alone.getHeight(); ++y)
        {
            for (int x = 0; x < alone.getWidth(); ++x)
            {
                const auto expected = alone.getPixelAt (x, y);

                // Only fully opaque artwork pixels are compared, because there anything drawn
                // beneath must not show.
                if (expected.getAlpha() != 255)
                    continue;

                const auto got = picture.getPixelAt (x, y);
                largest = std::max ({ largest, std::abs (got.getRed() - expected.getRed()),
                                      std::abs (got.getGreen() - expected.getGreen()), std::abs (got.getBlue() - expected.getBlue()) });
                ++compared;
            }
        }

        // There must be enough opaque pixels to make the check meaningful; the count grows with
        // the square of the density.
        EXPECT_GT (compared, 50.0f * density * density) << density;
        // Each colour channel may differ by at most 2 out of 255.
        EXPECT_LE (largest, 2) << "at density " << density;
    }
}
