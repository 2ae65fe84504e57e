#include "RealFFT.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

void resize (std::vector<float>& re, std::vector<float>& im, size_t size)
{
    re.assign (size, 0.0f);
    im.assign (size, 0.0f);
}

struct Turns
{
    float r1, i1, r2, i2, r3, i3;
};

// Four complex values: a butterfly's inputs a, b, c, d, or its outputs.
struct Four
{
    float r0, i0, r1, i1, r2, i2, r3, i3;
};

// The radix-4 butterfly: a + b + c + d, then (a - c) - i (b - d), (a + c) - (b + d) and
// (a - c) + i (b - d), each turned by its root.
inline Four radix4 (Four x, Turns w)
{
    const auto apcR = x.r0 + x.r2, apcI = x.i0 + x.i2;
    const auto amcR = x.r0 - x.r2, amcI = x.i0 - x.i2;
    const auto bpdR = x.r1 + x.r3, bpdI = x.i1 + x.i3;
    const auto bmdR = x.r1 - x.r3, bmdI = x.i1 - x.i3;
    const auto x1R = amcR + bmdI, x1I = amcI - bmdR;
    const auto x2R = apcR - bpdR, x2I = apcI - bpdI;
    const auto x3R = amcR - bmdI, x3I = amcI + bmdR;

    return { apcR + bpdR,           apcI + bpdI,           w.r1 * x1R - w.i1 * x1I, w.r1 * x1I + w.i1 * x1R,
             w.r2 * x2R - w.i2 * x2I, w.r2 * x2I + w.i2 * x2R, w.r3 * x3R - w.i3 * x3I, w.r3 * x3I + w.i3 * x3R };
}

// The butterflies below take their arrays as restrict parameters: GCC vectorizes their loops only
// when the arrays are known apart, and it trusts restrict on parameters alone.

// The first stage, of stride one, runs over the butterflies themselves, so that its loads and its
// roots (six runs of `quarter`: the real and imaginary parts of the three turns) are contiguous;
// the four outputs of each butterfly lie side by side.
void firstButterflies (const float* __restrict inR, const float* __restrict inI, const float* __restrict turns,
                       float* __restrict outR, float* __restrict outI, int quarter)
{
    for (int p = 0; p < quarter; ++p)
    {
        const auto y = radix4 ({ inR[p], inI[p], inR[p + quarter], inI[p + quarter], inR[p + 2 * quarter], inI[p + 2 * quarter],
                                 inR[p + 3 * quarter], inI[p + 3 * quarter] },
                               { turns[p], turns[p + quarter], turns[p + 2 * quarter], turns[p + 3 * quarter], turns[p + 4 * quarter],
                                 turns[p + 5 * quarter] });
        outR[4 * p] = y.r0, outI[4 * p] = y.i0;
        outR[4 * p + 1] = y.r1, outI[4 * p + 1] = y.i1;
        outR[4 * p + 2] = y.r2, outI[4 * p + 2] = y.i2;
        outR[4 * p + 3] = y.r3, outI[4 * p + 3] = y.i3;
    }
}

// One butterfly of a later stage for each of `stride` interleaved sub-transforms: its four
// inputs lie `span` apart, its four outputs `stride` apart, all with the same roots.
void stridedButterflies (const float* __restrict inR, const float* __restrict inI, float* __restrict outR,
                         float* __restrict outI, size_t stride, size_t span, Turns w)
{
    // The four outputs of one butterfly lie in four runs of `stride` that no other butterfly of
    // the loop touches, which the compiler cannot see by itself.
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#elif defined(__GNUC__)
#pragma GCC ivdep
#endif
    for (size_t q = 0; q < stride; ++q)
    {
        const auto y = radix4 ({ inR[q], inI[q], inR[q + span], inI[q + span], inR[q + 2 * span], inI[q + 2 * span], inR[q + 3 * span],
                                 inI[q + 3 * span] },
                               w);
        outR[q] = y.r0, outI[q] = y.i0;
        outR[q + stride] = y.r1, outI[q + stride] = y.i1;
        outR[q + 2 * stride] = y.r2, outI[q + 2 * stride] = y.i2;
        outR[q + 3 * stride] = y.r3, outI[q + 3 * stride] = y.i3;
    }
}
} // namespace

RealFFT::RealFFT (int order)
    : halfSize (1 << (order - 1)),
      twiddles ((size_t) halfSize + 1),
      bins ((size_t) halfSize + 1)
{
    const auto half = (size_t) halfSize;
    resize (packed.re, packed.im, half);
    resize (work.re, work.im, half);
    resize (roots.re, roots.im, half);

    for (size_t k = 0; k < half; ++k)
    {
        roots.re[k] = (float) std::cos (-2.0 * pi * (double) k / (double) halfSize);
        roots.im[k] = (float) std::sin (-2.0 * pi * (double) k / (double) halfSize);
    }

    const auto quarter = half / 4;
    firstTurns.assign (6 * quarter, 0.0f);

    for (size_t p = 0; p < quarter; ++p)
    {
        for (size_t turn = 1; turn <= 3; ++turn)
        {
            firstTurns[(2 * turn - 2) * quarter + p] = roots.re[turn * p];
            firstTurns[(2 * turn - 1) * quarter + p] = roots.im[turn * p];
        }
    }

    for (int k = 0; k <= halfSize; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -pi * k / halfSize);
}

void RealFFT::perform (const float* samples)
{
    for (size_t n = 0; n < packed.re.size(); ++n)
    {
        packed.re[n] = samples[2 * n];
        packed.im[n] = samples[2 * n + 1];
    }

    transformHalf();
    unpackBins();
}

// Stockham's form: each stage reads one pair of arrays and writes the other, and the result comes
// out in natural order without a bit-reversal pass.
void RealFFT::transformHalf()
{
    auto* from = &packed;
    auto* to = &work;
    auto length = halfSize;
    auto stride = 1;

    if (length >= 4)
    {
        firstRadix4Stage (*from, *to);
        std::swap (from, to);
        length /= 4;
        stride = 4;
    }

    for (; length >= 4; length /= 4, stride *= 4)
    {
        radix4Stage (*from, *to, length, stride);
        std::swap (from, to);
    }

    if (length == 2)
    {
        radix2Stage (*from, *to, stride);
        std::swap (from, to);
    }

    if (from != &packed)
        std::swap (packed, work);
}

void RealFFT::firstRadix4Stage (const SplitComplex& from, SplitComplex& to) const
{
    firstButterflies (from.re.data(), from.im.data(), firstTurns.data(), to.re.data(), to.im.data(), halfSize / 4);
}

// A later stage: sub-transforms of `length` points, interleaved `stride` apart.
void RealFFT::radix4Stage (const SplitComplex& from, SplitComplex& to, int length, int stride) const
{
    const auto quarter = length / 4;
    const auto rootStep = halfSize / length;
    const auto s = (size_t) stride;

    for (int p = 0; p < quarter; ++p)
    {
        const auto root = [this] (int k) { return std::pair { roots.re[(size_t) k], roots.im[(size_t) k] }; };
        const auto [r1, i1] = root (p * rootStep);
        const auto [r2, i2] = root (2 * p * rootStep);
        const auto [r3, i3] = root (3 * p * rootStep);
        stridedButterflies (from.re.data() + s * (size_t) p, from.im.data() + s * (size_t) p, to.re.data() + 4 * s * (size_t) p,
                            to.im.data() + 4 * s * (size_t) p, s, s * (size_t) quarter, { r1, i1, r2, i2, r3, i3 });
    }
}

// The last stage when the length is an odd power of two: pairs `stride` apart, no roots.
void RealFFT::radix2Stage (const SplitComplex& from, SplitComplex& to, int stride)
{
    for (size_t q = 0; q < (size_t) stride; ++q)
    {
        const auto s = (size_t) stride;
        to.re[q] = from.re[q] + from.re[q + s];
        to.im[q] = from.im[q] + from.im[q + s];
        to.re[q + s] = from.re[q] - from.re[q + s];
        to.im[q + s] = from.im[q] - from.im[q + s];
    }
}

// The transform of the even samples is the conjugate-symmetric part of the packed transform, and
// that of the odd samples its antisymmetric part turned by -i; the odd ones lead by one sample.
// Bin halfSize of the packed transform is bin 0 again.
void RealFFT::unpackBins()
{
    const auto* re = packed.re.data();
    const auto* im = packed.im.data();
    const auto* turns = reinterpret_cast<const float*> (twiddles.data());
    auto* out = reinterpret_cast<float*> (bins.data());

    for (int k = 0; k <= halfSize; ++k)
    {
        const auto z = k == halfSize ? 0 : k;
        const auto mirror = k == 0 ? 0 : halfSize - k;
        const auto evenReal = 0.5f * (re[z] + re[mirror]);
        const auto evenImag = 0.5f * (im[z] - im[mirror]);
        const auto oddReal = 0.5f * (im[z] + im[mirror]);
        const auto oddImag = -0.5f * (re[z] - re[mirror]);
        const auto turnReal = turns[2 * k], turnImag = turns[2 * k + 1];
        out[2 * k] = evenReal + turnReal * oddReal - turnImag * oddImag;
        out[2 * k + 1] = evenImag + turnReal * oddImag + turnImag * oddReal;
    }
}
