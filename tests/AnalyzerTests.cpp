#include "SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>

namespace
{
constexpr int fftSize = SpectrumAnalyzer::fftSize;
constexpr int numBins = SpectrumAnalyzer::numBins;
constexpr float windowSum = 2047.5f; // the symmetric 4096-point Hann window
constexpr float emphasisedFloor = -94.0f;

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

// Pink-ish noise under three tones, loud enough that no bin nears the floor.
std::vector<float> testSignal (int length)
{
    std::vector<float> signal ((size_t) length);
    juce::Random random (7);

    for (int n = 0; n < length; ++n)
        signal[(size_t) n] = 0.2f * (random.nextFloat() - 0.5f)
                             + 0.3f * (float) std::sin (0.0571 * n)
                             + 0.1f * (float) std::sin (0.9 * n)
                             + 0.05f * (float) std::sin (2.7 * n);

    return signal;
}

// The analyser's computation written plainly in double precision: consecutive 4096-sample
// frames, the symmetric Hann window, a direct DFT, 0.85/0.15 smoothing from silence, decibels
// floored at -100 and peaks within 3 dB of their neighbourhood's maximum raised up to 6 dB.
class ReferenceAnalyzer
{
public:
    ReferenceAnalyzer()
    {
        for (int n = 0; n < fftSize; ++n)
        {
            window[(size_t) n] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / (fftSize - 1));
            twiddle[(size_t) n] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * n / fftSize);
        }
    }

    void addFrame (const float* samples)
    {
        for (int k = 0; k < numBins; ++k)
        {
            std::complex<double> sum;

            for (int n = 0; n < fftSize; ++n)
                sum += samples[n] * window[(size_t) n] * twiddle[(size_t) ((k * n) & (fftSize - 1))];

            smoothed[(size_t) k] = 0.85 * std::abs (sum) + 0.15 * smoothed[(size_t) k];
        }
    }

    std::vector<double> spectrum() const
    {
        std::vector<double> decibels ((size_t) numBins), out ((size_t) numBins);

        for (size_t k = 0; k < (size_t) numBins; ++k)
            decibels[k] = smoothed[k] > 0.0001 ? std::max (-100.0, db (smoothed[k])) : -100.0;

        for (int k = 0; k < numBins; ++k)
        {
            const auto loudest = *std::max_element (decibels.begin() + std::max (0, k - 3), decibels.begin() + std::min (numBins, k + 4));
            const auto below = loudest - decibels[(size_t) k];
            out[(size_t) k] = decibels[(size_t) k] + (below < 3.0 ? 2.0 * (3.0 - below) : 0.0);
        }

        return out;
    }

private:
    std::array<double, fftSize> window {};
    std::array<std::complex<double>, fftSize> twiddle {};
    std::array<double, numBins> smoothed {};
};

double largestDifference (const std::vector<float>& actual, const std::vector<double>& expected)
{
    double largest = 0.0;

    for (size_t k = 0; k < expected.size(); ++k)
        largest = std::max (largest, std::abs ((double) actual[k] - expected[k]));

    return largest;
}
} // namespace

TEST (SpectrumAnalyzer, StartsAndResetsToTheEmphasisedFloor)
{
    SpectrumAnalyzer analyzer;
    EXPECT_FALSE (analyzer.hasNewFrame());
    EXPECT_EQ (readSpectrum (analyzer), std::vector<float> (numBins, emphasisedFloor));

    pushConstant (analyzer, fftSize);
    ASSERT_NE (readSpectrum (analyzer)[0], emphasisedFloor);

    analyzer.reset();
    EXPECT_TRUE (analyzer.hasNewFrame());
    EXPECT_EQ (readSpectrum (analyzer), std::vector<float> (numBins, emphasisedFloor));
}

// Whatever was pushed before a reset, drained by the reader or still in the ring, whole frames
// or a part of one, never reaches the frames after it.
TEST (SpectrumAnalyzer, ResetDropsEverythingPushedBeforeIt)
{
    struct Case { int pushedBefore; bool readBefore; };

    for (const auto [pushedBefore, readBefore] : { Case { 2000, false }, Case { 2000, true }, Case { fftSize + 2000, false },
                                                   Case { fftSize + 2000, true } })
    {
        SpectrumAnalyzer analyzer;
        pushConstant (analyzer, pushedBefore);

        if (readBefore)
            readSpectrum (analyzer);

        analyzer.reset();
        pushConstant (analyzer, fftSize, 0.0f);
        EXPECT_EQ (readSpectrum (analyzer), std::vector<float> (numBins, emphasisedFloor)) << pushedBefore << " " << readBefore;
    }
}

TEST (SpectrumAnalyzer, ComputesAFrameOnceEvery4096Samples)
{
    SpectrumAnalyzer analyzer;
    pushConstant (analyzer, fftSize - 1);
    EXPECT_FALSE (analyzer.hasNewFrame());
    EXPECT_EQ (analyzer.smoothedMagnitudes()[0], 0.0f);

    pushConstant (analyzer, 1);
    EXPECT_TRUE (analyzer.hasNewFrame());
    const auto& magnitudes = analyzer.smoothedMagnitudes();
    EXPECT_NEAR (magnitudes[0], 0.85f * windowSum, 0.01f);
    EXPECT_NEAR (magnitudes[1], 0.85f * windowSum / 2, 1.0f);
    EXPECT_LT (magnitudes[5], 0.1f);

    readSpectrum (analyzer);
    EXPECT_FALSE (analyzer.hasNewFrame());
}

// A block longer than the ring's free space is not cut short: every frame in it is transformed.
TEST (SpectrumAnalyzer, FramesEverySampleOfALongBlock)
{
    SpectrumAnalyzer analyzer;
    pushConstant (analyzer, 3 * fftSize + 1000);
    EXPECT_NEAR (analyzer.smoothedMagnitudes()[0], (0.85f + 0.15f * 0.85f + 0.15f * 0.15f * 0.85f) * windowSum, 0.01f);

    // The fourth frame: the block's last 1000 samples, then silence.
    pushConstant (analyzer, fftSize - 1000, 0.0f);
    double windowOverTheOnes = 0.0;

    for (int n = 0; n < 1000; ++n)
        windowOverTheOnes += 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / (fftSize - 1));

    const auto previous = (0.85 + 0.15 * 0.85 + 0.15 * 0.15 * 0.85) * windowSum;
    EXPECT_NEAR (analyzer.smoothedMagnitudes()[0], 0.85 * windowOverTheOnes + 0.15 * previous, 0.01);
}

TEST (SpectrumAnalyzer, ReportsDecibelsWithPeaksEmphasised)
{
    SpectrumAnalyzer analyzer;
    pushConstant (analyzer, fftSize);
    const auto out = readSpectrum (analyzer);
    const auto& magnitudes = analyzer.smoothedMagnitudes();

    EXPECT_NEAR (out[0], db (0.85 * windowSum) + 6.0, 0.001);  // the loudest bin of its neighbourhood
    EXPECT_NEAR (out[1], db (magnitudes[1]), 0.001);            // 6 dB below it: left alone
    EXPECT_NEAR (out[3], db (magnitudes[3]), 0.001);            // far below bin 0: left alone
    EXPECT_NEAR (out[100], emphasisedFloor, 0.001);             // silent among silence
    EXPECT_NEAR (out[2047], emphasisedFloor, 0.001);
}

// The analyser stops at the frame boundary where the unread frames reach the limit, so the
// samples of the pause join no frame, and the next read takes what waited and wakes it.
TEST (SpectrumAnalyzer, IdlesWithoutAReaderAndWakesAtTheNextRead)
{
    SpectrumAnalyzer analyzer;
    pushConstant (analyzer, SpectrumAnalyzer::framesWithoutReader * fftSize + 100);
    EXPECT_FALSE (analyzer.wantsSamples());
    pushConstant (analyzer, fftSize, 5.0f);

    const auto lastComputed = analyzer.smoothedMagnitudes()[0];
    EXPECT_NEAR (lastComputed, (1.0f - std::pow (0.15f, (float) SpectrumAnalyzer::framesWithoutReader)) * windowSum, 0.01f);
    EXPECT_TRUE (analyzer.wantsSamples());

    pushConstant (analyzer, fftSize, 0.0f);
    EXPECT_NEAR (analyzer.smoothedMagnitudes()[0], 0.15f * lastComputed, 0.01f);
}

// Blocks of every size, from one sample to more than two frames, and reader ticks from every
// block to a late one several frames apart: every frame the reader sees is the one the plain
// computation gives after the same samples, and hasNewFrame says when there is one.
TEST (SpectrumAnalyzer, MatchesThePlainComputationWhateverTheBlocksAndTicks)
{
    constexpr int numFrames = 14;
    auto signal = testSignal (numFrames * fftSize);
    // Two frames of digital silence: the spectrum decays as the smoothing says, transform or not.
    std::fill (signal.begin() + 9 * fftSize, signal.begin() + 11 * fftSize, 0.0f);
    const int blockSizes[] { 256, 1, 4095, 512, 2 * fftSize + 7, 64, 1584, 333 };
    const int samplesPerTick[] { 1584, 1584, 0, 5 * fftSize, 1584, 100, 3 * fftSize };

    SpectrumAnalyzer analyzer;
    ReferenceAnalyzer reference;
    int pushed = 0, referenceFrames = 0, ticks = 0, blocks = 0, untilTick = samplesPerTick[0];
    double largest = 0.0;

    while (pushed < (int) signal.size())
    {
        const auto count = std::min (blockSizes[(size_t) blocks++ % std::size (blockSizes)], (int) signal.size() - pushed);
        analyzer.pushSamples (signal.data() + pushed, count);
        pushed += count;
        untilTick -= count;

        if (untilTick > 0 && pushed < (int) signal.size())
            continue;

        untilTick = samplesPerTick[(size_t) ++ticks % std::size (samplesPerTick)];
        const auto framesBefore = referenceFrames;

        for (; referenceFrames < pushed / fftSize; ++referenceFrames)
            reference.addFrame (signal.data() + referenceFrames * fftSize);

        ASSERT_EQ (analyzer.hasNewFrame(), referenceFrames > framesBefore) << "tick " << ticks;
        largest = std::max (largest, largestDifference (readSpectrum (analyzer), reference.spectrum()));
    }

    EXPECT_EQ (referenceFrames, numFrames);
    EXPECT_LT (largest, 0.001) << "dB";
}

// The audio side on its own thread with a reset half-way; the reader drains all along. The
// writer waits for the analyser rather than letting it idle, so the final frame is known.
TEST (SpectrumAnalyzer, HandsOverEveryFrameAcrossThreads)
{
    const auto signal = testSignal (24 * fftSize);
    const auto resetAt = 10 * fftSize + 768; // mid-frame, on a block boundary

    SpectrumAnalyzer threaded;
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        for (int start = 0; start < (int) signal.size(); start += 256)
        {
            while (! threaded.wantsSamples())
                std::this_thread::yield();

            if (start == resetAt)
                threaded.reset();

            threaded.pushSamples (signal.data() + start, 256);
        }

        done.store (true);
    });

    std::vector<float> spectrum;

    while (! done.load())
        if (threaded.hasNewFrame())
            threaded.getSpectrum (spectrum);

    audio.join();

    SpectrumAnalyzer alone;

    for (int start = resetAt; start < (int) signal.size(); start += fftSize)
    {
        alone.pushSamples (signal.data() + start, std::min (fftSize, (int) signal.size() - start));
        alone.hasNewFrame();
    }

    EXPECT_EQ (readSpectrum (threaded), readSpectrum (alone));
}
