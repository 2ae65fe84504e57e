#include "RealFFT.h"

RealFFT::RealFFT (int order)
    : halfSize (1 << (order - 1)),
      halfTransform (order - 1),
      packed ((size_t) halfSize),
      transformed ((size_t) halfSize),
      twiddles ((size_t) halfSize + 1),
      bins ((size_t) halfSize + 1)
{
    for (int k = 0; k <= halfSize; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -juce::MathConstants<double>::pi * k / halfSize);
}

void RealFFT::perform (const float* samples)
{
    for (size_t n = 0; n < packed.size(); ++n)
        packed[n] = { samples[2 * n], samples[2 * n + 1] };

    halfTransform.perform (packed.data(), transformed.data(), false);

    // The transform of the even samples is the conjugate-symmetric part of the packed transform,
    // and that of the odd samples its antisymmetric part turned by -i; the odd ones lead by one
    // sample. Bin halfSize of the packed transform is bin 0 again. In plain floats (std::complex
    // is laid out as two): GCC passes std::complex values through the stack, which stalls.
    const auto* packedBins = reinterpret_cast<const float*> (transformed.data());
    const auto* turns = reinterpret_cast<const float*> (twiddles.data());
    auto* out = reinterpret_cast<float*> (bins.data());

    for (int k = 0; k <= halfSize; ++k)
    {
        const auto z = 2 * (k == halfSize ? 0 : k);
        const auto mirror = 2 * (k == 0 ? 0 : halfSize - k);
        const auto evenReal = 0.5f * (packedBins[z] + packedBins[mirror]);
        const auto evenImag = 0.5f * (packedBins[z + 1] - packedBins[mirror + 1]);
        const auto oddReal = 0.5f * (packedBins[z + 1] + packedBins[mirror + 1]);
        const auto oddImag = -0.5f * (packedBins[z] - packedBins[mirror]);
        const auto turnReal = turns[2 * k], turnImag = turns[2 * k + 1];
        out[2 * k] = evenReal + turnReal * oddReal - turnImag * oddImag;
        out[2 * k + 1] = evenImag + turnReal * oddImag + turnImag * oddReal;
    }
}
