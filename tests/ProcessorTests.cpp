/*
 * Exercises the processor as a host would drive it: which bus layouts it accepts, its gain at
 * default settings, its signal-present flag, finite output under extreme settings and hostile
 * samples at many sample rates, bypass with the loudest float input, blocks longer than prepared,
 * and the editor's lifetime. The helpers at the top call processBlock with an empty MIDI buffer,
 * push every setting to an edge through test::setParameter and elements, and fill buffers with
 * noise laced with NaN, infinities, extremes and denormals. Each test builds its own processor, so
 * only the random engines passed in carry state from one call to the next.
 */
#include "ParamIDs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace
{
using Set = juce::AudioChannelSet;

// Wraps processBlock with a fresh, empty MIDI buffer, because every call needs one even though the
// processor neither takes nor makes MIDI.
void process (VARNOXAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Settings at the edges of every range: the hardest cases for filter stability.
void setExtremes (VARNOXAudioProcessor& processor, std::mt19937& random)
{
    // Returns one listed value with equal chance by drawing an index from 0 to size-1 from the
    // shared engine, so a fixed seed repeats the same settings; three values give index 0, 1 or 2.
    const auto pick = [&random] (std::initializer_list<float> values)
    {
        return *(values.begin() + std::uniform_int_distribution<size_t> (0, values.size() - 1) (random));
    };

    // Each of bands 1 to 6 gets its gain at -30, +30 or 0 dB, its frequency at 20 Hz, 20 kHz or 15
    // kHz, and its stored Q at 0.03 or 20.
    for (int band = 1; band <= 6; ++band)
    {
        test::setParameter (processor, ParamIDs::bandGain (band), pick ({ -30.0f, 30.0f, 0.0f }));
        test::setParameter (processor, ParamIDs::bandFreq (band), pick ({ 20.0f, 20000.0f, 15000.0f }));
        processor.elements.setStoredQ (band, pick ({ 0.03f, 20.0f }));
    }

    // Only bands 1 and 6 are switched between shelf and peak; pick returns 0 or 1, and the
    // comparison with 0.5 turns that into a bool.
    processor.elements.setShelf (1, pick ({ 0.0f, 1.0f }) > 0.5f);
    processor.elements.setShelf (6, pick ({ 0.0f, 1.0f }) > 0.5f);
    // Elements 0 and 7, outside the band loop's 1 to 6, also get a stored Q of 0.1, 10 or 20.
    processor.elements.setStoredQ (0, pick ({ 0.1f, 10.0f, 20.0f }));
    processor.elements.setStoredQ (7, pick ({ 0.1f, 10.0f, 20.0f }));
    // The picked float is cast to int, so the selection is -1, 0, 6 or 7, which puts values
    // outside bands 1 to 6 alongside band 6 itself.
    processor.elements.select ((int) pick ({ -1.0f, 0.0f, 6.0f, 7.0f }));
    // Global gain, frequency and Q, tone, and both cuts' switches and frequencies each take one of
    // two values.
    test::setParameter (processor, ParamIDs::GAIN_GLOBAL, pick ({ -30.0f, 30.0f }));
    test::setParameter (processor, ParamIDs::FREQ_GLOBAL, pick ({ 20.0f, 20000.0f }));
    test::setParameter (processor, ParamIDs::Q_GLOBAL, pick ({ 0.03f, 20.0f }));
    test::setParameter (processor, ParamIDs::TONE, pick ({ 0.0f, 1.0f }));
    test::setParameter (processor, ParamIDs::LOWCUT_ENABLED, pick ({ 0.0f, 1.0f }));
    test::setParameter (processor, ParamIDs::HIGHCUT_ENABLED, pick ({ 0.0f, 1.0f }));
    test::setParameter (processor, ParamIDs::LOWCUT_FREQ, pick ({ 20.0f, 8000.0f }));
    test::setParameter (processor, ParamIDs::HIGHCUT_FREQ, pick ({ 120.0f, 20000.0f }));
}

// Every 97th sample, starting at 0, is replaced by one of eight special values, and the rest is
// uniform noise in [-1, 1); a 512-sample channel gets specials at 0, 97, 194, 291, 388 and 485,
// which makes six.
void fillWithTrouble (juce::AudioBuffer<float>& buffer, std::mt19937& random)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float specials[] { std::numeric_limits<float>::quiet_NaN(), inf, -inf, std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), 1.0f, -1.0f };
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<size_t> special (0, std::size (specials) - 1);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (channel, n, n % 97 == 0 ? specials[special (random)] : noise (random));
}
} // namespace

// Only a matching pair, mono to mono or stereo to stereo, is accepted, while mismatched, disabled
// and 5.1 layouts are refused; each layout holds a single bus in each direction.
TEST (Processor, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    VARNOXAudioProcessor processor;
    const std::tuple<Set, Set, bool> cases[] {
        { Set::mono(), Set::mono(), true },          { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },       { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& [input, output, supported] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        // The streamed descriptions name the failing input and output pair.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), supported) << input.getDescription() << " -> " << output.getDescription();
    }
}

// At defaults a 1 kHz sine at 44.1 kHz must come out 1.4125 times louder, which is
// 20·log10(1.4125) ≈ 3.0 dB, within 0.001 dB; name, tail length and the MIDI flags are checked on
// the same processor.
TEST (Processor, AddsThreeDecibelsAtItsDefaults)
{
    VARNOXAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto gain = test::measuredGainDb ([&processor] (auto& buffer) { process (processor, buffer); }, 1000.0, 44100.0, 2);

    EXPECT_NEAR (gain, 20.0 * std::log10 (1.4125), 0.001);
    EXPECT_EQ (processor.getName(), "VARNOX");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi() || processor.producesMidi() || processor.isMidiEffect());
}

// signalPresent is set by a full-scale sine, stays set through a zero-length block, and is clear
// after twenty silent blocks of 256 samples at 48 kHz, about 107 ms of silence.
TEST (Processor, ReportsWhetherItsOutputCarriesSignal)
{
    VARNOXAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    const auto input = test::sine (1000.0, 48000.0, 256, 1.0);
    buffer.copyFrom (0, 0, input.data(), 256);
    buffer.copyFrom (1, 0, input.data(), 256);
    process (processor, buffer);
    EXPECT_TRUE (processor.signalPresent.load());

    // A block holding no samples must leave the flag as the previous block set it and not count as
    // silence.
    juce::AudioBuffer<float> empty (2, 0);
    process (processor, empty);
    EXPECT_TRUE (processor.signalPresent.load());

    buffer.clear();
    for (int i = 0; i < 20; ++i)
        process (processor, buffer);
    EXPECT_FALSE (processor.signalPresent.load());
}

// Ten sample rates from 8 to 192 kHz, each with a fresh processor, run 40 blocks of 512 samples.
// Settings jump to extremes every fourth block (0, 4, ..., 36) and every fifth block is mono, so
// both layouts meet setting changes while the input carries NaN and infinities.
TEST (Processor, OutputIsFiniteAtEverySampleRateWithAnySettingsAndInput)
{
    // The fixed seed makes any failure repeat exactly.
    std::mt19937 random (42);

    for (auto sampleRate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        VARNOXAudioProcessor processor;
        processor.prepareToPlay (sampleRate, 512);

        for (int block = 0; block < 40; ++block)
        {
            if (block % 4 == 0)
                setExtremes (processor, random);

            juce::AudioBuffer<float> buffer (block % 5 == 0 ? 1 : 2, 512);
            fillWithTrouble (buffer, random);
            process (processor, buffer);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int n = 0; n < buffer.getNumSamples(); ++n)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (channel, n)))
                        << sampleRate << " Hz, block " << block << ", channel " << channel << ", sample " << n;
        }
    }
}

// A bypass turned back on while its fade out is still going must never weigh the dry input by
// more than 1, which would overflow the loudest input a float holds.
TEST (Processor, ABypassTurnedBackMidFadeKeepsTheLoudestInputFinite)
{
    // Each case processes only a short run between two bypassed blocks: 16 samples at 192 kHz is
    // about 83 µs, and 100 at 44.1 kHz about 2.3 ms.
    const struct
    {
        double sampleRate;
        int samplesNotBypassed;
    } cases[] { { 192000.0, 16 }, { 48000.0, 16 }, { 44100.0, 100 }, { 96000.0, 7 } };

    for (const auto& [sampleRate, samplesNotBypassed] : cases)
    {
        VARNOXAudioProcessor processor;
        processor.prepareToPlay (sampleRate, 4096);
        juce::MidiBuffer midi;

        // Both channels hold the most negative finite float throughout, and the processed buffer
        // is returned so the last call's output can be checked.
        const auto playLoudest = [&] (int numSamples, bool bypassed)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);

            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), -std::numeric_limits<float>::max(), numSamples);

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            return buffer;
        };

        // The order matters: bypassed, then the brief processed run, then bypassed again. Only the
        // third block's output is checked, and 4096 matches the prepared block size.
        playLoudest (4096, true);
        playLoudest (samplesNotBypassed, false);
        const auto output = playLoudest (4096, true);

        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < output.getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (output.getSample (channel, n)))
                    << sampleRate << " Hz, " << samplesNotBypassed << " samples not bypassed, channel " << channel << ", sample " << n;
    }
}

// The processor is prepared for 64-sample blocks but given 20000 at once. The right channel's last
// sample must still equal the input times 1.4125 (+3 dB) within 1e-3, so the whole block gets the
// default gain, not just its first 64 samples.
TEST (Processor, HandlesBlocksLargerThanPrepared)
{
    VARNOXAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 20000);
    const auto input = test::sine (1000.0, 48000.0, 20000);
    buffer.copyFrom (0, 0, input.data(), 20000);
    buffer.copyFrom (1, 0, input.data(), 20000);
    process (processor, buffer);

    EXPECT_NEAR (buffer.getSample (1, 19999), input[19999] * 1.4125f, 1e-3f);
}

// Follows a host's sequence: create the editor through createEditorIfNeeded, check that it is the
// active one, then tell the processor before the unique_ptr destroys it. After that, no editor is
// active.
TEST (Processor, OpensAndClosesItsEditorAsAHostDoes)
{
    VARNOXAudioProcessor processor;
    ASSERT_TRUE (processor.hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (processor.getActiveEditor(), editor.get());

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
