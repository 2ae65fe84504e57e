#pragma once

#include "EQKernels.h"

#include <array>
#include <cfloat>
#include <cmath>

// What the engine's kernels share: both channels side by side in one register, the input's
// limits, the filter step and the chunk conversions. Only for the kernels' own files.

// The AVX paths need GCC/Clang's x86 target attributes.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define VARNOX_HAS_AVX_PATH 1
#else
 #define VARNOX_HAS_AVX_PATH 0
#endif

#define VARNOX_INLINE __attribute__ ((always_inline)) inline

// Vectors wider than the baseline's registers are only used inside functions that are always
// inlined into an instruction set's entry point, or compiled for it, so no call passes one
// where the calling conventions differ. For the kernels' files, which alone include this.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace EQKernels
{
#if VARNOX_HAS_AVX_PATH
// The AVX-512 path, for one or two channels; the caller has checked that this processor has
// AVX-512. Returns false, having done nothing, for blocks too short to be worth filling the
// pipeline, and for filters it does not take (band weights far from 1, which no design gives):
// the AVX2 path runs those. Defined for NumChannels 1 and 2.
template <size_t NumChannels>
bool runPipelined (Chain& chain, std::array<float*, NumChannels> samples, int numSamples);
#endif

namespace Shared
{
using FilterDesign::numBands;
using FilterDesign::maxCutStages;
using Memory = std::array<ChannelMemory, 2>;

// Keeps the worst-case gain of the whole chain (about +55 dB) inside single precision.
constexpr double maximumInputMagnitude = 1.0e30;

inline double sanitise (double value)
{
    return std::isfinite (value) && std::abs (value) >= DBL_MIN ? value : 0.0;
}

// Left and right travel side by side in one register (a GCC/Clang vector type, which the
// compiler maps onto SSE2 or NEON): the channels are independent, so every filter step
// serves both with one instruction. A mono buffer leaves lane 1 unused.
using Lanes = double __attribute__ ((vector_size (2 * sizeof (double))));
using FloatLanes = float __attribute__ ((vector_size (2 * sizeof (float))));

// As sanitise(), for both lanes at once.
inline Lanes sanitise (Lanes value)
{
    const auto magnitude = value < 0.0 ? -value : value;
    return ((magnitude >= DBL_MIN) & (magnitude <= DBL_MAX)) ? value : Lanes {};
}

// An input sample that is not finite, or too small for a normal double, counts as silence, and
// the rest stay within maximumInputMagnitude: both lanes at once, without branches.
inline Lanes sanitiseInput (Lanes x)
{
    x = sanitise (x);
    x = x < -maximumInputMagnitude ? -maximumInputMagnitude : x;
    return x > maximumInputMagnitude ? maximumInputMagnitude : x;
}

// Every filter below adds its last output's term last: it is the only term a sample waits for
// from the sample before, so where multiplies and adds fuse, a filter's feedback costs one
// instruction's latency a sample.
template <typename Value, typename Coefficient>
VARNOX_INLINE Value directFormOne (Value x, Value x1, Value x2, Value y1, Value y2,
                                   Coefficient b0, Coefficient b1, Coefficient b2, Coefficient a1, Coefficient a2)
{
    return (x1 * b1 + x2 * b2 - y2 * a2 + x * b0) - y1 * a1;
}

// What the bands' outputs and the dry input weigh in the bands' sum, the output gain included:
// x + sum of w (u - x) is (1 - sum of w) x + sum of w u, one multiply-add a band.
struct SumWeights
{
    std::array<double, numBands> bands;
    double dry;
};

inline SumWeights sumWeights (const FilterDesign::Filters& filters)
{
    const auto gain = filters.output.gain;
    SumWeights weights { {}, 1.0 };

    for (size_t k = 0; k < numBands; ++k)
    {
        weights.bands[k] = filters.bandWeights[k] * gain;
        weights.dry -= filters.bandWeights[k];
    }

    weights.dry *= gain;
    return weights;
}

// Four frames at a time between the channels' single-precision samples and the chunk's pairs.
using Floats4 = float __attribute__ ((vector_size (4 * sizeof (float))));
using Floats8 = float __attribute__ ((vector_size (8 * sizeof (float))));
using Pairs4 = double __attribute__ ((vector_size (8 * sizeof (double))));

// As sanitiseInput, in single precision and in place (so that wider vectors than the baseline's
// never pass by value): a sample that is not finite counts as silence (x - x is zero for every
// finite x only), and the rest stay within maximumInputMagnitude.
template <typename Floats>
VARNOX_INLINE void sanitiseInPlace (Floats& x)
{
    constexpr auto limit = (float) maximumInputMagnitude;
    x = (x - x) == 0.0f ? x : Floats {};
    x = x < -limit ? -limit : x;
    x = x > limit ? limit : x;
}

template <size_t NumChannels>
VARNOX_INLINE void readChunk (const std::array<float*, NumChannels>& samples, int start, int count, Lanes* chunk)
{
    auto n = 0;

    for (; n + 4 <= count; n += 4)
    {
        Floats4 side[2] {};

        for (size_t ch = 0; ch < NumChannels; ++ch)
            __builtin_memcpy (&side[ch], samples[ch] + start + n, sizeof (Floats4));

        sanitiseInPlace (side[0]);
        sanitiseInPlace (side[1]);
        const auto frames = __builtin_shufflevector (side[0], side[1], 0, 4, 1, 5, 2, 6, 3, 7);
        const auto pairs = __builtin_convertvector (frames, Pairs4);
        __builtin_memcpy (chunk + n, &pairs, sizeof (pairs));
    }

    for (; n < count; ++n)
    {
        auto x = FloatLanes {};

        for (size_t ch = 0; ch < NumChannels; ++ch)
            x[ch] = samples[ch][start + n];

        chunk[n] = sanitiseInput (__builtin_convertvector (x, Lanes));
    }
}

template <size_t NumChannels>
VARNOX_INLINE void writeChunk (const Lanes* chunk, int start, int count, const std::array<float*, NumChannels>& samples)
{
    auto n = 0;

    for (; n + 4 <= count; n += 4)
    {
        Pairs4 pairs;
        __builtin_memcpy (&pairs, chunk + n, sizeof (pairs));
        const auto frames = __builtin_convertvector (pairs, Floats8);
        const Floats4 side[2] { __builtin_shufflevector (frames, frames, 0, 2, 4, 6), __builtin_shufflevector (frames, frames, 1, 3, 5, 7) };

        for (size_t ch = 0; ch < NumChannels; ++ch)
            __builtin_memcpy (samples[ch] + start + n, &side[ch], sizeof (Floats4));
    }

    for (; n < count; ++n)
    {
        const auto y = __builtin_convertvector (chunk[n], FloatLanes);

        for (size_t ch = 0; ch < NumChannels; ++ch)
            samples[ch][start + n] = y[ch];
    }
}
} // namespace Shared
} // namespace EQKernels
