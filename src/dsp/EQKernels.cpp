#include "EQKernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The AVX paths need GCC/Clang's x86 target attributes.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define VARNOX_HAS_AVX_PATH 1
#else
 #define VARNOX_HAS_AVX_PATH 0
#endif

namespace EQKernels
{
namespace
{
using FilterDesign::numBands;
using FilterDesign::maxCutStages;
using Memory = std::array<ChannelMemory, 2>;

// Keeps the worst-case gain of the whole chain (about +55 dB) inside single precision.
constexpr double maximumInputMagnitude = 1.0e30;

double sanitise (double value)
{
    return std::isfinite (value) && std::abs (value) >= DBL_MIN ? value : 0.0;
}

// Left and right travel side by side in one register (a GCC/Clang vector type, which the
// compiler maps onto SSE2 or NEON): the channels are independent, so every filter step
// serves both with one instruction. A mono buffer leaves lane 1 unused.
using Lanes = double __attribute__ ((vector_size (2 * sizeof (double))));
using FloatLanes = float __attribute__ ((vector_size (2 * sizeof (float))));

// An input sample that is not finite, or too small for a normal double, counts as silence, and
// the rest stay within maximumInputMagnitude: both lanes at once, without branches.
Lanes sanitiseInput (Lanes x)
{
    const auto usable = (x >= DBL_MIN && x <= DBL_MAX) || (x <= -DBL_MIN && x >= -DBL_MAX);
    x = usable ? x : Lanes {};
    x = x < -maximumInputMagnitude ? -maximumInputMagnitude : x;
    return x > maximumInputMagnitude ? maximumInputMagnitude : x;
}

// Two bands' left and right lanes in one AVX register: (L of band a, R of band a, L of band b,
// R of band b). Only used inside functions compiled for AVX.
using BandPairLanes = double __attribute__ ((vector_size (4 * sizeof (double))));

#define VARNOX_INLINE __attribute__ ((always_inline)) inline

// Memory that a bad block left non-finite or denormal starts again from silence.
template <size_t NumChannels, typename Store>
VARNOX_INLINE void loadBandMemory (const Memory& memory, Store&& store)
{
    for (size_t ch = 0; ch < NumChannels; ++ch)
    {
        for (size_t k = 0; k < numBands; ++k)
            store (ch, k, sanitise (memory[ch].bands[k].y1), sanitise (memory[ch].bands[k].y2));
    }
}

// The six bands, for both channels, two lanes at a time. Every band sees the same input, so
// they share one input history.
struct BandBank
{
    double b0[numBands], b1[numBands], b2[numBands], a1[numBands], a2[numBands], weight[numBands];
    Lanes y1[numBands], y2[numBands];
    Lanes x1, x2;

    template <size_t NumChannels>
    VARNOX_INLINE void load (const FilterDesign::Filters& filters, const Memory& memory)
    {
        for (size_t k = 0; k < numBands; ++k)
        {
            b0[k] = filters.bands[k].b0;
            b1[k] = filters.bands[k].b1;
            b2[k] = filters.bands[k].b2;
            a1[k] = filters.bands[k].a1;
            a2[k] = filters.bands[k].a2;
            weight[k] = filters.bandWeights[k];
            y1[k] = y2[k] = Lanes {};
        }

        loadBandMemory<NumChannels> (memory, [this] (size_t ch, size_t k, double first, double second)
        {
            y1[k][ch] = first;
            y2[k][ch] = second;
        });

        x1 = x2 = Lanes {};

        for (size_t ch = 0; ch < NumChannels; ++ch)
        {
            x1[ch] = sanitise (memory[ch].bands[0].x1);
            x2[ch] = sanitise (memory[ch].bands[0].x2);
        }
    }

    template <size_t NumChannels>
    VARNOX_INLINE void store (Memory& memory) const
    {
        for (size_t ch = 0; ch < NumChannels; ++ch)
            for (size_t k = 0; k < numBands; ++k)
                memory[ch].bands[k] = { x1[ch], x2[ch], y1[k][ch], y2[k][ch] };
    }

    VARNOX_INLINE Lanes process (Lanes x)
    {
        auto y = x;

        for (size_t k = 0; k < numBands; ++k)
        {
            const auto u = x * b0[k] + x1 * b1[k] + x2 * b2[k] - y1[k] * a1[k] - y2[k] * a2[k];
            y2[k] = y1[k];
            y1[k] = u;
            y = y + (u - x) * weight[k];
        }

        x2 = x1;
        x1 = x;
        return y;
    }
};

// The same six bands with two bands per register, for processors with AVX. Each lane does the
// arithmetic of BandBank in the same order, and the bands are summed in the same order, so the
// results are identical.
struct WideBandBank
{
    static constexpr size_t numPairs = numBands / 2;

    BandPairLanes b0[numPairs], b1[numPairs], b2[numPairs], a1[numPairs], a2[numPairs], weight[numPairs];
    BandPairLanes y1[numPairs], y2[numPairs];
    BandPairLanes x1, x2;

    static VARNOX_INLINE size_t lane (size_t band, size_t ch) { return (band % 2) * 2 + ch; }

    template <size_t NumChannels>
    VARNOX_INLINE void load (const FilterDesign::Filters& filters, const Memory& memory)
    {
        for (size_t k = 0; k < numBands; ++k)
        {
            const auto pair = k / 2;

            for (size_t ch = 0; ch < 2; ++ch)
            {
                b0[pair][lane (k, ch)] = filters.bands[k].b0;
                b1[pair][lane (k, ch)] = filters.bands[k].b1;
                b2[pair][lane (k, ch)] = filters.bands[k].b2;
                a1[pair][lane (k, ch)] = filters.bands[k].a1;
                a2[pair][lane (k, ch)] = filters.bands[k].a2;
                weight[pair][lane (k, ch)] = filters.bandWeights[k];
                y1[pair][lane (k, ch)] = y2[pair][lane (k, ch)] = 0.0;
            }
        }

        loadBandMemory<NumChannels> (memory, [this] (size_t ch, size_t k, double first, double second)
        {
            y1[k / 2][lane (k, ch)] = first;
            y2[k / 2][lane (k, ch)] = second;
        });

        x1 = x2 = BandPairLanes {};

        for (size_t ch = 0; ch < NumChannels; ++ch)
        {
            x1[ch] = x1[ch + 2] = sanitise (memory[ch].bands[0].x1);
            x2[ch] = x2[ch + 2] = sanitise (memory[ch].bands[0].x2);
        }
    }

    template <size_t NumChannels>
    VARNOX_INLINE void store (Memory& memory) const
    {
        for (size_t ch = 0; ch < NumChannels; ++ch)
            for (size_t k = 0; k < numBands; ++k)
                memory[ch].bands[k] = { x1[ch], x2[ch], y1[k / 2][lane (k, ch)], y2[k / 2][lane (k, ch)] };
    }

    VARNOX_INLINE Lanes process (Lanes x)
    {
        const auto xx = __builtin_shufflevector (x, x, 0, 1, 0, 1);
        auto y = x;

        for (size_t pair = 0; pair < numPairs; ++pair)
        {
            const auto u = xx * b0[pair] + x1 * b1[pair] + x2 * b2[pair] - y1[pair] * a1[pair] - y2[pair] * a2[pair];
            y2[pair] = y1[pair];
            y1[pair] = u;

            const auto contribution = (u - xx) * weight[pair];
            y = y + __builtin_shufflevector (contribution, contribution, 0, 1);
            y = y + __builtin_shufflevector (contribution, contribution, 2, 3);
        }

        x2 = x1;
        x1 = xx;
        return y;
    }
};

// One cut's sections, for both channels; which names the cut's memory in a channel's.
struct CutCascade
{
    using Sections = std::array<Lanes, maxCutStages>;
    using Which = CutMemory ChannelMemory::*;

    FilterDesign::CutCoefficients c;
    int stages;
    Sections x1, x2, y1, y2;

    template <size_t NumChannels>
    VARNOX_INLINE void load (const FilterDesign::Cut& cut, const Memory& memory, Which which)
    {
        c = cut.coefficients;
        stages = cut.stages;
        x1 = x2 = y1 = y2 = Sections {};

        for (size_t i = 0; i < maxCutStages; ++i)
        {
            for (size_t ch = 0; ch < NumChannels; ++ch)
            {
                const auto& m = memory[ch].*which;
                x1[i][ch] = m.x1[i];
                x2[i][ch] = m.x2[i];
                y1[i][ch] = m.y1[i];
                y2[i][ch] = m.y2[i];
            }
        }
    }

    template <size_t NumChannels>
    VARNOX_INLINE void store (Memory& memory, Which which) const
    {
        for (size_t ch = 0; ch < NumChannels; ++ch)
        {
            auto& m = memory[ch].*which;

            for (size_t i = 0; i < maxCutStages; ++i)
            {
                m.x1[i] = x1[i][ch];
                m.x2[i] = x2[i][ch];
                m.y1[i] = y1[i][ch];
                m.y2[i] = y2[i][ch];
            }
        }
    }

    // The section count is a template argument so that the sections unroll and their memory
    // stays in registers for the whole run.
    template <int Stages>
    VARNOX_INLINE void run (Lanes* samples, int count)
    {
        auto m1 = x1, m2 = x2, n1 = y1, n2 = y2;

        for (int n = 0; n < count; ++n)
        {
            auto x = samples[n];

            for (size_t i = 0; i < (size_t) Stages; ++i)
            {
                const auto y = x * c.b0 + m1[i] * c.b1 + m2[i] * c.b2 - n1[i] * c.a1 - n2[i] * c.a2;
                m2[i] = m1[i];
                n2[i] = n1[i];
                m1[i] = x;
                n1[i] = y;
                x = y;
            }

            samples[n] = x;
        }

        x1 = m1;
        x2 = m2;
        y1 = n1;
        y2 = n2;
    }

    VARNOX_INLINE void run (Lanes* samples, int count)
    {
        switch (stages)
        {
            case 1: return run<1> (samples, count);
            case 2: return run<2> (samples, count);
            case 3: return run<3> (samples, count);
            case 4: return run<4> (samples, count);
            case 5: return run<5> (samples, count);
            case 6: return run<6> (samples, count);
            default: return;
        }
    }
};

// The block runs in chunks, each filter group over the whole chunk in turn: every loop then
// holds only its own memory, which stays in registers.
constexpr int chunkLength = 64;

template <size_t NumChannels, typename Bands>
VARNOX_INLINE void runBlock (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    Bands bands;
    CutCascade lowCut, highCut;
    bands.template load<NumChannels> (chain.filters, chain.memory);
    lowCut.load<NumChannels> (chain.filters.lowCut, chain.memory, &ChannelMemory::lowCut);
    highCut.load<NumChannels> (chain.filters.highCut, chain.memory, &ChannelMemory::highCut);

    Lanes chunk[chunkLength];

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto count = std::min (chunkLength, numSamples - start);

        for (int n = 0; n < count; ++n)
        {
            auto x = FloatLanes {};

            for (size_t ch = 0; ch < NumChannels; ++ch)
                x[ch] = samples[ch][start + n];

            chunk[n] = sanitiseInput (__builtin_convertvector (x, Lanes));
        }

        lowCut.run (chunk, count);

        // The high cut filters the band result as stored in single precision.
        for (int n = 0; n < count; ++n)
            chunk[n] = __builtin_convertvector (__builtin_convertvector (bands.process (chunk[n]), FloatLanes), Lanes);

        highCut.run (chunk, count);

        for (int n = 0; n < count; ++n)
        {
            const auto y = __builtin_convertvector (chunk[n], FloatLanes);

            for (size_t ch = 0; ch < NumChannels; ++ch)
                samples[ch][start + n] = y[ch];
        }
    }

    bands.template store<NumChannels> (chain.memory);
    lowCut.store<NumChannels> (chain.memory, &ChannelMemory::lowCut);
    highCut.store<NumChannels> (chain.memory, &ChannelMemory::highCut);
}

#if VARNOX_HAS_AVX_PATH
template <size_t NumChannels>
__attribute__ ((target ("avx"))) void runWithAvx (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    runBlock<NumChannels, WideBandBank> (chain, samples, numSamples);
}

// The same code again with AVX-512's thirty-two registers, where every filter's memory fits.
template <size_t NumChannels>
__attribute__ ((target ("avx512f,avx512vl"))) void runWithAvx512 (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    runBlock<NumChannels, WideBandBank> (chain, samples, numSamples);
}
#endif

template <size_t NumChannels>
void runChannels (Chain& chain, InstructionSet set, std::array<float*, NumChannels> samples, int numSamples)
{
   #if VARNOX_HAS_AVX_PATH
    if (set == InstructionSet::avx512)
        return runWithAvx512<NumChannels> (chain, samples, numSamples);

    if (set == InstructionSet::avx)
        return runWithAvx<NumChannels> (chain, samples, numSamples);
   #else
    (void) set;
   #endif

    runBlock<NumChannels, BandBank> (chain, samples, numSamples);
}
} // namespace

std::vector<InstructionSet> supportedInstructionSets()
{
    std::vector<InstructionSet> sets { InstructionSet::sse2 };

   #if VARNOX_HAS_AVX_PATH
    if (__builtin_cpu_supports ("avx"))
        sets.push_back (InstructionSet::avx);

    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
        sets.push_back (InstructionSet::avx512);
   #endif

    return sets;
}

InstructionSet bestInstructionSet()
{
    static const auto best = supportedInstructionSets().back();
    return best;
}

void run (Chain& chain, InstructionSet set, float* const* channels, int numChannels, int numSamples)
{
    if (numChannels >= 2)
        runChannels<2> (chain, set, { channels[0], channels[1] }, numSamples);
    else if (numChannels == 1)
        runChannels<1> (chain, set, { channels[0] }, numSamples);
}
} // namespace EQKernels
