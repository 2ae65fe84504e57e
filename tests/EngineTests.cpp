/*
 * Checks EQProcessor against reference biquads from the test helpers. Single peaks and shelves are
 * measured through process and compared with cookbook magnitudes, and overlapping bands are
 * compared with a weighted parallel sum. The remaining tests cover the sub-0.1 dB bypass, settings
 * ramping, non-finite input, per-channel filter memory, empty buffers and the split between
 * prepare and reset. Each test starts from the fixture's flat, prepared processor and edits the
 * shared settings copy, so setBand calls pile up within a test.
 */
#include "EQProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

// All bands flat, both cuts off, prepared at 48 kHz.
struct EngineTest : ::testing::Test
{
    EngineTest()
    {
        eq.prepare (fs, 512);
        eq.reset();
    }

    // Measures steady-state gain at one frequency. snapToSettings skips the ramp so the designed
    // filters already match the settings, and reset clears filter memory so the measurement starts
    // from silence rather than from earlier tones.
    double gainDbAt (double frequency)
    {
        eq.snapToSettings();
        eq.reset();
        return test::measuredGainDb ([this] (auto& buffer) { eq.process (buffer); }, frequency, fs);
    }

    // Band numbers are 1-based, so band 3 writes index 2. The whole settings copy is sent each
    // time, so earlier edits to other bands stay in effect.
    void setBand (int band, float gainDb, float frequency, float q = 0.707f, bool shelf = false)
    {
        const auto i = (size_t) band - 1;
        settings.bandGainDb[i] = gainDb;
        settings.bandFreq[i] = frequency;
        settings.bandQ[i] = q;
        settings.bandShelf[i] = shelf;
        eq.setSettings (settings);
    }

    EQProcessor eq;
    EQSettings settings;
};

// The parallel combination 1 + w1 (H1 - 1) + w2 (H2 - 1), in dB.
double weightedDb (const test::Biquad& first, double firstWeight, const test::Biquad& second, double secondWeight, double f)
{
    // With both weights at 1.0 this is the plain parallel sum; a weight below 1 scales back that
    // band's deviation from unity before the sum is turned into dB.
    const auto sum = 1.0 + firstWeight * (first.response (f, fs) - 1.0) + secondWeight * (second.response (f, fs) - 1.0);
    return 20.0 * std::log10 (std::abs (sum));
}

// Whether any of a channel's filters remembers anything of what went through it.
bool holdsAnything (const EQKernels::ChannelMemory& memory)
{
    std::vector<double> values;

    const auto add = [&values] (const EQKernels::BiquadMemory& m) { values.insert (values.end(), { m.x1, m.x2, m.y1, m.y2 }); };
    std::for_each (memory.bands.begin(), memory.bands.end(), add);
    std::for_each (memory.lowCut.begin(), memory.lowCut.end(), add);
    std::for_each (memory.highCut.begin(), memory.highCut.end(), add);

    // Any nonzero input or output history in any band, low-cut or high-cut stage counts; an
    // all-zero channel means its filters never ran or were cleared.
    return std::any_of (values.begin(), values.end(), [] (double v) { return v != 0.0; });
}
} // namespace

TEST_F (EngineTest, SinglePeakMatchesTheCookbookPeakingFilter)
{
    setBand (3, 6.0f, 1000.0f);
    const auto reference = test::cookbookPeak (1000.0, 6.0, 0.707, fs);

    for (auto f : { 100.0, 500.0, 1000.0, 2000.0, 8000.0 })
        EXPECT_NEAR (gainDbAt (f), reference.magnitudeDb (f, fs), 0.01) << f << " Hz";
}

TEST_F (EngineTest, ShelvesMapTheirQOntoTheShelfQualityRange)
{
    struct Case { bool low; float q; double shelfQuality; };
    // Expected shelf quality maps Q linearly from 0.1..10 onto 0.2..2.5 and clamps outside that
    // range. Q 0.707 gives 0.607 * 2.3 / 9.9 + 0.2 ≈ 0.341 and Q 4 gives about 1.106, while Q 20
    // and Q 0.03 land on the 2.5 and 0.2 limits.
    const Case cases[] { { true, 0.1f, 0.2 }, { true, 0.707f, (0.707 - 0.1) * 2.3 / 9.9 + 0.2 }, { true, 20.0f, 2.5 },
                         { false, 0.03f, 0.2 }, { false, 4.0f, (4.0 - 0.1) * 2.3 / 9.9 + 0.2 } };

    for (const auto& c : cases)
    {
        // Both shelves are flattened each round so the previous case's shelf does not leak into
        // this case's measurement.
        setBand (1, 0.0f, 60.0f);
        setBand (6, 0.0f, 6090.0f);
        const auto band = c.low ? 1 : 6;
        const auto corner = c.low ? 300.0f : 3000.0f;
        setBand (band, -9.0f, corner, c.q, true);
        const auto reference = test::cookbookShelf (c.low, corner, -9.0, c.shelfQuality, fs);

        for (auto f : { 50.0, 300.0, 1000.0, 3000.0, 15000.0 })
            EXPECT_NEAR (gainDbAt (f), reference.magnitudeDb (f, fs), 0.01) << (c.low ? "low" : "high") << " Q " << c.q << " at " << f;
    }
}

TEST_F (EngineTest, NeighbouringBandsShareTheirBoost)
{
    setBand (2, 6.0f, 1000.0f);
    setBand (3, 6.0f, 1414.0f);
    // The bands are half an octave apart: log2(1.414) ≈ 0.4997, so each weight is about 0.85. 1189
    // Hz is near the geometric mean of 1000 and 1414 Hz, where the two boosts overlap most.
    const auto weight = 0.7 + 0.3 * std::log2 (1.414);
    const auto between = 1189.0;
    const auto measured = gainDbAt (between);

    EXPECT_NEAR (measured, weightedDb (test::cookbookPeak (1000, 6, 0.707, fs), weight,
                                       test::cookbookPeak (1414, 6, 0.707, fs), weight, between), 0.01);
    // The unweighted sum must come out more than half a decibel higher, so the weighting has to
    // actually pull the combined boost down.
    EXPECT_LT (measured, weightedDb (test::cookbookPeak (1000, 6, 0.707, fs), 1.0,
                                     test::cookbookPeak (1414, 6, 0.707, fs), 1.0, between) - 0.5);
}

TEST_F (EngineTest, BandWeightsFollowGainAndDistance)
{
    struct Case { float gainA, freqA, gainB, freqB; double weightA, weightB; };
    const auto halfOctave = 0.7 + 0.3 * (double) std::log2 (1414.0f / 1000.0f);
    // Opposite gains at the same frequency still get 0.7, the zero-distance weight. An octave's
    // distance, or a 0.3 dB gain on either band, leaves both weights at 1.0.
    const Case cases[] {
        { 6.0f, 1000.0f, 6.0f, 1414.0f, halfOctave, halfOctave },
        { 6.0f, 1000.0f, -6.0f, 1000.0f, 0.7, 0.7 },
        { 6.0f, 1000.0f, 6.0f, 2000.0f, 1.0, 1.0 },  // exactly an octave apart
        { 6.0f, 1000.0f, 0.3f, 1000.0f, 1.0, 1.0 },  // below the weighting threshold on one side
        { 0.3f, 1000.0f, 0.3f, 1100.0f, 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        setBand (2, c.gainA, c.freqA);
        setBand (4, c.gainB, c.freqB);
        // A short silent block is enough, because the weights are read from the filters designed
        // during process, not from the output.
        juce::AudioBuffer<float> buffer (1, 64);
        buffer.clear();
        eq.snapToSettings();
        eq.process (buffer);

        // Bands 2 and 4 sit at indices 1 and 3.
        const auto& weights = eq.designedFilters().bandWeights;
        EXPECT_NEAR (weights[1], c.weightA, 1e-6) << c.gainA << " dB, " << c.gainB << " dB";
        EXPECT_NEAR (weights[3], c.weightB, 1e-6) << c.gainA << " dB, " << c.gainB << " dB";
    }
}

TEST_F (EngineTest, BandsBelowATenthOfADecibelPassSamplesUnchanged)
{
    // Gains of ±0.09 dB are under the 0.1 dB threshold, even with Q 20. The output must therefore
    // equal the input bit for bit, which is checked with exact equality.
    setBand (1, 0.09f, 100.0f);
    setBand (4, -0.09f, 1000.0f, 20.0f);
    // A fixed seed keeps the noise input the same on every run.
    std::mt19937 random (1);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 1000);

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (channel, n, sample (random));

    juce::AudioBuffer<float> original (buffer);
    eq.process (buffer);

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            ASSERT_EQ (buffer.getSample (channel, n), original.getSample (channel, n));
}

TEST_F (EngineTest, SettingsRampOver881SamplesAt44100InBlockSteps)
{
    settings.bandFreq[0] = 100.0f;
    eq.setSettings (settings);
    // The ramp length follows the rate given to prepare: at 44100 it is 881 samples, about 20 ms.
    eq.prepare (44100.0, 512);
    settings.bandFreq[0] = 1000.0f;
    eq.setSettings (settings);
    juce::AudioBuffer<float> buffer (1, 440);
    buffer.clear();

    // Two 440-sample blocks cover 880 samples, one short of the ramp. The value must have moved
    // off 100 Hz but not yet reached 1000 Hz.
    eq.process (buffer);
    const auto afterFirstBlock = eq.smoothedSettings().bandFreq[0];
    eq.process (buffer);
    EXPECT_GT (afterFirstBlock, 100.0f);
    EXPECT_LT (eq.smoothedSettings().bandFreq[0], 1000.0f); // 880 samples

    // One more sample completes the 881, and the value must now equal the target exactly rather
    // than only approach it.
    buffer.setSize (1, 1);
    eq.process (buffer);
    EXPECT_EQ (eq.smoothedSettings().bandFreq[0], 1000.0f); // 881 samples
}

TEST_F (EngineTest, NonFiniteInputIsSilencedAndTheChannelRecovers)
{
    setBand (2, 12.0f, 200.0f, 4.0f);
    settings.lowCutEnabled = true;
    settings.highCutEnabled = true;
    // Three-stage cuts on both sides put the most filter state in the path a bad sample could
    // poison.
    settings.lowCutQ = EQProcessor::slopeCodeForStages (3);
    settings.highCutQ = EQProcessor::slopeCodeForStages (3);
    eq.setSettings (settings);
    eq.snapToSettings();

    juce::AudioBuffer<float> buffer (2, 256);
    const auto input = test::sine (200.0, fs, 256);

    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity() })
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input.data(), 256);

        // The bad sample lands at a different position in each channel, and the whole block must
        // stay finite. The same processor handles NaN, then +inf, then -inf, so each round also
        // checks that the channels recovered from the round before.
        buffer.setSample (0, 10, bad);
        buffer.setSample (1, 20, bad);
        eq.process (buffer);

        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < 256; ++n)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, n))) << channel << ", " << n;
    }
}

TEST_F (EngineTest, AMonoBufferLeavesTheSecondChannelsMemoryAlone)
{
    setBand (3, 6.0f, 1000.0f);
    juce::AudioBuffer<float> buffer (1, 128);
    const auto input = test::sine (1000.0, fs, 128);
    buffer.copyFrom (0, 0, input.data(), 128);
    eq.process (buffer);

    // Band 3's output history (index 2) must be set in channel 0, while every filter in channel 1
    // stays untouched.
    EXPECT_NE (eq.filterMemory()[0].bands[2].y1, 0.0);
    EXPECT_FALSE (holdsAnything (eq.filterMemory()[1]));
}

TEST_F (EngineTest, AnEmptyBufferChangesNothing)
{
    settings.bandFreq[0] = 500.0f;
    eq.setSettings (settings);
    juce::AudioBuffer<float> empty (2, 0);
    eq.process (empty);

    // With zero samples no ramping step happens, so the smoothed frequency keeps its starting 75
    // Hz instead of heading toward 500.
    EXPECT_EQ (eq.smoothedSettings().bandFreq[0], 75.0f);
    EXPECT_EQ (eq.designedFilters().bands[0].b0, 0.0); // as reset() left it: nothing was designed
}

TEST_F (EngineTest, PrepareKeepsTheMemoryAndResetClearsIt)
{
    setBand (3, 6.0f, 1000.0f);
    juce::AudioBuffer<float> buffer (1, 128);
    const auto input = test::sine (1000.0, fs, 128);
    buffer.copyFrom (0, 0, input.data(), 128);
    settings.lowCutEnabled = false;
    eq.setSettings (settings);
    eq.process (buffer);
    const auto memory = eq.filterMemory()[0].bands[2].y1;
    ASSERT_NE (memory, 0.0);

    // A repeated prepare at the same rate must keep the filter history. Reset clears every
    // filter's memory and returns both cuts to a single designed stage.
    eq.prepare (fs, 512);
    EXPECT_EQ (eq.filterMemory()[0].bands[2].y1, memory);

    eq.reset();
    EXPECT_FALSE (holdsAnything (eq.filterMemory()[0]));
    EXPECT_EQ (eq.designedFilters().lowCut.stages, 1);
    EXPECT_EQ (eq.designedFilters().highCut.stages, 1);
}
