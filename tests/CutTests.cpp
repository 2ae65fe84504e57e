/*
 * Tests the EQ's low and high cut filters and the code that picks how many filter sections a cut
 * uses. cookbookCut builds one reference second-order section, and cutGainDb measures a fresh
 * EQProcessor with a single cut enabled at a given frequency. A cascade of N sections is expected
 * to give N times one section's gain in dB. A cut whose frequency is NaN is switched off for the
 * block and leaves the signal as it was.
 */
#include "EQProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double fs = 48000.0;

test::Biquad cookbookCut (bool lowCut, double f0)
{
    const auto w0 = 2.0 * test::pi * f0 / fs;
    const auto c = std::cos (w0);
    // Dividing by 1.414 stands for 2Q with Q near 0.707, which makes a Butterworth section.
    const auto alpha = std::sin (w0) / 1.414;
    // A low cut (high-pass) uses 1 + cos and a negated middle numerator coefficient; a high cut
    // (low-pass) uses 1 − cos.
    const auto edge = lowCut ? 1.0 + c : 1.0 - c;
    return { edge / 2, lowCut ? -edge : edge, edge / 2, 1 + alpha, -2 * c, 1 - alpha };
}

double cutGainDb (bool lowCut, float corner, int stages, double frequency)
{
    EQProcessor eq;
    eq.prepare (fs, 512);
    eq.reset();
    EQSettings settings;
    (lowCut ? settings.lowCutEnabled : settings.highCutEnabled) = true;
    (lowCut ? settings.lowCutFreq : settings.highCutFreq) = corner;
    (lowCut ? settings.lowCutQ : settings.highCutQ) = EQProcessor::slopeCodeForStages (stages);
    eq.setSettings (settings);
    eq.snapToSettings();
    return test::measuredGainDb ([&eq] (auto& buffer) { eq.process (buffer); }, frequency, fs);
}
} // namespace

TEST (SlopeCode, DecodesToTheNearestSectionCount)
{
    // These pairs sit around the boundaries: 1.08 still decodes to 1 section while 1.09 gives 2.
    // Negative and NaN codes fall to 1 section, and infinity clamps to 6.
    const std::pair<float, int> cases[] {
        { 0.0f, 1 }, { 0.1f, 1 }, { 0.5f, 1 }, { 0.707f, 1 }, { 1.08f, 1 }, { 1.09f, 2 }, { 2.0f, 2 },
        { 2.08f, 2 }, { 3.07f, 3 }, { 4.06f, 3 }, { 6.04f, 4 }, { 8.02f, 5 }, { 9.01f, 6 }, { 10.0f, 6 }, { 20.0f, 6 },
        { -5.0f, 1 }, { std::numeric_limits<float>::quiet_NaN(), 1 }, { std::numeric_limits<float>::infinity(), 6 },
    };

    for (const auto& [code, stages] : cases)
        EXPECT_EQ (EQProcessor::stagesForSlopeCode (code), stages) << "code " << code;
}

TEST (SlopeCode, EachSectionCountRoundTripsThroughItsCode)
{
    const float codes[] { 0.1f, 2.08f, 4.06f, 6.04f, 8.02f, 10.0f };

    for (int stages = 1; stages <= 6; ++stages)
    {
        EXPECT_NEAR (EQProcessor::slopeCodeForStages (stages), codes[stages - 1], 1e-5f);
        EXPECT_EQ (EQProcessor::stagesForSlopeCode (EQProcessor::slopeCodeForStages (stages)), stages);
    }
}

TEST (CutFilters, SectionsAddUpAtTheCornerAndBelowIt)
{
    struct Case { bool lowCut; float corner; double probe; };
    // Each cut is probed at its corner and one octave into its stopband, at 50 Hz for the 100 Hz
    // low cut and at 10 kHz for the 5 kHz high cut.
    const Case cases[] { { true, 100.0f, 100.0 }, { true, 100.0f, 50.0 }, { false, 5000.0f, 5000.0 }, { false, 5000.0f, 10000.0 } };

    for (const auto& c : cases)
    {
        const auto oneSection = cookbookCut (c.lowCut, c.corner).magnitudeDb (c.probe, fs);

        // Identical sections in series multiply, so their dB adds: 6 sections at the corner give
        // about 6 × −3.01 = −18.06 dB, within 0.02 dB.
        for (int stages : { 1, 4, 6 })
            EXPECT_NEAR (cutGainDb (c.lowCut, c.corner, stages, c.probe), stages * oneSection, 0.02)
                << (c.lowCut ? "low" : "high") << " cut, " << stages << " sections at " << c.probe << " Hz";
    }

    // This anchors the reference itself: one section is −3.01 dB at its own corner.
    EXPECT_NEAR (cookbookCut (true, 100.0).magnitudeDb (100.0, fs), -3.01, 0.01);
}

TEST (CutFilters, AnUnusableFrequencySwitchesTheCutOffForTheBlock)
{
    EQProcessor eq;
    eq.prepare (fs, 512);
    EQSettings settings;
    settings.lowCutEnabled = true;
    settings.lowCutFreq = std::numeric_limits<float>::quiet_NaN();
    eq.setSettings (settings);
    eq.snapToSettings();

    juce::AudioBuffer<float> buffer (1, 64);
    const auto input = test::sine (100.0, fs, 64);
    buffer.copyFrom (0, 0, input.data(), 64);
    eq.process (buffer);

    // A NaN corner designs zero sections, so sample 40 comes out equal to the input.
    EXPECT_EQ (eq.designedFilters().lowCut.stages, 0);
    EXPECT_EQ (buffer.getSample (0, 40), input[40]);
}
