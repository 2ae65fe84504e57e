#include "RealFFT.h"

RealFFT::RealFFT (int order)
    : halfSize (1 << (order - 1)),
      halfTransform (order - 1),
      packed ((size_t) halfSize),
      transformed ((size_t) halfSize),
      twiddles ((size_t) halfSize + 1)
{
    for (int k = 0; k <= halfSize; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -juce::MathConstants<double>::pi * k / halfSize);
}

void RealFFT::perform (const float* samples)
{
    for (size_t n = 0; n < packed.size(); ++n)
        packed[n] = { samples[2 * n], samples[2 * n + 1] };

    halfTransform.perform (packed.data(), transformed.data(), false);
}

// The transform of the even samples is the conjugate-symmetric part of the packed transform, and
// that of the odd samples its antisymmetric part turned by -i; the odd ones lead by one sample.
std::complex<float> RealFFT::bin (int k) const
{
    jassert (k >= 0 && k <= halfSize);
    const auto z = transformed[(size_t) (k % halfSize)];
    const auto mirrored = std::conj (transformed[(size_t) ((halfSize - k) % halfSize)]);
    const auto even = 0.5f * (z + mirrored);
    const auto odd = std::complex<float> (0.0f, -0.5f) * (z - mirrored);
    return even + twiddles[(size_t) k] * odd;
}
