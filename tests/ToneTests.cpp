/*
 * Tests ToneControl, which turns a tone setting into two shelves. TonePath hands those shelves to
 * an EQProcessor's output stage the same way the processor does. The tests measure the gain at 30
 * Hz and 18 kHz for several tones and check that a neutral or non-finite tone is flat. They also
 * check that a change takes full effect in its first block, that preparing at a new rate redesigns
 * the shelves, and that only two channels are filtered. Every measurement builds a fresh TonePath,
 * so no filter memory carries between cases.
 */
#include "EQProcessor.h"
#include "TestHelpers.h"
#include "ToneControl.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

namespace
{
// The tone's shelves as the processor runs them: behind flat bands, in the engine's output stage.
struct TonePath
{
    // The EQ is prepared for blocks of at most 512 samples and reset so its filter memory starts
    // at silence.
    explicit TonePath (double sampleRate)
    {
        control.prepare (sampleRate);
        eq.prepare (sampleRate, 512);
        eq.reset();
    }

    void process (float tone, juce::AudioBuffer<float>& buffer)
    {
        // The tone is set and the filters are updated for this block before the EQ takes the
        // shelves, so the block is filtered with the new design.
        control.setTone (tone);
        control.updateFilters (buffer.getNumSamples());
        eq.setOutputStage ({ 1.0, control.shelves() });
        eq.process (buffer);
    }

    ToneControl control;
    EQProcessor eq;
};

double toneGainDb (float tone, double frequency, double sampleRate = 44100.0)
{
    TonePath path (sampleRate);
    return test::measuredGainDb ([&path, tone] (auto& buffer) { path.process (tone, buffer); }, frequency, sampleRate);
}

double magnitudeDb (const FilterDesign::BandCoefficients& c, double frequency, double sampleRate)
{
    // BandCoefficients have a0 fixed at 1, so the denominator starts with 1.0. Here z stands for
    // z^-1.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    return juce::Decibels::gainToDecibels (std::abs ((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z)));
}

juce::AudioBuffer<float> noiseBlock (int channels, int samples)
{
    // The fixed seed gives the same noise, in the range -0.5 to 0.5, on every call.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int channel = 0; channel < channels; ++channel)
        for (int n = 0; n < samples; ++n)
            buffer.setSample (channel, n, random.nextFloat() - 0.5f);

    return buffer;
}
} // namespace

TEST (ToneControl, TiltsLowsAndHighsInOppositeDirections)
{
    struct Case { float tone; double lowDb, highDb; };
    // Tones outside 0 to 1 (1.7 and -0.2) must measure like 1 and 0. The tilt is not symmetric:
    // tone 0 cuts the highs by 12 dB but boosts the lows by only 10 dB.
    const Case cases[] { { 1.0f, -10.0, 10.0 }, { 0.0f, 10.0, -12.0 }, { 0.75f, -5.0, 5.0 }, { 0.25f, 5.0, -6.0 },
                         { 1.7f, -10.0, 10.0 }, { -0.2f, 10.0, -12.0 } };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (toneGainDb (c.tone, 30.0), c.lowDb, 0.3) << "tone " << c.tone;
        EXPECT_NEAR (toneGainDb (c.tone, 18000.0), c.highDb, 0.6) << "tone " << c.tone;
    }
}

TEST (ToneControl, NeutralAndNonFiniteTonesAreFlat)
{
    // NaN and infinity must be as flat as 0.5, within 1e-4 dB, unlike the finite out-of-range 1.7.
    for (auto tone : { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        for (auto f : { 50.0, 1000.0, 15000.0 })
            EXPECT_NEAR (toneGainDb (tone, f), 0.0, 1e-4) << "tone " << tone << " at " << f;
}

TEST (ToneControl, AChangeIsAppliedInFullInTheFirstBlock)
{
    // For example, 0.51 must already give -0.2 dB on the low shelf at 20 Hz in the block right
    // after a block at 0.5, so the change is not ramped in over later blocks.
    const std::pair<float, double> cases[] { { 0.51f, -0.2 }, { 1.0f, -10.0 }, { 0.0f, 10.0 } };

    for (const auto& [tone, lowShelfDb] : cases)
    {
        TonePath path (44100.0);
        auto buffer = noiseBlock (2, 512);
        path.process (0.5f, buffer);
        path.process (tone, buffer);

        EXPECT_NEAR (magnitudeDb (path.control.shelves()[0], 20.0, 44100.0), lowShelfDb, 0.05) << "tone " << tone;
    }
}

// The shelves are JUCE's design in double precision, redesigned for a new rate.
TEST (ToneControl, APreparationAtANewRateRedesignsTheShelves)
{
    TonePath path (44100.0);
    auto buffer = noiseBlock (2, 512);
    path.process (1.0f, buffer);

    // prepare alone redesigns for the new rate and keeps the tone of 1. The expected shelf is
    // divided through by a0 (index 3) to match the normalised form.
    path.control.prepare (96000.0);
    const auto expected = juce::dsp::IIR::ArrayCoefficients<double>::makeHighShelf (96000.0, 4500.0, 0.707, juce::Decibels::decibelsToGain (10.0));
    const auto& actual = path.control.shelves()[1];
    const double designed[] { actual.b0, actual.b1, actual.b2, 1.0, actual.a1, actual.a2 };

    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (designed[i], expected[i] / expected[3], 1e-12) << i;
}

TEST (ToneControl, FiltersOnlyTheFirstTwoChannels)
{
    TonePath path (44100.0);

    auto mono = noiseBlock (1, 256);
    const auto monoInput = mono;
    path.process (1.0f, mono);
    // Channel 0 of a mono block is filtered, but the right channel's shelf memory stays zero.
    EXPECT_NE (mono.getSample (0, 100), monoInput.getSample (0, 100));
    // The right channel's shelves still hold silence.
    EXPECT_EQ (path.eq.filterMemory()[1].shelves[0].y1, 0.0);
    EXPECT_EQ (path.eq.filterMemory()[1].shelves[1].y1, 0.0);

    auto three = noiseBlock (3, 256);
    const auto threeInput = three;
    path.process (1.0f, three);

    // Channel 2 must come out sample for sample equal to its input.
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ (three.getSample (2, n), threeInput.getSample (2, n));
}
