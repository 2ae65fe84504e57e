#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

// The spectrum of 2^order real samples through one complex transform of half that length, the
// even samples as its real parts and the odd ones as its imaginary parts: half the work of
// JUCE's real-only transform, which runs a complex transform of the full length.
class RealFFT
{
public:
    explicit RealFFT (int order);

    int size() const { return 2 * halfSize; }

    // Transforms size() samples; bin() then gives any of the bins 0 to size() / 2.
    void perform (const float* samples);
    std::complex<float> bin (int k) const { return bins[(size_t) k]; }

private:
    int halfSize;
    juce::dsp::FFT halfTransform;
    std::vector<std::complex<float>> packed, transformed, twiddles, bins;
};
