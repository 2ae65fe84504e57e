/*
 * Checks the processor's element model with no editor: what is heard, saved and restored when a
 * host writes either the global controls (gain, frequency and Q of the selected element) or a
 * band's or cut's own parameters. Instance prepares a processor at 48 kHz with 512-sample blocks.
 * It wraps measuring the gain at one frequency, saving and restoring state, and writing and
 * reading parameter values. sync(), syncElements() and select() copy values between the globals
 * and the selected element's own controls. The tests set up each case through these calls and then
 * compare both sides and the route that is heard.
 */
#include "FactoryPrograms.h"
#include "ParamIDs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

// What is heard is what the selected element's own controls say, whoever wrote last, with or
// without the editor; saving keeps it and restoring gives it back whatever came before.
namespace
{
constexpr double fs = 48000.0;
// Factory program indices. The tests rely on highProgram leaving band 5 selected, since
// gain_global then lands on BAND5_GAIN. They rely on telephoneProgram having a 500 Hz low cut.
constexpr int highProgram = 1;
constexpr int telephoneProgram = 5;

struct Instance
{
    Instance()
    {
        // The rate is set on the processor as well as passed to prepareToPlay.
        processor.setRateAndBufferSizeDetails (fs, 512);
        processor.prepareToPlay (fs, 512);
    }

    double gainDbAt (double frequency)
    {
        // Each measurement buffer goes through processBlock with empty MIDI, so the reading
        // includes everything the processor applies, not only the band.
        return test::measuredGainDb ([this] (auto& buffer) { juce::MidiBuffer midi; processor.processBlock (buffer, midi); },
                                     frequency, fs, 2);
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        // setStateInformation takes an int size, hence the cast.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    void set (const juce::String& id, float value)
    {
        test::setParameter (processor, id, value);
    }

    float value (const juce::String& id)
    {
        // Compared below against plain units such as dB, Hz and Q.
        return test::rawValue (processor, id);
    }

    VARNOXAudioProcessor processor;
};
} // namespace

TEST (ElementModel, AGlobalWrittenByTheHostIsHeardSavedAndRestored)
{
    Instance host;
    host.processor.setCurrentProgram (highProgram);
    host.set (ParamIDs::GAIN_GLOBAL, 12.0f);
    // 12 dB on band 5 is heard as about 15 dB at 3100 Hz; that 3 dB difference comes back in later
    // tests.
    const auto heard = host.gainDbAt (3100.0);
    EXPECT_NEAR (heard, 15.0, 0.1);

    // Saved without the editor or the mirroring timer having run.
    Instance fresh;
    // The fresh instance never had the global written. It can only hear 12 dB on band 5 if the
    // saved state already carries the global's value into BAND5_GAIN.
    fresh.restore (host.save());
    EXPECT_FLOAT_EQ (fresh.value (ParamIDs::BAND5_GAIN), 12.0f);
    EXPECT_NEAR (fresh.gainDbAt (3100.0), heard, 0.01);
}

TEST (ElementModel, ASelectedBandsOwnParameterIsHeardAndTheGlobalFollows)
{
    Instance host;
    host.processor.setCurrentProgram (highProgram);
    host.set (ParamIDs::BAND5_GAIN, 12.0f);
    EXPECT_NEAR (host.gainDbAt (3100.0), 15.0, 0.1);

    // Here the own parameter was written last. sync() copies it onto gain_global, so afterwards
    // both sides read 12 dB.
    host.processor.elements.sync();
    EXPECT_FLOAT_EQ (host.value (ParamIDs::GAIN_GLOBAL), 12.0f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::BAND5_GAIN), 12.0f);
}

// The mirroring timer slows down once a second passes without a write, and a host's write to
// either side of the selected element brings it back to the frame rate as it is handed on.
TEST (ElementModel, TheMirroringTimerRestsWhileNoWriteComes)
{
    Instance host;
    host.processor.setCurrentProgram (highProgram);
    ASSERT_EQ (host.processor.syncPeriodMs(), TimerPace::framePeriodMs);

    const auto settle = [&host]
    {
        // quietTicksBeforeResting ticks with no write are enough for the sync period to drop to
        // restingPeriodMs.
        for (int tick = 0; tick < TimerPace::quietTicksBeforeResting; ++tick)
            host.processor.syncElements();
    };

    const std::pair<const char*, const juce::String&> writes[] { { "own", ParamIDs::BAND5_GAIN }, { "global", ParamIDs::GAIN_GLOBAL } };
    // gain += 3 makes the writes 6 dB and then 9 dB. Each differs from the last, so every round is
    // a real change.
    auto gain = 3.0f;

    for (const auto& [side, id] : writes)
    {
        settle();
        EXPECT_EQ (host.processor.syncPeriodMs(), TimerPace::restingPeriodMs) << side;

        host.set (id, gain += 3.0f);
        // One tick both restores the frame rate and makes the two sides equal, whichever side was
        // written.
        host.processor.syncElements();
        EXPECT_EQ (host.processor.syncPeriodMs(), TimerPace::framePeriodMs) << side;
        EXPECT_FLOAT_EQ (host.value (ParamIDs::GAIN_GLOBAL), gain) << side;
        EXPECT_FLOAT_EQ (host.value (ParamIDs::BAND5_GAIN), gain) << side;
    }
}

TEST (ElementModel, AGlobalWrittenLastIsHandedOnToTheSelectedElement)
{
    struct Case { int element; juce::String ownFrequency; float knob, expected; };
    const Case cases[] {
        { 3, ParamIDs::BAND3_FREQ, 700.0f, 700.0f },
        { ElementControls::lowCutElement, ParamIDs::LOWCUT_FREQ, 12000.0f, 8000.0f }, // within the cut's own range
        { ElementControls::highCutElement, ParamIDs::HIGHCUT_FREQ, 4321.0f, 4320.0f }, // on the cut's 10 Hz grid
    };

    for (const auto& c : cases)
    {
        // A new Instance for each case, so no selection or value carries over.
        Instance host;
        host.processor.elements.select (c.element);
        host.set (ParamIDs::FREQ_GLOBAL, c.knob);
        host.set (ParamIDs::Q_GLOBAL, 3.0f);
        host.processor.elements.sync();

        // A Q of 3.0 written to a cut's global is snapped to a slope code for 2 stages, matching
        // the editor test where the Q knob at 3.0 gives 2 stages. Bands keep 3.0 as written.
        const auto q = ElementControls::isCut (c.element) ? EQProcessor::slopeCodeForStages (2) : 3.0f;
        EXPECT_FLOAT_EQ (host.value (c.ownFrequency), c.expected) << c.element;
        EXPECT_FLOAT_EQ (host.value (ParamIDs::FREQ_GLOBAL), c.expected) << c.element;
        EXPECT_FLOAT_EQ (host.processor.elements.storedQ (c.element), q) << c.element;
        EXPECT_FLOAT_EQ (host.value (ParamIDs::Q_GLOBAL), q) << c.element;
    }
}

TEST (ElementModel, SelectingCommitsWhatIsHeardAndLoadsTheNewElement)
{
    Instance host;
    // Band 4's stored Q and own gain are set while band 4 is not selected, so selecting it must
    // load them onto the globals.
    host.processor.elements.setStoredQ (4, 2.5f);
    host.set (ParamIDs::BAND4_GAIN, -6.0f);
    host.processor.elements.select (2);
    host.set (ParamIDs::GAIN_GLOBAL, 5.0f);
    host.set (ParamIDs::Q_GLOBAL, 1.5f);
    const auto heardBefore = host.processor.elements.route();

    // Selecting band 4 first writes band 2's globals back to band 2: 5 dB to BAND2_GAIN and 1.5 to
    // its stored Q. It then loads band 4's values: −6 dB, 2.5, and its untouched 960 Hz frequency.
    host.processor.elements.select (4);

    EXPECT_FLOAT_EQ (host.value (ParamIDs::BAND2_GAIN), 5.0f);
    EXPECT_FLOAT_EQ (host.processor.elements.storedQ (2), 1.5f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::GAIN_GLOBAL), -6.0f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::FREQ_GLOBAL), 960.0f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::Q_GLOBAL), 2.5f);
    EXPECT_EQ (host.processor.elements.route(), heardBefore) << "selecting changes nothing audible";
}

TEST (ElementModel, AStateSoundsTheSameWhateverWasLoadedBefore)
{
    Instance source;
    source.set (ParamIDs::BAND5_GAIN, 9.0f);
    source.set (ParamIDs::BAND5_FREQ, 3100.0f);
    const auto state = source.save();

    Instance fresh;
    fresh.restore (state);

    Instance afterProgram;
    afterProgram.processor.setCurrentProgram (highProgram);
    // Loading a program first must not leak into the restored state: the selection ends at
    // noSelection and the route equals a fresh restore. 9 dB on band 5 is heard as 12 dB, the same
    // 3 dB over as in the first test.
    afterProgram.restore (state);

    EXPECT_EQ (afterProgram.processor.elements.selected(), ElementControls::noSelection);
    EXPECT_EQ (afterProgram.processor.elements.route(), fresh.processor.elements.route());
    EXPECT_NEAR (fresh.gainDbAt (3100.0), 12.0, 0.1);
    EXPECT_NEAR (afterProgram.gainDbAt (3100.0), 12.0, 0.1);
}

// Hosts prepare a new instance before or after restoring its state; either way the first block
// already plays the state.
TEST (ElementModel, TheFirstBlockSoundsTheSettings)
{
    Instance source;
    source.set (ParamIDs::BAND3_GAIN, -18.0f);
    source.set (ParamIDs::BAND3_FREQ, 1000.0f);
    source.set (ParamIDs::TONE, 0.8f);
    const auto state = source.save();

    // The two orders are the two cases the comment above names; each gets its own processor.
    for (const auto prepareFirst : { true, false })
    {
        VARNOXAudioProcessor processor;

        if (prepareFirst)
            processor.prepareToPlay (fs, 1024);

        processor.setStateInformation (state.getData(), (int) state.getSize());

        if (! prepareFirst)
            processor.prepareToPlay (fs, 1024);

        // 20 ms of a 1 kHz sine, measured over whole cycles after the first two.
        const auto input = test::sine (1000.0, fs, 960);
        juce::AudioBuffer<float> buffer (2, 960);
        buffer.copyFrom (0, 0, input.data(), 960);
        buffer.copyFrom (1, 0, input.data(), 960);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // Only the left channel is measured; both channels got the same sine.
        const std::vector<float> output (buffer.getReadPointer (0), buffer.getReadPointer (0) + 960);
        const auto gainDb = 20.0 * std::log10 (test::amplitudeAt (output, 1000.0, fs, 96, 864) / test::amplitudeAt (input, 1000.0, fs, 96, 864));

        // The reference is the same state restored into a prepared Instance and measured with
        // gainDbAt; the first block must come within 0.2 dB of it.
        Instance settled;
        settled.restore (state);
        EXPECT_NEAR (gainDb, settled.gainDbAt (1000.0), 0.2) << (prepareFirst ? "prepared, then restored" : "restored, then prepared");
    }
}

TEST (ElementModel, ProgramsPlayTheirOwnCutSlopes)
{
    for (int program = 0; program < (int) FactoryPrograms::names.size(); ++program)
    {
        Instance fresh;
        fresh.processor.setCurrentProgram (program);

        // The user once chose 72 dB/oct for both cuts.
        Instance used;

        // A cut's Q global is written while that cut is selected. Each cut therefore gets 6 stages
        // through the element model, not through its own parameter.
        for (const auto cut : { ElementControls::lowCutElement, ElementControls::highCutElement })
        {
            used.processor.elements.select (cut);
            used.set (ParamIDs::Q_GLOBAL, EQProcessor::slopeCodeForStages (6));
        }

        // No element is selected when the program loads, so the globals hold no cut values.
        used.processor.elements.select (ElementControls::noSelection);
        used.processor.setCurrentProgram (program);

        const auto heard = used.processor.elements.route();
        EXPECT_EQ (heard, fresh.processor.elements.route()) << program;
        // Whatever the user left, every factory program plays one stage on both cuts, the same as
        // a fresh load.
        EXPECT_EQ (EQProcessor::stagesForSlopeCode (heard.lowCutQ), 1) << program;
        EXPECT_EQ (EQProcessor::stagesForSlopeCode (heard.highCutQ), 1) << program;
    }

    Instance telephone;
    telephone.processor.setCurrentProgram (telephoneProgram);
    // 250 Hz is one octave below the 500 Hz low cut. The expected −9 dB is 12 dB under the 3 dB
    // heard elsewhere, within 1 dB.
    EXPECT_NEAR (telephone.gainDbAt (250.0), 3.0 - 12.0, 1.0) << "an octave below the 500 Hz low cut";
}

TEST (ElementModel, EditsOfTheGraphKeepBothSidesEqual)
{
    Instance host;
    auto& elements = host.processor.elements;

    elements.select (1);
    // drag returns the frequency it actually applied. 900 Hz on band 1 stops at 500 Hz, and both
    // the own parameter and freq_global receive 500.
    EXPECT_FLOAT_EQ (elements.drag (1, 900.0f, 4.0f), 500.0f) << "band 1 stops at 500 Hz";
    EXPECT_FLOAT_EQ (host.value (ParamIDs::BAND1_FREQ), 500.0f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::FREQ_GLOBAL), 500.0f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::BAND1_GAIN), 4.0f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::GAIN_GLOBAL), 4.0f);

    elements.setStoredQ (1, 1.7f);
    // Turning band 1 into a shelf forces its stored Q to shelfQ. Turning it back restores the 1.7
    // set before, so the Q is kept across the toggle.
    elements.toggle (1);
    EXPECT_TRUE (elements.isShelf (1));
    EXPECT_FLOAT_EQ (elements.storedQ (1), ElementControls::shelfQ);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::Q_GLOBAL), ElementControls::shelfQ);
    elements.toggle (1);
    EXPECT_FLOAT_EQ (elements.storedQ (1), 1.7f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::Q_GLOBAL), 1.7f);

    // reset puts band 1 back to 0 dB, 60 Hz and a Q of 0.707, and the globals follow because band
    // 1 is still selected.
    elements.reset (1);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::BAND1_GAIN), 0.0f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::GAIN_GLOBAL), 0.0f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::FREQ_GLOBAL), 60.0f);
    EXPECT_FLOAT_EQ (elements.storedQ (1), 0.707f);

    elements.select (ElementControls::lowCutElement);
    // The low cut's drag stops at the same 8000 Hz ceiling as its frequency knob.
    EXPECT_FLOAT_EQ (elements.drag (ElementControls::lowCutElement, 16000.0f, 0.0f), 8000.0f);
    EXPECT_FLOAT_EQ (host.value (ParamIDs::FREQ_GLOBAL), 8000.0f);
}
