#include "RealFFT.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

// Every bin from DC to Nyquist matches JUCE's own real-only transform, for the smallest sizes (each
// kind of last stage) and the analyser's and the graph's.
TEST (RealFFT, MatchesJucesRealOnlyTransform)
{
    juce::Random random (7);

    for (const auto order : { 1, 2, 3, 12, 13, 15 })
    {
        RealFFT fft (order);
        const auto size = fft.size();
        ASSERT_EQ (size, 1 << order);

        std::vector<float> samples ((size_t) size);

        for (auto& sample : samples)
            sample = random.nextFloat() * 2.0f - 1.0f;

        std::vector<float> expected (2 * (size_t) size);
        std::copy (samples.begin(), samples.end(), expected.begin());
        juce::dsp::FFT (order).performRealOnlyForwardTransform (expected.data(), true);
        fft.perform (samples.data());

        // The transform's rounding grows with the size and the bins' sums.
        const auto tolerance = 1e-6f * (float) size;

        for (int k = 0; k <= size / 2; ++k)
        {
            EXPECT_NEAR (fft.bin (k).real(), expected[2 * (size_t) k], tolerance) << order << " bin " << k;
            EXPECT_NEAR (fft.bin (k).imag(), expected[2 * (size_t) k + 1], tolerance) << order << " bin " << k;
        }
    }
}
