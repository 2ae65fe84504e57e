#include "TestHelpers.h"
#include "ToneControl.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
double toneGainDb (float tone, double frequency, double sampleRate = 44100.0)
{
    ToneControl control;
    control.prepare (sampleRate);

    return test::measuredGainDb ([&control, tone] (auto& buffer)
    {
        control.setTone (tone);
        control.process (buffer);
    }, frequency, sampleRate);
}

double lowShelfDbAt (const ToneControl& control, double frequency)
{
    return juce::Decibels::gainToDecibels (control.lowShelfLeft.coefficients->getMagnitudeForFrequency (frequency, control.sampleRate));
}

juce::AudioBuffer<float> noiseBlock (int channels, int samples)
{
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
    for (auto tone : { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        for (auto f : { 50.0, 1000.0, 15000.0 })
            EXPECT_NEAR (toneGainDb (tone, f), 0.0, 1e-4) << "tone " << tone << " at " << f;
}

TEST (ToneControl, AChangeIsAppliedInFullInTheFirstBlock)
{
    const std::pair<float, double> cases[] { { 0.51f, -0.2 }, { 1.0f, -10.0 }, { 0.0f, 10.0 } };

    for (const auto& [tone, lowShelfDb] : cases)
    {
        ToneControl control;
        control.prepare (44100.0);
        auto buffer = noiseBlock (2, 512);
        control.setTone (0.5f);
        control.process (buffer);

        control.setTone (tone);
        control.process (buffer);

        EXPECT_NEAR (lowShelfDbAt (control, 20.0), lowShelfDb, 0.05) << "tone " << tone;
    }
}

TEST (ToneControl, APreparationAtANewRateRedesignsTheShelves)
{
    ToneControl control;
    control.prepare (44100.0);
    auto buffer = noiseBlock (2, 512);
    control.setTone (1.0f);
    control.process (buffer);

    control.prepare (96000.0);
    const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (96000.0, 4500.0f, 0.707f,
                                                                                    juce::Decibels::decibelsToGain (10.0f));
    const auto* actual = control.highShelfLeft.coefficients->getRawCoefficients();

    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (actual[i], expected[i < 3 ? i : i + 1] / expected[3], 1e-6f) << i;
}

TEST (ToneControl, FiltersOnlyTheFirstTwoChannels)
{
    ToneControl control;
    control.prepare (44100.0);
    control.setTone (1.0f);

    auto mono = noiseBlock (1, 256);
    const auto monoInput = mono;
    control.process (mono);
    EXPECT_NE (mono.getSample (0, 100), monoInput.getSample (0, 100));
    // Untouched right-channel filters still hold silence.
    EXPECT_EQ (control.lowShelfRight.processSample (0.0f), 0.0f);
    EXPECT_EQ (control.highShelfRight.processSample (0.0f), 0.0f);

    auto three = noiseBlock (3, 256);
    const auto threeInput = three;
    control.process (three);

    for (int n = 0; n < 256; ++n)
        ASSERT_EQ (three.getSample (2, n), threeInput.getSample (2, n));
}

// Neutral, moved and back: every block must be exactly what running each sample through both
// shelves, with the coefficients of that block, gives.
TEST (ToneControl, EveryBlockMatchesBothShelvesRunSampleBySample)
{
    ToneControl control;
    control.prepare (44100.0);
    std::array<ToneControl::Filter, 4> reference; // low and high shelf, left then right

    for (auto& filter : reference)
        filter.reset();

    std::vector<float> tones (3, 0.5f);
    tones.insert (tones.end(), 8, 1.0f);
    tones.insert (tones.end(), 12, 0.5f);

    for (size_t block = 0; block < tones.size(); ++block)
    {
        auto buffer = noiseBlock (2, 512);
        auto expected = buffer;
        control.setTone (tones[block]);
        control.process (buffer);

        for (size_t i = 0; i < reference.size(); ++i)
        {
            const auto& shelf = i % 2 == 0 ? *control.lowShelfLeft.coefficients : *control.highShelfLeft.coefficients;
            reference[i].coefficients = new juce::dsp::IIR::Coefficients<float> (shelf);
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            auto& low = reference[(size_t) channel * 2];
            auto& high = reference[(size_t) channel * 2 + 1];

            for (int n = 0; n < 512; ++n)
            {
                const auto y = high.processSample (low.processSample (expected.getSample (channel, n)));
                ASSERT_EQ (buffer.getSample (channel, n), y) << "block " << block << ", channel " << channel << ", sample " << n;
            }
        }
    }
}
