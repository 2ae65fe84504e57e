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

#if VARNOX_HAS_AVX_PATH
 #include <immintrin.h>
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

// Vectors wider than the baseline's registers are only used inside functions that are always
// inlined into an instruction set's entry point, so no call passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

// Two bands' left and right lanes in one AVX register: (L of band a, R of band a, L of band b,
// R of band b). Only used inside functions compiled for AVX.
using BandPairLanes = double __attribute__ ((vector_size (4 * sizeof (double))));

#define VARNOX_INLINE __attribute__ ((always_inline)) inline

// Every filter below adds its last output's term last: it is the only term a sample waits for
// from the sample before, so where multiplies and adds fuse, a filter's feedback costs one
// instruction's latency a sample.
template <typename Value, typename Coefficient>
VARNOX_INLINE Value directFormOne (Value x, Value x1, Value x2, Value y1, Value y2,
                                   Coefficient b0, Coefficient b1, Coefficient b2, Coefficient a1, Coefficient a2)
{
    return (x1 * b1 + x2 * b2 - y2 * a2 + x * b0) - y1 * a1;
}

// One second-order section with its own input history, for both channels.
struct SectionLanes
{
    Lanes x1, x2, y1, y2;

    template <typename Coefficients>
    VARNOX_INLINE Lanes process (const Coefficients& c, Lanes x)
    {
        const auto y = directFormOne (x, x1, x2, y1, y2, c.b0, c.b1, c.b2, c.a1, c.a2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Memory that a bad block left non-finite or denormal starts again from silence; the
    // channels' memories are given by their index.
    template <size_t NumChannels, typename MemoryOf>
    VARNOX_INLINE void load (MemoryOf&& memoryOf)
    {
        x1 = x2 = y1 = y2 = Lanes {};

        for (size_t ch = 0; ch < NumChannels; ++ch)
        {
            const BiquadMemory& m = memoryOf (ch);
            x1[ch] = sanitise (m.x1);
            x2[ch] = sanitise (m.x2);
            y1[ch] = sanitise (m.y1);
            y2[ch] = sanitise (m.y2);
        }
    }

    template <size_t NumChannels, typename MemoryOf>
    VARNOX_INLINE void store (MemoryOf&& memoryOf) const
    {
        for (size_t ch = 0; ch < NumChannels; ++ch)
            memoryOf (ch) = BiquadMemory { x1[ch], x2[ch], y1[ch], y2[ch] };
    }
};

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

// What the bands' outputs and the dry input weigh in the bands' sum, the output gain included:
// x + sum of w (u - x) is (1 - sum of w) x + sum of w u, one multiply-add a band.
struct SumWeights
{
    std::array<double, numBands> bands;
    double dry;
};

SumWeights sumWeights (const FilterDesign::Filters& filters)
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

// The six bands, for both channels, two lanes at a time. Every band sees the same input, so
// they share one input history.
struct BandBank
{
    double b0[numBands], b1[numBands], b2[numBands], a1[numBands], a2[numBands], weight[numBands], dry;
    Lanes y1[numBands], y2[numBands];
    Lanes x1, x2;

    template <size_t NumChannels>
    VARNOX_INLINE void load (const FilterDesign::Filters& filters, const Memory& memory)
    {
        const auto weights = sumWeights (filters);
        dry = weights.dry;

        for (size_t k = 0; k < numBands; ++k)
        {
            b0[k] = filters.bands[k].b0;
            b1[k] = filters.bands[k].b1;
            b2[k] = filters.bands[k].b2;
            a1[k] = filters.bands[k].a1;
            a2[k] = filters.bands[k].a2;
            weight[k] = weights.bands[k];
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
        auto y = x * dry;

        for (size_t k = 0; k < numBands; ++k)
        {
            const auto u = directFormOne (x, x1, x2, y1[k], y2[k], b0[k], b1[k], b2[k], a1[k], a2[k]);
            y2[k] = y1[k];
            y1[k] = u;
            y = y + u * weight[k];
        }

        x2 = x1;
        x1 = x;
        return y;
    }
};

// The same six bands with two bands per register, for processors with AVX2 or AVX-512, where
// multiplies and adds fuse.
struct WideBandBank
{
    static constexpr size_t numPairs = numBands / 2;

    BandPairLanes b0[numPairs], b1[numPairs], b2[numPairs], a1[numPairs], a2[numPairs], weight[numPairs];
    BandPairLanes y1[numPairs], y2[numPairs];
    BandPairLanes x1, x2;
    double dry;

    static VARNOX_INLINE size_t lane (size_t band, size_t ch) { return (band % 2) * 2 + ch; }

    template <size_t NumChannels>
    VARNOX_INLINE void load (const FilterDesign::Filters& filters, const Memory& memory)
    {
        const auto weights = sumWeights (filters);
        dry = weights.dry;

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
                weight[pair][lane (k, ch)] = weights.bands[k];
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
        auto sum = BandPairLanes {};

        for (size_t pair = 0; pair < numPairs; ++pair)
        {
            const auto u = directFormOne (xx, x1, x2, y1[pair], y2[pair], b0[pair], b1[pair], b2[pair], a1[pair], a2[pair]);
            y2[pair] = y1[pair];
            y1[pair] = u;
            sum = sum + u * weight[pair];
        }

        x2 = x1;
        x1 = xx;
        return x * dry + __builtin_shufflevector (sum, sum, 0, 1) + __builtin_shufflevector (sum, sum, 2, 3);
    }
};

// One cut's sections, for both channels; which names the cut's memory in a channel's.
struct CutCascade
{
    using Sections = std::array<SectionLanes, maxCutStages>;
    using Which = CutMemory ChannelMemory::*;

    FilterDesign::CutCoefficients c;
    int stages;
    Sections sections;

    template <size_t NumChannels>
    VARNOX_INLINE void load (const FilterDesign::Cut& cut, const Memory& memory, Which which)
    {
        c = cut.coefficients;
        stages = cut.stages;

        for (size_t i = 0; i < maxCutStages; ++i)
            sections[i].load<NumChannels> ([&] (size_t ch) -> const BiquadMemory& { return (memory[ch].*which)[i]; });
    }

    template <size_t NumChannels>
    VARNOX_INLINE void store (Memory& memory, Which which) const
    {
        for (size_t i = 0; i < maxCutStages; ++i)
            sections[i].store<NumChannels> ([&] (size_t ch) -> BiquadMemory& { return (memory[ch].*which)[i]; });
    }

    // The section count is a template argument so that the sections unroll and their memory
    // stays in registers for the whole run.
    template <size_t Stages>
    VARNOX_INLINE void run (Lanes* samples, int count)
    {
        std::array<SectionLanes, Stages> running;
        std::copy_n (sections.begin(), Stages, running.begin());

        for (int n = 0; n < count; ++n)
        {
            auto x = samples[n];

            for (auto& section : running)
                x = section.process (c, x);

            samples[n] = x;
        }

        std::copy (running.begin(), running.end(), sections.begin());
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

// The filters that gliding bands are leaving, run beside BandBank's on the same input history.
struct OutgoingBands
{
    FilterDesign::BandCoefficients c[numBands];
    Lanes y1[numBands], y2[numBands];

    template <size_t NumChannels>
    VARNOX_INLINE void load (const Glides& glides)
    {
        for (size_t k = 0; k < numBands; ++k)
        {
            c[k] = glides.bands[k].from;
            y1[k] = y2[k] = Lanes {};

            for (size_t ch = 0; ch < NumChannels; ++ch)
            {
                y1[k][ch] = sanitise (glides.bands[k].fromMemory[ch].y1);
                y2[k][ch] = sanitise (glides.bands[k].fromMemory[ch].y2);
            }
        }
    }

    template <size_t NumChannels>
    VARNOX_INLINE void store (Glides& glides) const
    {
        for (size_t k = 0; k < numBands; ++k)
            for (size_t ch = 0; ch < NumChannels; ++ch)
                glides.bands[k].fromMemory[ch] = { 0, 0, y1[k][ch], y2[k][ch] };
    }

    VARNOX_INLINE Lanes process (size_t k, Lanes x, Lanes x1, Lanes x2)
    {
        const auto u = directFormOne (x, x1, x2, y1[k], y2[k], c[k].b0, c[k].b1, c[k].b2, c[k].a1, c[k].a2);
        y2[k] = y1[k];
        y1[k] = u;
        return u;
    }
};

// The output stage's two shelves in series, for both channels.
struct ShelfPair
{
    FilterDesign::BandCoefficients c[2];
    SectionLanes sections[2];

    template <size_t NumChannels>
    VARNOX_INLINE void load (const FilterDesign::OutputStage& output, const Memory& memory)
    {
        for (size_t i = 0; i < 2; ++i)
        {
            c[i] = output.shelves[i];
            sections[i].load<NumChannels> ([&] (size_t ch) -> const BiquadMemory& { return memory[ch].shelves[i]; });
        }
    }

    template <size_t NumChannels>
    VARNOX_INLINE void store (Memory& memory) const
    {
        for (size_t i = 0; i < 2; ++i)
            sections[i].store<NumChannels> ([&] (size_t ch) -> BiquadMemory& { return memory[ch].shelves[i]; });
    }

    VARNOX_INLINE Lanes process (Lanes x)
    {
        return sections[1].process (c[1], sections[0].process (c[0], x));
    }
};

using CutWeights = std::array<double, maxCutStages + 1>;

CutWeights cutWeights (const CutGlide& glide, int stages)
{
    CutWeights weights;

    for (size_t j = 0; j < weights.size(); ++j)
        weights[j] = (1.0 - glide.progress) * glide.from[j] + ((int) j == stages ? glide.progress : 0.0);

    return weights;
}

// The sections a mix of outputs needs: up to the last output it weighs.
int sectionsWeighed (const CutWeights& weights)
{
    for (int j = maxCutStages; j > 0; --j)
        if (weights[(size_t) j] != 0.0)
            return j;

    return 0;
}

int sectionsToRun (const CutGlide& glide, int stages)
{
    return glide.progress < 1.0 ? std::max (stages, sectionsWeighed (glide.from)) : stages;
}

VARNOX_INLINE void advance (Glides& glides)
{
    glides.lowCut.progress = std::min (1.0, glides.lowCut.progress + glides.step);
    glides.highCut.progress = std::min (1.0, glides.highCut.progress + glides.step);

    for (auto& band : glides.bands)
        band.progress = std::min (1.0, band.progress + glides.step);
}

// Sections that start running begin from silence rather than from whatever they last held.
void clearSections (Memory& memory, CutMemory ChannelMemory::*which, int first, int end)
{
    for (auto& channel : memory)
    {
        auto& m = channel.*which;

        for (auto i = first; i < end; ++i)
            m[(size_t) i] = {};
    }
}

void retargetCut (CutGlide& glide, int stagesBefore, int stagesAfter, Memory& memory, CutMemory ChannelMemory::*which)
{
    if (stagesBefore == stagesAfter)
        return;

    const auto now = cutWeights (glide, stagesBefore);
    clearSections (memory, which, sectionsWeighed (now), stagesAfter);
    glide.from = now;
    glide.progress = 0.0;
}

// A band has two shapes only, so a change during a glide turns it back: the two filters swap
// roles and the glide resumes from where it stood.
void reshapeBand (BandGlide& glide, const FilterDesign::BandCoefficients& current, Memory& memory, size_t band)
{
    const auto turningBack = glide.progress < 1.0;

    for (size_t ch = 0; ch < memory.size(); ++ch)
    {
        auto& live = memory[ch].bands[band];
        auto& leaving = glide.fromMemory[ch];

        if (turningBack)
        {
            std::swap (live.y1, leaving.y1);
            std::swap (live.y2, leaving.y2);
        }
        else
        {
            leaving = live;
        }
    }

    glide.from = current;
    glide.progress = turningBack ? 1.0 - glide.progress : 0.0;
}

// One sample through a cut whose output mixes the outputs after each number of sections.
VARNOX_INLINE Lanes mixCut (CutCascade& cut, Lanes x, int sections, const CutWeights& weights)
{
    auto out = x * weights[0];

    for (size_t i = 0; i < (size_t) sections; ++i)
    {
        x = cut.sections[i].process (cut.c, x);
        out = out + x * weights[i + 1];
    }

    return out;
}

// One sample through the bands, each gliding band mixing its leaving filter's output into its own.
VARNOX_INLINE Lanes mixBands (BandBank& bands, OutgoingBands& leaving, const Glides& glides, Lanes x)
{
    auto y = x * bands.dry;

    for (size_t k = 0; k < numBands; ++k)
    {
        auto u = directFormOne (x, bands.x1, bands.x2, bands.y1[k], bands.y2[k],
                                bands.b0[k], bands.b1[k], bands.b2[k], bands.a1[k], bands.a2[k]);
        bands.y2[k] = bands.y1[k];
        bands.y1[k] = u;
        const auto g = glides.bands[k].progress;

        if (g < 1.0)
            u = leaving.process (k, x, bands.x1, bands.x2) * (1.0 - g) + u * g;

        y = y + u * bands.weight[k];
    }

    bands.x2 = bands.x1;
    bands.x1 = x;
    return y;
}

// While anything glides the block runs one sample at a time through the whole chain, the same
// code on every instruction set; a glide lasts a few milliseconds.
template <size_t NumChannels>
void runGliding (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    BandBank bands;
    OutgoingBands leaving;
    CutCascade lowCut, highCut;
    bands.load<NumChannels> (chain.filters, chain.memory);
    leaving.load<NumChannels> (chain.glides);
    lowCut.load<NumChannels> (chain.filters.lowCut, chain.memory, &ChannelMemory::lowCut);
    highCut.load<NumChannels> (chain.filters.highCut, chain.memory, &ChannelMemory::highCut);
    ShelfPair shelves;
    shelves.load<NumChannels> (chain.filters.output, chain.memory);

    auto& glides = chain.glides;
    const auto lowStages = chain.filters.lowCut.stages;
    const auto highStages = chain.filters.highCut.stages;
    const auto lowSections = sectionsToRun (glides.lowCut, lowStages);
    const auto highSections = sectionsToRun (glides.highCut, highStages);

    for (int n = 0; n < numSamples; ++n)
    {
        advance (glides);
        auto in = FloatLanes {};

        for (size_t ch = 0; ch < NumChannels; ++ch)
            in[ch] = samples[ch][n];

        auto x = mixCut (lowCut, sanitiseInput (__builtin_convertvector (in, Lanes)), lowSections, cutWeights (glides.lowCut, lowStages));
        x = mixCut (highCut, mixBands (bands, leaving, glides, x), highSections, cutWeights (glides.highCut, highStages));
        const auto y = __builtin_convertvector (shelves.process (x), FloatLanes);

        for (size_t ch = 0; ch < NumChannels; ++ch)
            samples[ch][n] = y[ch];
    }

    bands.store<NumChannels> (chain.memory);
    leaving.store<NumChannels> (glides);
    lowCut.store<NumChannels> (chain.memory, &ChannelMemory::lowCut);
    highCut.store<NumChannels> (chain.memory, &ChannelMemory::highCut);
    shelves.store<NumChannels> (chain.memory);
}

// The block runs in chunks, each filter group over the whole chunk in turn: every loop then
// holds only its own memory, which stays in registers.
constexpr int chunkLength = 64;

// Four frames at a time between the channels' single-precision samples and the chunk's pairs.
using Floats4 = float __attribute__ ((vector_size (4 * sizeof (float))));
using Floats8 = float __attribute__ ((vector_size (8 * sizeof (float))));
using Pairs4 = double __attribute__ ((vector_size (8 * sizeof (double))));

// As sanitiseInput, in single precision: a sample that is not finite counts as silence (x - x
// is zero for every finite x only), and the rest stay within maximumInputMagnitude.
template <typename Floats>
VARNOX_INLINE Floats sanitiseInput (Floats x)
{
    constexpr auto limit = (float) maximumInputMagnitude;
    x = (x - x) == 0.0f ? x : Floats {};
    x = x < -limit ? -limit : x;
    return x > limit ? limit : x;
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

        const auto frames = __builtin_shufflevector (sanitiseInput (side[0]), sanitiseInput (side[1]), 0, 4, 1, 5, 2, 6, 3, 7);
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

template <size_t NumChannels, typename Bands>
VARNOX_INLINE void runBlock (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    Bands bands;
    CutCascade lowCut, highCut;
    bands.template load<NumChannels> (chain.filters, chain.memory);
    lowCut.load<NumChannels> (chain.filters.lowCut, chain.memory, &ChannelMemory::lowCut);
    highCut.load<NumChannels> (chain.filters.highCut, chain.memory, &ChannelMemory::highCut);
    ShelfPair shelves;
    shelves.load<NumChannels> (chain.filters.output, chain.memory);

    Lanes chunk[chunkLength];

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto count = std::min (chunkLength, numSamples - start);
        readChunk<NumChannels> (samples, start, count, chunk);
        lowCut.run (chunk, count);

        // The output gain comes before the high cut, in the bands' weights. Without a high cut
        // the bands and the shelves share one loop, where their feedback chains overlap.
        if (highCut.stages == 0)
        {
            for (int n = 0; n < count; ++n)
                chunk[n] = shelves.process (bands.process (chunk[n]));
        }
        else
        {
            for (int n = 0; n < count; ++n)
                chunk[n] = bands.process (chunk[n]);

            highCut.run (chunk, count);

            for (int n = 0; n < count; ++n)
                chunk[n] = shelves.process (chunk[n]);
        }

        writeChunk<NumChannels> (chunk, start, count, samples);
    }

    bands.template store<NumChannels> (chain.memory);
    lowCut.store<NumChannels> (chain.memory, &ChannelMemory::lowCut);
    highCut.store<NumChannels> (chain.memory, &ChannelMemory::highCut);
    shelves.store<NumChannels> (chain.memory);
}

#if VARNOX_HAS_AVX_PATH
// AVX-512 runs the block as a pipeline. The serial sections (the low cut's, the high cut's and
// the two shelves) stand side by side in eight-lane registers, four stereo sections to a
// register, each a step behind the one before it: at every step all of them work in the same
// few instructions, where run one after another each would wait for the last. The six bands
// take the first high-cut section's input and give it their sum a few steps later, so that the
// time their sum takes never holds up the register that carries it on. Sections in front of the
// low cut pass their input on unchanged, so that the chain always ends in the last register's
// last lanes.
namespace Pipeline
{
using Octet = double __attribute__ ((vector_size (8 * sizeof (double))));
using FilterDesign::BandCoefficients;

constexpr int sectionsPerGroup = 4;
constexpr int maxGroups = (2 * maxCutStages + 2 + sectionsPerGroup - 1) / sectionsPerGroup;
constexpr int bandSteps = 4;
constexpr int chunkLength = 256;

#define VARNOX_AVX512 __attribute__ ((target ("avx512f,avx512vl,fma")))

// Four sections: the left and right lanes of the first, then of the second, and so on. The
// feedback coefficients are kept negated, so that every term is a multiply-add.
struct Group
{
    Octet b0, b1, b2, na1, na2, x1, x2, y1, y2;
};

// Bands 1 to 4 in the first register; bands 5 and 6, the dry input (a filter that passes it)
// and nothing in the second. Their shared input history is kept in every lane pair.
struct Bands
{
    static constexpr size_t numGroups = 2;
    static constexpr int numSlots = (int) numGroups * sectionsPerGroup;
    static constexpr int drySlot = numBands;

    Octet b0[numGroups], b1[numGroups], b2[numGroups], na1[numGroups], na2[numGroups], weight[numGroups];
    Octet y1[numGroups], y2[numGroups];
    Octet x1, x2;
};

// Where each section stands: identity sections first, then the low cut's, the high cut's from
// the insert on (where the bands' sum comes in), and the two shelves last.
struct Layout
{
    int groups, firstLowCut, insert, firstShelf;

    int numSections() const { return groups * sectionsPerGroup; }

    // The bands take the chain's input when there is no low cut, else the low cut's output.
    bool bandsTakeInput() const { return insert == firstLowCut; }

    // The steps between a sample entering the chain and reaching the bands, or a section.
    int bandDelay() const { return bandsTakeInput() ? 0 : insert; }
    int delay (int section) const { return section < insert ? section : bandDelay() + bandSteps - 1 + section - insert; }
    int latency() const { return delay (numSections() - 1); }
};

Layout layoutFor (const FilterDesign::Filters& filters)
{
    const auto serial = filters.lowCut.stages + filters.highCut.stages + 2;
    const auto groups = (serial + sectionsPerGroup - 1) / sectionsPerGroup;
    const auto firstLowCut = groups * sectionsPerGroup - serial;
    return { groups, firstLowCut, firstLowCut + filters.lowCut.stages, groups * sectionsPerGroup - 2 };
}

BandCoefficients asBand (const FilterDesign::CutCoefficients& c)
{
    return { c.a1, c.a2, c.b0, c.b1, c.b2 };
}

BandCoefficients sectionCoefficients (const FilterDesign::Filters& filters, const Layout& layout, int section)
{
    if (section < layout.firstLowCut)
        return FilterDesign::flatBiquad;

    if (section < layout.insert)
        return asBand (filters.lowCut.coefficients);

    if (section < layout.firstShelf)
        return asBand (filters.highCut.coefficients);

    return filters.output.shelves[(size_t) (section - layout.firstShelf)];
}

BiquadMemory* sectionMemory (ChannelMemory& memory, const Layout& layout, int section)
{
    if (section < layout.firstLowCut)
        return nullptr;

    if (section < layout.insert)
        return &memory.lowCut[(size_t) (section - layout.firstLowCut)];

    if (section < layout.firstShelf)
        return &memory.highCut[(size_t) (section - layout.insert)];

    return &memory.shelves[(size_t) (section - layout.firstShelf)];
}

// A register as four pairs of lanes, one pair a section or band: its left and right.
void setPair (Octet& lanes, int slot, Lanes pair)
{
    __builtin_memcpy (reinterpret_cast<char*> (&lanes) + sizeof (Lanes) * (size_t) slot, &pair, sizeof (pair));
}

Lanes pairAt (const Octet& lanes, int slot)
{
    Lanes pair;
    __builtin_memcpy (&pair, reinterpret_cast<const char*> (&lanes) + sizeof (Lanes) * (size_t) slot, sizeof (pair));
    return pair;
}

Lanes both (double value)
{
    return Lanes { value, value };
}

// As sanitise(), for both lanes at once.
Lanes sanitise (Lanes value)
{
    const auto magnitude = value < 0.0 ? -value : value;
    return (magnitude >= DBL_MIN) & (magnitude <= DBL_MAX) ? value : Lanes {};
}

void setCoefficients (Octet& b0, Octet& b1, Octet& b2, Octet& na1, Octet& na2, int slot, const BandCoefficients& c)
{
    setPair (b0, slot, both (c.b0));
    setPair (b1, slot, both (c.b1));
    setPair (b2, slot, both (c.b2));
    setPair (na1, slot, both (-c.a1));
    setPair (na2, slot, both (-c.a2));
}

// One filter's memory in both channels; a channel without it is silent.
struct PairMemory
{
    Lanes x1, x2, y1, y2;

    PairMemory (const BiquadMemory* left, const BiquadMemory* right)
    {
        const BiquadMemory silence;
        const auto& l = left != nullptr ? *left : silence;
        const auto& r = right != nullptr ? *right : silence;
        x1 = sanitise (Lanes { l.x1, r.x1 });
        x2 = sanitise (Lanes { l.x2, r.x2 });
        y1 = sanitise (Lanes { l.y1, r.y1 });
        y2 = sanitise (Lanes { l.y2, r.y2 });
    }
};

using Delays = long long __attribute__ ((vector_size (8 * sizeof (long long))));

struct State
{
    Layout layout;
    Delays delays[maxGroups]; // each lane's section's delay
    Group groups[maxGroups];
    Bands bands;
};

template <size_t NumChannels>
void loadSections (State& state, const FilterDesign::Filters& filters, Memory& memory)
{
    const auto& layout = state.layout;

    for (int section = 0; section < layout.numSections(); ++section)
    {
        const auto index = (size_t) (section / sectionsPerGroup);
        const auto slot = section % sectionsPerGroup;
        auto& group = state.groups[index];
        setCoefficients (group.b0, group.b1, group.b2, group.na1, group.na2, slot, sectionCoefficients (filters, layout, section));
        state.delays[index][2 * slot] = state.delays[index][2 * slot + 1] = layout.delay (section);

        const PairMemory m (sectionMemory (memory[0], layout, section), NumChannels > 1 ? sectionMemory (memory[1], layout, section) : nullptr);
        setPair (group.x1, slot, m.x1);
        setPair (group.x2, slot, m.x2);
        setPair (group.y1, slot, m.y1);
        setPair (group.y2, slot, m.y2);
    }
}

template <size_t NumChannels>
void loadBands (Bands& bands, const FilterDesign::Filters& filters, const Memory& memory)
{
    const auto weights = sumWeights (filters);

    for (int slot = 0; slot < Bands::numSlots; ++slot)
    {
        const auto group = (size_t) (slot / sectionsPerGroup);
        const auto pair = slot % sectionsPerGroup;
        const auto isBand = slot < numBands;
        const auto c = isBand ? filters.bands[(size_t) slot] : slot == Bands::drySlot ? FilterDesign::flatBiquad : BandCoefficients {};
        setCoefficients (bands.b0[group], bands.b1[group], bands.b2[group], bands.na1[group], bands.na2[group], pair, c);
        setPair (bands.weight[group], pair, both (isBand ? weights.bands[(size_t) slot] : slot == Bands::drySlot ? weights.dry : 0.0));

        const auto* left = isBand ? &memory[0].bands[(size_t) slot] : nullptr;
        const auto* right = isBand && NumChannels > 1 ? &memory[1].bands[(size_t) slot] : nullptr;
        const PairMemory m (left, right);
        setPair (bands.y1[group], pair, m.y1);
        setPair (bands.y2[group], pair, m.y2);
    }

    const PairMemory inputs (&memory[0].bands[0], NumChannels > 1 ? &memory[1].bands[0] : nullptr);

    for (int pair = 0; pair < sectionsPerGroup; ++pair)
    {
        setPair (bands.x1, pair, inputs.x1);
        setPair (bands.x2, pair, inputs.x2);
    }
}

template <size_t NumChannels>
void store (const State& state, Memory& memory)
{
    const auto& layout = state.layout;

    for (int section = 0; section < layout.numSections(); ++section)
    {
        const auto& group = state.groups[(size_t) (section / sectionsPerGroup)];
        const auto slot = section % sectionsPerGroup;
        const auto x1 = pairAt (group.x1, slot), x2 = pairAt (group.x2, slot), y1 = pairAt (group.y1, slot), y2 = pairAt (group.y2, slot);

        for (size_t ch = 0; ch < NumChannels; ++ch)
            if (auto* m = sectionMemory (memory[ch], layout, section))
                *m = { x1[ch], x2[ch], y1[ch], y2[ch] };
    }

    const auto& bands = state.bands;

    for (size_t k = 0; k < numBands; ++k)
    {
        const auto slot = (int) k % sectionsPerGroup;
        const auto y1 = pairAt (bands.y1[k / sectionsPerGroup], slot), y2 = pairAt (bands.y2[k / sectionsPerGroup], slot);

        for (size_t ch = 0; ch < NumChannels; ++ch)
            memory[ch].bands[k] = { bands.x1[ch], bands.x2[ch], y1[ch], y2[ch] };
    }
}

// Each section's input: the output the section before it gave at the last step.
VARNOX_INLINE VARNOX_AVX512 Octet shiftOn (Octet before, Octet group)
{
    return _mm512_castsi512_pd (_mm512_alignr_epi64 (_mm512_castpd_si512 (group), _mm512_castpd_si512 (before), 6));
}

// A filter's last two inputs or outputs. Steps in the middle of a chunk write the new value over
// the older one, so that nothing moves from register to register, and the two swap roles from
// one step to the next: in a swapped step the newer one is the second. Every other step, and
// every step at a chunk's ends, sees them in their own order.
template <bool Swapped>
struct History
{
    Octet& newer;
    Octet& older;

    History (Octet& first, Octet& second) : newer (Swapped ? second : first), older (Swapped ? first : second) {}
};

// Where the bands' sum enters (the lanes it takes), and how to pick the bands' input from the
// register of the section before.
struct Insert
{
    __m512i pick;
    __mmask8 lanes;
};

// A new value in a history: in the middle of a chunk over the older one; at its ends in order,
// and only where the lanes take part.
template <bool Masked, bool Swapped>
VARNOX_INLINE VARNOX_AVX512 void push (History<Swapped> history, Octet value, __mmask8 lanes)
{
    if constexpr (Masked)
    {
        history.older = _mm512_mask_mov_pd (history.older, lanes, history.newer);
        history.newer = _mm512_mask_mov_pd (history.newer, lanes, value);
    }
    else
    {
        history.older = value;
    }
}

template <bool Swapped>
VARNOX_INLINE Octet lastOutput (Group& group)
{
    return History<Swapped> (group.y1, group.y2).newer;
}

// A register's inputs: the outputs its sections and the one before gave at the last step, or
// the chain's input, or where the bands' sum enters, the sum.
template <size_t Groups, size_t InsertGroup, bool Swapped>
VARNOX_INLINE VARNOX_AVX512 Octet shiftedInput (Group (&g)[Groups], size_t k, Octet input, Octet bandsSum, const Insert& insert)
{
    const auto before = k == 0 ? input : lastOutput<Swapped> (g[k > 0 ? k - 1 : 0]);
    const auto group = lastOutput<Swapped> (g[k]);

    if (k != InsertGroup)
        return shiftOn (before, group);

    // The shift leaves the sum's lanes as they are.
    return _mm512_castsi512_pd (_mm512_mask_alignr_epi64 (_mm512_castpd_si512 (bandsSum), (__mmask8) ~insert.lanes,
                                                          _mm512_castpd_si512 (group), _mm512_castpd_si512 (before), 6));
}

struct StepResult
{
    Octet bandsSum, output;
};

// The bands' step: returns their sum in every lane pair. Their input is the chain's (FromInput)
// or the output the source register's section gave at the last step; taken from there rather
// than from the shifted inputs, it depends on the register the bands' sum enters only when both
// sections share it.
//
// Each filter here and below starts from its oldest terms and takes its new input after them, so
// that in the middle of a chunk the compiler can put the new input and output in the registers
// of the old ones, and nothing is copied. The bands add their feedback last (it is all a band
// waits for from the step before); a section adds its input last, as it comes through a shift.
template <bool Masked, bool Swapped, bool FromInput>
VARNOX_INLINE VARNOX_AVX512 Octet bandsStep (Bands& b, Group& source, const Insert& insert, Octet input)
{
    const History<Swapped> bandInputs (b.x1, b.x2);
    Octet u[Bands::numGroups];

#pragma GCC unroll 2
    for (size_t k = 0; k < Bands::numGroups; ++k)
        u[k] = History<Swapped> (b.y1[k], b.y2[k]).older * b.na2[k] + bandInputs.older * b.b2[k];

    Octet bandInput;

    if constexpr (FromInput)
        bandInput = input;
    else
        bandInput = _mm512_permutexvar_pd (insert.pick, lastOutput<Swapped> (source));

#pragma GCC unroll 2
    for (size_t k = 0; k < Bands::numGroups; ++k)
    {
        const History<Swapped> outputs (b.y1[k], b.y2[k]);
        u[k] = ((u[k] + bandInputs.newer * b.b1[k]) + bandInput * b.b0[k]) + outputs.newer * b.na1[k];
        push<Masked> (outputs, u[k], 0xff);
    }

    static_assert (Bands::numGroups == 2);
    auto sum = u[0] * b.weight[0] + u[1] * b.weight[1];

    push<Masked> (bandInputs, bandInput, 0xff);
    sum += __builtin_shufflevector (sum, sum, 4, 5, 6, 7, 0, 1, 2, 3);
    return sum + __builtin_shufflevector (sum, sum, 2, 3, 0, 1, 6, 7, 4, 5);
}

// One register's step, on its shifted inputs x; returns its outputs.
template <bool Masked, bool Swapped, typename Input>
VARNOX_INLINE VARNOX_AVX512 Octet groupStep (Group& group, Input&& x, __mmask8 lanes)
{
    const History<Swapped> inputs (group.x1, group.x2), outputs (group.y1, group.y2);
    auto y = outputs.older * group.na2 + inputs.older * group.b2;
    const Octet input = x();
    y = ((y + inputs.newer * group.b1) + outputs.newer * group.na1) + input * group.b0;
    push<Masked> (inputs, input, lanes);
    push<Masked> (outputs, y, lanes);
    return y;
}

// One step in the middle of a chunk: every section filters its sample, and the bands theirs.
// bandsSum is the sum the bands gave bandSteps - 1 steps ago; the result holds this step's sum
// and the last register's outputs.
template <size_t Groups, size_t InsertGroup, size_t Source, bool Swapped>
VARNOX_INLINE VARNOX_AVX512 StepResult step (Group (&g)[Groups], Bands& b, Octet bandsSum, const Insert& insert, Octet input)
{
    const auto sum = bandsStep<false, Swapped, Source == Groups> (b, g[Source < Groups ? Source : 0], insert, input);
    Octet output {};

#pragma GCC unroll 4
    for (size_t k = 0; k < Groups; ++k)
    {
        struct Shifted
        {
            Group (&g)[Groups];
            size_t k;
            Octet input, bandsSum;
            const Insert& insert;

            VARNOX_INLINE VARNOX_AVX512 Octet operator()() const { return shiftedInput<Groups, InsertGroup, Swapped> (g, k, input, bandsSum, insert); }
        };

        output = groupStep<false, Swapped> (g[k], Shifted { g, k, input, bandsSum, insert }, 0xff);
    }

    return { sum, output };
}

VARNOX_INLINE VARNOX_AVX512 Octet broadcastPair (const Lanes& pair)
{
    return _mm512_castps_pd (_mm512_broadcast_f32x4 (_mm_castpd_ps (_mm_loadu_pd (reinterpret_cast<const double*> (&pair)))));
}

// Stores the last pair of lanes straight from the register; the three pairs in front of the
// chunk's first are room for the lanes left out.
VARNOX_INLINE VARNOX_AVX512 void storeLastPair (Octet lanes, Lanes& pair)
{
    _mm512_mask_storeu_pd (reinterpret_cast<double*> (&pair - (sectionsPerGroup - 1)), 0xc0, lanes);
}

using Floats16 = float __attribute__ ((vector_size (16 * sizeof (float))));

// Eight frames at a time between the channels' single-precision samples and the chunk's pairs;
// the rest as every path does. Written with the instructions themselves, as GCC converts
// between float and double vectors of this width a quarter at a time.
template <size_t NumChannels>
VARNOX_INLINE VARNOX_AVX512 void readPairs (const std::array<float*, NumChannels>& samples, int start, int count, Lanes* chunk)
{
    const auto interleave = _mm512_set_epi32 (23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    auto n = 0;

    for (; n + 8 <= count; n += 8)
    {
        const auto left = _mm512_castps256_ps512 (_mm256_loadu_ps (samples[0] + start + n));
        const auto right = _mm512_castps256_ps512 (NumChannels > 1 ? _mm256_loadu_ps (samples[NumChannels - 1] + start + n) : _mm256_setzero_ps());
        const auto frames = (__m512) sanitiseInput ((Floats16) _mm512_permutex2var_ps (left, interleave, right));
        const auto high = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (frames), 1));
        _mm512_storeu_pd (reinterpret_cast<double*> (chunk + n), _mm512_cvtps_pd (_mm512_castps512_ps256 (frames)));
        _mm512_storeu_pd (reinterpret_cast<double*> (chunk + n + 4), _mm512_cvtps_pd (high));
    }

    readChunk<NumChannels> (samples, start + n, count - n, chunk + n);
}

template <size_t NumChannels>
VARNOX_INLINE VARNOX_AVX512 void writePairs (const Lanes* chunk, int start, int count, const std::array<float*, NumChannels>& samples)
{
    const auto lefts = _mm512_set_epi32 (15, 13, 11, 9, 7, 5, 3, 1, 14, 12, 10, 8, 6, 4, 2, 0);
    auto n = 0;

    for (; n + 8 <= count; n += 8)
    {
        const auto low = _mm512_cvtpd_ps (_mm512_loadu_pd (reinterpret_cast<const double*> (chunk + n)));
        const auto high = _mm512_cvtpd_ps (_mm512_loadu_pd (reinterpret_cast<const double*> (chunk + n + 4)));
        const auto frames = _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castps_pd (_mm512_castps256_ps512 (low)), _mm256_castps_pd (high), 1));
        const auto sides = _mm512_permutexvar_ps (lefts, frames);
        _mm256_storeu_ps (samples[0] + start + n, _mm512_castps512_ps256 (sides));

        if constexpr (NumChannels > 1)
            _mm256_storeu_ps (samples[1] + start + n, _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (sides), 1)));
    }

    writeChunk<NumChannels> (chunk + n, start + n, count - n, samples);
}

// The bands' sums of the last four steps, by step number.
struct SumRing
{
    static constexpr int size = 4;
    static_assert (bandSteps <= size);
    Octet sums[size] {};

    Octet& operator[] (int t) { return sums[t & (size - 1)]; }
};

// A step at the start or the end of a chunk, where only the sections whose sample is in the
// chunk take part: the later sections wait for the first samples to reach them, and the first
// ones are done before the last samples have left the chain.
template <size_t Groups, size_t InsertGroup, size_t Source>
VARNOX_INLINE VARNOX_AVX512 void maskedStep (Group (&g)[Groups], Bands& b, SumRing& sums, const Insert& insert,
                                             const State& state, Lanes* chunk, int count, int t)
{
    const auto& layout = state.layout;
    const auto now = _mm512_set1_epi64 (t);
    const auto first = _mm512_set1_epi64 (t - count);
    __mmask8 active[Groups];

    // A section takes part while t - its delay is within the chunk.
    for (size_t k = 0; k < Groups; ++k)
        active[k] = _mm512_cmple_epi64_mask ((__m512i) state.delays[k], now) & _mm512_cmpgt_epi64_mask ((__m512i) state.delays[k], first);

    const auto bandsTakePart = t >= layout.bandDelay() && t - layout.bandDelay() < count;
    const auto input = t < count ? broadcastPair (chunk[t]) : Octet {};

    // It shifts every register's outputs on before any changes, and leaves out what takes no part.
    Octet x[Groups];

    for (size_t k = 0; k < Groups; ++k)
        x[k] = shiftedInput<Groups, InsertGroup, false> (g, k, input, sums[t - (bandSteps - 1)], insert);

    sums[t] = bandsTakePart ? bandsStep<true, false, Source == Groups> (b, g[Source < Groups ? Source : 0], insert, input) : Octet {};

    for (size_t k = 0; k < Groups; ++k)
    {
        struct Shifted
        {
            Octet x;
            VARNOX_INLINE Octet operator()() const { return x; }
        };

        if (active[k] != 0)
            groupStep<true, false> (g[k], Shifted { x[k] }, active[k]);
    }

    if (t >= layout.latency())
        storeLastPair (g[Groups - 1].y1, chunk[t - layout.latency()]);
}

template <size_t Groups, size_t InsertGroup, size_t Source, bool Swapped>
VARNOX_INLINE VARNOX_AVX512 void fullStep (Group (&g)[Groups], Bands& b, Octet bandsSum, Octet& newSum, const Insert& insert,
                                           Lanes* chunk, int latency, int t)
{
    const auto result = step<Groups, InsertGroup, Source, Swapped> (g, b, bandsSum, insert, broadcastPair (chunk[t]));
    newSum = result.bandsSum;
    storeLastPair (result.output, chunk[t - latency]);
}

// One chunk through the pipeline: sample n leaves the chain latency() steps after it entered.
template <size_t Groups, size_t InsertGroup, size_t Source>
VARNOX_AVX512 void runChunk (State& state, Lanes* chunk, int count)
{
    const auto& layout = state.layout;
    Group g[Groups];
    std::copy_n (state.groups, Groups, g);
    auto b = state.bands;
    SumRing sums;

    const auto pair = layout.insert % sectionsPerGroup;
    const auto source = (layout.insert + sectionsPerGroup - 1) % sectionsPerGroup;
    const Insert insert { _mm512_set_epi64 (2 * source + 1, 2 * source, 2 * source + 1, 2 * source, 2 * source + 1, 2 * source, 2 * source + 1, 2 * source),
                          (__mmask8) (3u << (2 * pair)) };
    const auto latency = layout.latency();
    const auto end = count + latency;
    auto t = 0;

    for (; t < std::min (latency, end); ++t)
        maskedStep<Groups, InsertGroup, Source> (g, b, sums, insert, state, chunk, count, t);

    // Four steps at a time, with the bands' last sums in registers: recent[i] is the sum of the
    // steps t + i less a multiple of four.
    constexpr auto size = SumRing::size;
    constexpr auto back = size - (bandSteps - 1);
    Octet recent[size];

    for (int i = 0; i < size; ++i)
        recent[i] = sums[t + i];

    for (; t + size <= count; t += size)
    {
        fullStep<Groups, InsertGroup, Source, false> (g, b, recent[back % size], recent[0], insert, chunk, latency, t);
        fullStep<Groups, InsertGroup, Source, true> (g, b, recent[(back + 1) % size], recent[1], insert, chunk, latency, t + 1);
        fullStep<Groups, InsertGroup, Source, false> (g, b, recent[(back + 2) % size], recent[2], insert, chunk, latency, t + 2);
        fullStep<Groups, InsertGroup, Source, true> (g, b, recent[(back + 3) % size], recent[3], insert, chunk, latency, t + 3);
    }

    for (int i = 0; i < size; ++i)
        sums[t + i] = recent[i];

    for (; t < end; ++t)
        maskedStep<Groups, InsertGroup, Source> (g, b, sums, insert, state, chunk, count, t);

    std::copy_n (g, Groups, state.groups);
    state.bands = b;
}

using ChunkRunner = void (*) (State&, Lanes*, int);

// The runner for a layout: by its number of registers, the register the bands' sum enters and
// where the bands' input comes from.
template <size_t Groups, size_t InsertGroup = 0>
ChunkRunner runnerFor (const Layout& layout)
{
    if constexpr (InsertGroup + 1 < Groups)
        if (layout.insert / sectionsPerGroup > (int) InsertGroup)
            return runnerFor<Groups, InsertGroup + 1> (layout);

    if (layout.bandsTakeInput())
        return runChunk<Groups, InsertGroup, Groups>;

    if constexpr (InsertGroup > 0)
        if (layout.insert % sectionsPerGroup == 0)
            return runChunk<Groups, InsertGroup, InsertGroup - 1>;

    return runChunk<Groups, InsertGroup, InsertGroup>;
}

ChunkRunner runnerFor (const Layout& layout)
{
    switch (layout.groups)
    {
        case 1: return runnerFor<1> (layout);
        case 2: return runnerFor<2> (layout);
        case 3: return runnerFor<3> (layout);
        default: return runnerFor<maxGroups> (layout);
    }
}

template <size_t NumChannels>
VARNOX_AVX512 void run (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    State state;
    state.layout = layoutFor (chain.filters);
    loadSections<NumChannels> (state, chain.filters, chain.memory);
    loadBands<NumChannels> (state.bands, chain.filters, chain.memory);
    const auto runner = runnerFor (state.layout);

    alignas (64) Lanes storage[chunkLength + sectionsPerGroup];
    const auto chunk = storage + sectionsPerGroup;

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto count = std::min (chunkLength, numSamples - start);
        readPairs<NumChannels> (samples, start, count, chunk);
        runner (state, chunk, count);
        writePairs<NumChannels> (chunk, start, count, samples);
    }

    store<NumChannels> (state, chain.memory);
}
} // namespace Pipeline

template <size_t NumChannels>
__attribute__ ((target ("avx2,fma"))) void runWithAvx2 (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    runBlock<NumChannels, WideBandBank> (chain, samples, numSamples);
}

// The same code again with AVX-512's thirty-two registers, where every filter's memory fits.
template <size_t NumChannels>
__attribute__ ((target ("avx512f,avx512vl,fma"))) void runWithAvx512 (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    Pipeline::run<NumChannels> (chain, samples, numSamples);
}
#endif

template <size_t NumChannels>
void runChannels (Chain& chain, InstructionSet set, std::array<float*, NumChannels> samples, int numSamples)
{
    if (isGliding (chain.glides))
        return runGliding<NumChannels> (chain, samples, numSamples);

   #if VARNOX_HAS_AVX_PATH
    if (set == InstructionSet::avx512)
        return runWithAvx512<NumChannels> (chain, samples, numSamples);

    if (set == InstructionSet::avx2)
        return runWithAvx2<NumChannels> (chain, samples, numSamples);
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
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        sets.push_back (InstructionSet::avx2);

    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("fma"))
        sets.push_back (InstructionSet::avx512);
   #endif

    return sets;
}

bool isGliding (const Glides& glides)
{
    return glides.lowCut.progress < 1.0 || glides.highCut.progress < 1.0
           || std::any_of (glides.bands.begin(), glides.bands.end(), [] (const BandGlide& band) { return band.progress < 1.0; });
}

void changeFilters (Chain& chain, const FilterDesign::Filters& next, double step)
{
    auto& glides = chain.glides;
    glides.step = step;
    retargetCut (glides.lowCut, chain.filters.lowCut.stages, next.lowCut.stages, chain.memory, &ChannelMemory::lowCut);
    retargetCut (glides.highCut, chain.filters.highCut.stages, next.highCut.stages, chain.memory, &ChannelMemory::highCut);

    for (size_t k = 0; k < numBands; ++k)
        if (next.shapes[k] != chain.filters.shapes[k])
            reshapeBand (glides.bands[k], chain.filters.bands[k], chain.memory, k);

    chain.filters = next;
}

void setFilters (Chain& chain, const FilterDesign::Filters& next)
{
    const auto& glides = chain.glides;
    clearSections (chain.memory, &ChannelMemory::lowCut, sectionsWeighed (cutWeights (glides.lowCut, chain.filters.lowCut.stages)),
                   next.lowCut.stages);
    clearSections (chain.memory, &ChannelMemory::highCut, sectionsWeighed (cutWeights (glides.highCut, chain.filters.highCut.stages)),
                   next.highCut.stages);
    chain.glides = {};
    chain.filters = next;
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
