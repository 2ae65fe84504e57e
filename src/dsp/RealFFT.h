#pragma once

#include <complex>
#include <vector>

// The spectrum of 2^order real samples through one complex transform of half that length, the
// even samples as its real parts and the odd ones as its imaginary parts. The complex transform
// is a radix-4 Stockham one over separate arrays of real and imaginary parts, so that its inner
// loops run over contiguous floats and the compiler turns them into vector code: JUCE's own
// transform, built without FFTW, is a scalar one and several times slower.
class RealFFT
{
public:
    explicit RealFFT (int order);

    int size() const { return 2 * halfSize; }

    // Transforms size() samples; bin() then gives any of the bins 0 to size() / 2.
    void perform (const float* samples);
    std::complex<float> bin (int k) const { return bins[(size_t) k]; }

private:
    struct SplitComplex
    {
        std::vector<float> re, im;
    };

    void transformHalf();
    void firstRadix4Stage (const SplitComplex& from, SplitComplex& to) const;
    void radix4Stage (const SplitComplex& from, SplitComplex& to, int length, int stride) const;
    static void radix2Stage (const SplitComplex& from, SplitComplex& to, int stride);
    void unpackBins();

    int halfSize;
    SplitComplex packed, work;
    SplitComplex roots;            // e^(-2 pi i k / halfSize), k < halfSize
    std::vector<float> firstTurns; // the first stage's roots, in its order
    std::vector<std::complex<float>> twiddles, bins;
};
