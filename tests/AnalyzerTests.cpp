#include "SpectrumAnalyzer.h"

#include <gtest/gtest.h>

namespace
{
constexpr float windowSum = 2047.5f; // the symmetric 4096-point Hann window

std::vector<float> readSpectrum (SpectrumAnalyzer& analyzer)
{
    std::vector<float> out;
    analyzer.getSpectrum (out);
    return out;
}

void pushConstant (SpectrumAnalyzer& analyzer, int count, float value = 1.0f)
{
    const std::vector<float> samples ((size_t) count, value);
    analyzer.pushSamples (samples.data(), count);
}

double db (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}
} // namespace

TEST (SpectrumAnalyzer, StartsAndResetsToTheEmphasisedFloor)
{
    SpectrumAnalyzer analyzer;
    EXPECT_EQ (readSpectrum (analyzer), std::vector<float> (2048, -94.0f));

    pushConstant (analyzer, 4096);
    ASSERT_NE (readSpectrum (analyzer)[0], -94.0f);

    analyzer.reset();
    EXPECT_EQ (readSpectrum (analyzer), std::vector<float> (2048, -94.0f));
    EXPECT_EQ (analyzer.fifo.getNumReady(), 0);
}

TEST (SpectrumAnalyzer, ComputesAFrameOnceEvery4096Samples)
{
    SpectrumAnalyzer analyzer;
    pushConstant (analyzer, 4095);
    EXPECT_EQ (analyzer.spectrum[0], 0.0f);

    pushConstant (analyzer, 1);
    EXPECT_NEAR (analyzer.spectrum[0], 0.85f * windowSum, 0.01f);
    EXPECT_NEAR (analyzer.spectrum[1], 0.85f * windowSum / 2, 1.0f);
    EXPECT_LT (analyzer.spectrum[5], 0.1f);
    EXPECT_EQ (analyzer.fifo.getNumReady(), 0);
}

TEST (SpectrumAnalyzer, KeepsWhatFitsAndComputesOneFramePerCall)
{
    SpectrumAnalyzer analyzer;
    pushConstant (analyzer, 10000);
    EXPECT_NEAR (analyzer.spectrum[0], 0.85f * windowSum, 0.01f);
    EXPECT_EQ (analyzer.fifo.getNumReady(), 8191 - 4096);

    pushConstant (analyzer, 1);
    EXPECT_NEAR (analyzer.spectrum[0], (0.85f + 0.15f * 0.85f) * windowSum, 0.01f);
    EXPECT_EQ (analyzer.fifo.getNumReady(), 0);
}

TEST (SpectrumAnalyzer, ReportsDecibelsWithPeaksEmphasised)
{
    SpectrumAnalyzer analyzer;
    pushConstant (analyzer, 4096);
    const auto out = readSpectrum (analyzer);

    EXPECT_NEAR (out[0], db (0.85 * windowSum) + 6.0, 0.001);  // the loudest bin of its neighbourhood
    EXPECT_NEAR (out[1], db (analyzer.spectrum[1]), 0.001);      // 6 dB below it: left alone
    EXPECT_NEAR (out[3], db (analyzer.spectrum[3]), 0.001);      // far below bin 0: left alone
    EXPECT_NEAR (out[100], -94.0, 0.001);                       // silent among silence
    EXPECT_NEAR (out[2047], -94.0, 0.001);
}

TEST (SpectrumAnalyzer, IdlesWithoutAReaderAndWakesAtTheNextRead)
{
    SpectrumAnalyzer analyzer;

    for (int frame = 0; frame < SpectrumAnalyzer::framesWithoutReader; ++frame)
        pushConstant (analyzer, 4096);

    const auto lastComputed = analyzer.spectrum[0];
    pushConstant (analyzer, 4096);
    EXPECT_EQ (analyzer.spectrum[0], lastComputed);
    EXPECT_EQ (analyzer.fifo.getNumReady(), 0);
    EXPECT_FALSE (analyzer.wantsSamples());

    readSpectrum (analyzer);
    EXPECT_TRUE (analyzer.wantsSamples());
    pushConstant (analyzer, 4096, 0.0f);
    EXPECT_NEAR (analyzer.spectrum[0], 0.15f * lastComputed, 0.01f);
}
