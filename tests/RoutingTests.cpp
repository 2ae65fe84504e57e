/*
 * Tests how the element selection routes the three global gain, frequency and Q knobs into the
 * engine settings, and how cut slopes become filter sections in the signal path. The fixture gives
 * every band and both cuts their own distinct values, so any global knob leaking into an
 * unselected element shows up as a mismatch. The signal-path checks call prepareToPlay, run one
 * block through processBlock, and then read the designed cut filters. A separate table-driven test
 * checks when shelves are turned back into peaks.
 */
#include "ParamIDs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Every band and cut at its own distinct values.
struct RoutingTest : ::testing::Test
{
    RoutingTest()
    {
        setOwnValues();
    }

    // Band n gets n dB, 100n Hz and Q 0.5+n, so band 3 is 3 dB, 300 Hz and 3.5. Element 0 (low
    // cut) and element 7 (high cut) store slope codes for 3 and 5 stages in their Q slots.
    void setOwnValues()
    {
        for (int band = 1; band <= 6; ++band)
        {
            test::setParameter (processor, ParamIDs::bandGain (band), (float) band);
            test::setParameter (processor, ParamIDs::bandFreq (band), 100.0f * (float) band);
            processor.elements.setStoredQ (band, 0.5f + (float) band);
        }

        test::setParameter (processor, ParamIDs::LOWCUT_FREQ, 40.0f);
        test::setParameter (processor, ParamIDs::HIGHCUT_FREQ, 12000.0f);
        processor.elements.setStoredQ (0, EQProcessor::slopeCodeForStages (3));
        processor.elements.setStoredQ (7, EQProcessor::slopeCodeForStages (5));
    }

    // Selects an element, then turns the three global knobs.
    EQSettings routed (int selection)
    {
        // Clearing the selection and restoring the own values first gives every call the same
        // starting state, whatever the previous call selected.
        processor.elements.select (ElementControls::noSelection);
        setOwnValues();
        processor.elements.select (selection);
        test::setParameter (processor, ParamIDs::GAIN_GLOBAL, -12.0f);
        test::setParameter (processor, ParamIDs::FREQ_GLOBAL, 4321.0f);
        test::setParameter (processor, ParamIDs::Q_GLOBAL, 9.5f);
        return processor.elements.route();
    }

    // Runs one block through the processor and returns the signal path's cut sections.
    std::pair<int, int> cutStagesInSignalPath()
    {
        // Two channels of 64 silent samples, matching the block size the callers pass to
        // prepareToPlay.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return { processor.eqProcessor.designedFilters().lowCut.stages, processor.eqProcessor.designedFilters().highCut.stages };
    }

    VARNOXAudioProcessor processor;
};
} // namespace

TEST_F (RoutingTest, GlobalKnobsActOnlyOnTheSelectedElement)
{
    // Selection -1 selects nothing, so every element must keep its own values. Selections 0 and 7
    // are the cuts, and 1 to 6 are the bands.
    for (int selection = -1; selection <= 7; ++selection)
    {
        const auto engine = routed (selection);

        for (int band = 1; band <= 6; ++band)
        {
            // Bands are numbered from 1, but the engine arrays start at 0.
            const auto i = (size_t) band - 1;
            const auto selected = selection == band;
            EXPECT_FLOAT_EQ (engine.bandGainDb[i], selected ? -12.0f : (float) band) << selection << "/" << band;
            EXPECT_FLOAT_EQ (engine.bandFreq[i], selected ? 4321.0f : 100.0f * (float) band) << selection << "/" << band;
            EXPECT_FLOAT_EQ (engine.bandQ[i], selected ? 9.5f : 0.5f + (float) band) << selection << "/" << band;
        }

        // A cut takes the knob's frequency within its own range and step, and the nearest of its slopes.
        EXPECT_FLOAT_EQ (engine.lowCutFreq, selection == 0 ? 4321.0f : 40.0f) << selection;
        EXPECT_FLOAT_EQ (engine.lowCutQ, EQProcessor::slopeCodeForStages (selection == 0 ? 6 : 3)) << selection;
        // Here 4321 Hz lands on 4320 for the high cut while the low cut keeps 4321. Q 9.5 snaps to
        // the six-stage slope for both cuts.
        EXPECT_FLOAT_EQ (engine.highCutFreq, selection == 7 ? 4320.0f : 12000.0f) << selection;
        EXPECT_FLOAT_EQ (engine.highCutQ, EQProcessor::slopeCodeForStages (selection == 7 ? 6 : 5)) << selection;
    }
}

TEST_F (RoutingTest, ShelfSwitchesAndCutSwitchesReachTheEngine)
{
    // Only band 6 becomes a shelf and only the high cut is switched on, so band 1 and the low cut
    // show the off defaults.
    processor.elements.setShelf (6, true);
    test::setParameter (processor, ParamIDs::HIGHCUT_ENABLED, 1.0f);
    const auto engine = routed (-1);

    EXPECT_FALSE (engine.bandShelf[0]);
    EXPECT_TRUE (engine.bandShelf[5]);
    EXPECT_FALSE (engine.lowCutEnabled);
    EXPECT_TRUE (engine.highCutEnabled);
}

TEST_F (RoutingTest, EachSnappedSlopeIsHeardWithItsOwnSectionCount)
{
    // The filters are designed in processBlock, which runs after prepareToPlay.
    processor.prepareToPlay (48000.0, 64);
    test::setParameter (processor, ParamIDs::LOWCUT_ENABLED, 1.0f);
    test::setParameter (processor, ParamIDs::HIGHCUT_ENABLED, 1.0f);

    // For every stage count from 1 to 6, each cut in turn is selected and given that count's slope
    // code through Q_GLOBAL. The matching side of the designed filters must then have exactly that
    // many sections.
    for (int stages = 1; stages <= 6; ++stages)
    {
        for (const auto cut : { ElementControls::lowCutElement, ElementControls::highCutElement })
        {
            processor.elements.select (cut);
            test::setParameter (processor, ParamIDs::Q_GLOBAL, EQProcessor::slopeCodeForStages (stages));
            const auto heard = cutStagesInSignalPath();
            EXPECT_EQ (cut == ElementControls::lowCutElement ? heard.first : heard.second, stages) << cut;
        }
    }
}

TEST_F (RoutingTest, ACutKeepsItsSlopeWhenDeselected)
{
    processor.prepareToPlay (48000.0, 64);
    test::setParameter (processor, ParamIDs::LOWCUT_ENABLED, 1.0f);
    test::setParameter (processor, ParamIDs::HIGHCUT_ENABLED, 1.0f);
    // These stored slopes, 6 and 4 stages, are what the path must use while neither cut is
    // selected.
    processor.elements.setStoredQ (0, EQProcessor::slopeCodeForStages (6));
    processor.elements.setStoredQ (7, EQProcessor::slopeCodeForStages (4));

    processor.elements.select (-1);
    EXPECT_EQ (cutStagesInSignalPath(), std::make_pair (6, 4));

    // The cut Q parameters are kept for hosts but no longer choose a slope.
    test::setParameter (processor, ParamIDs::LOWCUT_Q, 2.0f);
    test::setParameter (processor, ParamIDs::HIGHCUT_Q, 0.5f);
    // Selecting band 3 leaves both cuts unselected, so the changed cut Q parameters must not move
    // the stages away from (6, 4).
    processor.elements.select (3);
    EXPECT_EQ (cutStagesInSignalPath(), std::make_pair (6, 4));
}

TEST (ShelfReset, TurnsShelvesBackIntoPeaksOnlyAtTheInitialSettings)
{
    // shelvesReset says whether bands 1 and 6 are expected to return to peaks with Q 0.707.
    struct Case { juce::String id; float value; bool shelvesReset; };
    const Case cases[] {
        { ParamIDs::BAND3_GAIN, 5.0f, true }, // not one of the controls the reset looks at
        { ParamIDs::LOWCUT_ENABLED, 1.0f, false },
        { ParamIDs::HIGHCUT_ENABLED, 1.0f, false },
        { ParamIDs::BAND1_GAIN, 0.5f, false },
        { ParamIDs::BAND6_FREQ, 6100.0f, false },
        { ParamIDs::Q_GLOBAL, 0.72f, false },
    };

    // A fresh processor for each case keeps state from carrying over. Bands 1 and 6 are made
    // shelves with non-default stored and remembered Q, and then exactly one parameter changes.
    // Only the BAND3_GAIN case leaves every watched control at its initial value.
    for (const auto& c : cases)
    {
        VARNOXAudioProcessor processor;
        processor.elements.setShelf (1, true);
        processor.elements.setShelf (6, true);
        processor.elements.setStoredQ (1, 3.0f);
        processor.elements.setStoredQ (6, 4.0f);
        processor.elements.setRememberedQ (1, 2.0f);
        processor.elements.setRememberedQ (6, 5.0f);
        test::setParameter (processor, c.id, c.value);

        // The reset is applied here, so the checks below read the state after it has run.
        processor.updateEQFromParameters();

        EXPECT_EQ (processor.elements.isShelf (1), ! c.shelvesReset) << c.id;
        EXPECT_EQ (processor.elements.isShelf (6), ! c.shelvesReset) << c.id;
        EXPECT_FLOAT_EQ (processor.elements.storedQ (1), c.shelvesReset ? 0.707f : 3.0f) << c.id;
        EXPECT_FLOAT_EQ (processor.elements.storedQ (6), c.shelvesReset ? 0.707f : 4.0f) << c.id;
        EXPECT_FLOAT_EQ (processor.elements.rememberedQ (1), c.shelvesReset ? 0.707f : 2.0f) << c.id;
        EXPECT_FLOAT_EQ (processor.elements.rememberedQ (6), c.shelvesReset ? 0.707f : 5.0f) << c.id;
    }
}
