/*
 * Checks the six factory programs: their names, that out-of-range indices are ignored, the exact
 * values each one writes, the order in which the host hears those writes and the band selected at
 * the Q write, and how each program shapes noise and the telephone band. HostRecorder listens to
 * the processor and logs each changed parameter's ID together with the selection at that moment,
 * and it counts program-change notices. The expected values come from the flat and tonal builders,
 * gathered in the programs table and indexed like the programs.
 */
#include "ParamIDs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Records what the host is told, in order, and the selection at the moment of each write.
struct HostRecorder : juce::AudioProcessorListener
{
    // Registers in the constructor and unregisters in the destructor, so it must not outlive the
    // processor it refers to.
    explicit HostRecorder (VARNOXAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    // The callback gives only an index, which is mapped to a parameter ID through the processor's
    // parameter list. The selection is read at the same moment, so a test can tell which band was
    // selected when a given write reached the host.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID());
        selections.push_back (processor.elements.selected());
    }

    // Only notices that flag a program change are counted; any other change notice leaves the
    // count as it is.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }

    VARNOXAudioProcessor& processor;
    juce::StringArray ids;
    std::vector<int> selections;
    int programChanges = 0;
};

// What a program must leave behind: parameter values by ID, the stored Q of bands 1 to 6, the
// selected band (-1 for none) and whether band 6 is a shelf.
struct Expected
{
    std::vector<std::pair<juce::String, float>> parameters;
    std::array<float, 6> bandQ;
    int selectedBand;
    bool band6IsShelf;
};

// Builds the expectation the tonal programs share: tone 0.5, low cut on at the given frequency,
// high cut off, the globals as given, and band 6 a shelf. Each band's frequency and gain are then
// taken from index band-1 of the arrays. The high cut's frequency is not listed, so it goes
// unchecked for these programs.
Expected tonal (std::array<float, 6> freqs, std::array<float, 6> gains, std::array<float, 6> qs, float lowCut,
                int selected, float gain, float freq, float q)
{
    Expected e { { { ParamIDs::TONE, 0.5f }, { ParamIDs::LOWCUT_ENABLED, 1.0f }, { ParamIDs::LOWCUT_FREQ, lowCut },
                   { ParamIDs::HIGHCUT_ENABLED, 0.0f }, { ParamIDs::GAIN_GLOBAL, gain }, { ParamIDs::FREQ_GLOBAL, freq },
                   { ParamIDs::Q_GLOBAL, q } },
                 qs, selected, true };

    for (int band = 1; band <= 6; ++band)
    {
        e.parameters.emplace_back (ParamIDs::bandFreq (band), freqs[(size_t) band - 1]);
        e.parameters.emplace_back (ParamIDs::bandGain (band), gains[(size_t) band - 1]);
    }

    return e;
}

// Flat programs set every band gain to 0 at fixed frequencies from 60 to 6090 Hz and every Q to
// 0.707, select nothing, and leave band 6 a peak. For telephone both cuts are on at 500 and 3000
// Hz; otherwise both are off at 25 and 16000 Hz.
Expected flat (bool telephone)
{
    Expected e { { { ParamIDs::TONE, 0.5f }, { ParamIDs::Q_GLOBAL, 0.707f },
                   { ParamIDs::LOWCUT_ENABLED, telephone ? 1.0f : 0.0f }, { ParamIDs::LOWCUT_FREQ, telephone ? 500.0f : 25.0f },
                   { ParamIDs::HIGHCUT_ENABLED, telephone ? 1.0f : 0.0f }, { ParamIDs::HIGHCUT_FREQ, telephone ? 3000.0f : 16000.0f } },
                 { 0.707f, 0.707f, 0.707f, 0.707f, 0.707f, 0.707f }, -1, false };
    const float freqs[] { 60, 151, 381, 960, 2420, 6090 };

    for (int band = 1; band <= 6; ++band)
    {
        e.parameters.emplace_back (ParamIDs::bandFreq (band), freqs[band - 1]);
        e.parameters.emplace_back (ParamIDs::bandGain (band), 0.0f);
    }

    // Global gain and frequency are checked only for the non-telephone flat program, at 0 dB and 1
    // kHz.
    if (! telephone)
    {
        e.parameters.emplace_back (ParamIDs::GAIN_GLOBAL, 0.0f);
        e.parameters.emplace_back (ParamIDs::FREQ_GLOBAL, 1000.0f);
    }

    return e;
}

// Indexed by program number: 0 is init, 1 to 4 are tonal, 5 is telephone. A tonal row gives
// frequencies, gains, Qs, low cut, selected band, then global gain, frequency and Q. The globals
// match the selected band, e.g. program 1 selects band 5 at 3100 Hz with -3 dB and Q 4.
const Expected programs[] {
    flat (false),
    tonal ({ 40, 77, 550, 1200, 3100, 9000 }, { 0, 0, 1.8f, 0, -3, 1.5f }, { 0.707f, 0.707f, 1.3f, 1.3f, 4, 3.2f }, 130, 5, -3, 3100, 4),
    tonal ({ 40, 77, 425, 1300, 3000, 7000 }, { 0, 0, 2, 0, -3, 3.6f }, { 0.707f, 0.707f, 1, 0.707f, 3.4f, 2.9f }, 130, 6, 3.6f, 7000, 2.9f),
    tonal ({ 30, 130, 260, 604, 2500, 7500 }, { 0, 0, -5, 2.3f, 0, 3.5f }, { 0.707f, 0.707f, 1, 1, 0.707f, 2.7f }, 55, 6, 3.5f, 7500, 2.7f),
    tonal ({ 25, 120, 250, 650, 4500, 7000 }, { 0, 1, -2, 2.5f, 0, 3.5f }, { 0.707f, 1, 1, 0.7f, 0.707f, 4 }, 55, 6, 3.5f, 7000, 4),
    flat (true),
};
} // namespace

// There are six programs. Indices 6 and -1 still answer "init", and changeProgramName leaves the
// fixed name unchanged.
TEST (Programs, HaveTheirFixedNames)
{
    VARNOXAudioProcessor processor;
    const std::pair<int, const char*> names[] { { 0, "init" }, { 1, "high" }, { 2, "mid-high" }, { 3, "mid-low" },
                                                { 4, "low" }, { 5, "telephone" }, { 6, "init" }, { -1, "init" } };

    EXPECT_EQ (processor.getNumPrograms(), 6);

    for (const auto& [index, name] : names)
        EXPECT_EQ (processor.getProgramName (index), name) << index;

    processor.changeProgramName (2, "mine");
    EXPECT_EQ (processor.getProgramName (2), "mid-high");
}

// After program 3, selecting 6, -1 or 100 keeps program 3 current and leaves global gain at the
// value program 3 wrote.
TEST (Programs, OutOfRangeSelectionsAreIgnored)
{
    VARNOXAudioProcessor processor;
    processor.setCurrentProgram (3);
    const auto gain = test::rawValue (processor, ParamIDs::GAIN_GLOBAL);

    for (int index : { 6, -1, 100 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 3);
        EXPECT_EQ (test::rawValue (processor, ParamIDs::GAIN_GLOBAL), gain);
    }
}

// Each program overwrites randomised state only where it writes. Afterwards the expected values
// hold within 1e-4, while the cut Q parameters, band 7's gain and frequency, and bands 1 and 6's
// remembered Q stay unchanged.
TEST (Programs, SetTheirValuesAndLeaveTheRestAlone)
{
    std::mt19937 random (3);

    for (int index = 0; index < 6; ++index)
    {
        // A fresh processor for each program keeps one program's writes from hiding another's.
        VARNOXAudioProcessor processor;
        test::randomise (processor, random);
        // A snapshot of what no program may touch, taken before and after the program so the two
        // vectors compare element by element.
        const auto untouched = [&processor]
        {
            return std::vector<float> { test::rawValue (processor, ParamIDs::LOWCUT_Q), test::rawValue (processor, ParamIDs::HIGHCUT_Q),
                                        test::rawValue (processor, ParamIDs::BAND7_GAIN), test::rawValue (processor, ParamIDs::BAND7_FREQ),
                                        processor.elements.rememberedQ (1), processor.elements.rememberedQ (6) };
        };
        const auto before = untouched();

        processor.setCurrentProgram (index);
        const auto& expected = programs[index];

        for (const auto& [id, value] : expected.parameters)
            EXPECT_NEAR (test::rawValue (processor, id), value, 1e-4f) << "program " << index << ", " << id;

        for (size_t band = 1; band <= 6; ++band)
            EXPECT_FLOAT_EQ (processor.elements.storedQ (band), expected.bandQ[band - 1]) << "program " << index << ", band " << band;

        EXPECT_EQ (processor.elements.selected(), expected.selectedBand) << index;
        // Band 1 is never a shelf after these programs, while band 6's shelf state follows the
        // table.
        EXPECT_FALSE (processor.elements.isShelf (1)) << index;
        EXPECT_EQ (processor.elements.isShelf (6), expected.band6IsShelf) << index;
        EXPECT_EQ (untouched(), before) << index;

        // Both cuts play the slope the programs were made with, whatever was chosen before.
        EXPECT_FLOAT_EQ (processor.elements.storedQ (ElementControls::lowCutElement), 0.707f) << index;
        EXPECT_FLOAT_EQ (processor.elements.storedQ (ElementControls::highCutElement), 0.707f) << index;
        EXPECT_EQ (processor.getCurrentProgram(), index);
    }
}

TEST (Programs, TellTheHostEachWriteInOrder)
{
    // Builds the per-band ID pairs for bands 1 to 6, gain before frequency or the other way round.
    const auto bands = [] (bool gainFirst)
    {
        juce::StringArray ids;

        for (int band = 1; band <= 6; ++band)
            ids.addArray (gainFirst ? juce::StringArray { ParamIDs::bandGain (band), ParamIDs::bandFreq (band) }
                                    : juce::StringArray { ParamIDs::bandFreq (band), ParamIDs::bandGain (band) });
        return ids;
    };

    // init writes the bands gain first, then both cuts, the three globals and tone last.
    juce::StringArray init = bands (true);
    init.addArray ({ "lowcut_enabled", "lowcut_freq", "highcut_enabled", "highcut_freq", "gain_global", "freq_global", "q_global", "tone" });
    // high writes tone, the low cut and the high-cut switch first, then the bands frequency first,
    // then the globals; it never writes the high-cut frequency.
    juce::StringArray high { "tone", "lowcut_enabled", "lowcut_freq", "highcut_enabled" };
    high.addArray (bands (false));
    high.addArray ({ "gain_global", "freq_global", "q_global" });
    // telephone writes tone first, then the bands and both cuts, and of the globals only q_global.
    juce::StringArray telephone { "tone" };
    telephone.addArray (bands (true));
    telephone.addArray ({ "lowcut_enabled", "lowcut_freq", "highcut_enabled", "highcut_freq", "q_global" });

    // "high" selects band 5 before writing the globals; the others clear the selection first, so
    // the band selected before keeps its own Q.
    const std::tuple<int, juce::StringArray, int> cases[] { { 0, init, -1 }, { 1, high, 5 }, { 5, telephone, -1 } };

    for (const auto& [index, ids, selectionAtQWrite] : cases)
    {
        VARNOXAudioProcessor processor;
        // Band 3 is selected before the program, and the recorder is attached only afterwards, so
        // just the program's own writes are logged.
        processor.elements.select (3);
        HostRecorder recorder (processor);
        processor.setCurrentProgram (index);

        EXPECT_EQ (recorder.ids, ids) << index;
        // Looks up the selection recorded with the q_global write: -1 for init and telephone, 5
        // for high.
        EXPECT_EQ (recorder.selections[(size_t) recorder.ids.indexOf ("q_global")], selectionAtQWrite) << index;
        // Each setCurrentProgram call must send exactly one program-change notice.
        EXPECT_EQ (recorder.programChanges, 1) << index;
    }
}

// Fifty blocks of stereo noise in ±0.5 go through each program at 48 kHz. The summed left-channel
// RMS in and out gives a ratio in dB that must stay below +9 dB and above -6 dB, or above -20 dB
// for telephone (index 5), whose cuts at 500 and 3000 Hz may take more away.
TEST (Programs, EveryProgramKeepsNoiseAtASaneLevel)
{
    for (int index = 0; index < 6; ++index)
    {
        VARNOXAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        processor.setCurrentProgram (index);

        // Seeding with the index gives each program its own fixed noise.
        juce::Random random (index);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double inputLevel = 0, outputLevel = 0;

        for (int block = 0; block < 50; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int n = 0; n < 512; ++n)
                    buffer.setSample (channel, n, random.nextFloat() - 0.5f);

            inputLevel += buffer.getRMSLevel (0, 0, 512);
            processor.processBlock (buffer, midi);
            outputLevel += buffer.getRMSLevel (0, 0, 512);
        }

        // The ratio is of sums of per-block RMS, not of total energy; an output sum half the input
        // sum gives about -6.02 dB.
        const auto ratioDb = 20.0 * std::log10 (outputLevel / inputLevel);
        EXPECT_GT (ratioDb, index == 5 ? -20.0 : -6.0) << processor.getProgramName (index);
        EXPECT_LT (ratioDb, 9.0) << processor.getProgramName (index);
    }
}

// With telephone at 48 kHz, 1.2 kHz lies between the cuts and must come out above 0 dB. 100 Hz,
// below 500 Hz, and 12 kHz, above 3000 Hz, must each be at least 20 dB lower than that.
TEST (Programs, TelephoneLimitsTheBand)
{
    VARNOXAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.setCurrentProgram (5);
    const auto gainAt = [&processor] (double frequency)
    {
        return test::measuredGainDb ([&processor] (auto& buffer)
        {
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }, frequency, 48000.0, 2);
    };

    const auto middle = gainAt (1200.0);
    EXPECT_GT (middle, 0.0);
    EXPECT_LT (gainAt (100.0), middle - 20.0);
    EXPECT_LT (gainAt (12000.0), middle - 20.0);
}
