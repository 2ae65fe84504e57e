#include "EQKernels.h"
#include "EQKernelsShared.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace EQKernels
{
namespace
{
using namespace Shared;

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

// Two bands' left and right lanes in one AVX register: (L of band a, R of band a, L of band b,
// R of band b). Only used inside functions compiled for AVX.
using BandPairLanes = double __attribute__ ((vector_size (4 * sizeof (double))));

// The same six bands with two bands per register, for processors with AVX2, where multiplies
// and adds fuse.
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
template <size_t NumChannels>
__attribute__ ((target ("avx2,fma"))) void runWithAvx2 (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    runBlock<NumChannels, WideBandBank> (chain, samples, numSamples);
}
#endif

// Whether every sample is zero (of either sign), a few dozen at a time so that the test vectorizes.
bool isSilent (const float* samples, int numSamples)
{
    constexpr int stride = 64;

    for (int start = 0; start < numSamples; start += stride)
    {
        const auto end = std::min (numSamples, start + stride);
        std::uint32_t bits = 0;

        for (int n = start; n < end; ++n)
        {
            std::uint32_t sample;
            std::memcpy (&sample, samples + n, sizeof (sample));
            bits |= sample << 1;
        }

        if (bits != 0)
            return false;
    }

    return true;
}

// Whether the filters in use hold nothing; a section out of use is cleared when it comes back.
bool isAtRest (const ChannelMemory& memory, const FilterDesign::Filters& filters)
{
    const auto atRest = [] (const BiquadMemory& m) { return m.x1 == 0.0 && m.x2 == 0.0 && m.y1 == 0.0 && m.y2 == 0.0; };
    const auto sectionsAtRest = [&] (const CutMemory& cut, int stages) { return std::all_of (cut.begin(), cut.begin() + stages, atRest); };
    return std::all_of (memory.bands.begin(), memory.bands.end(), atRest) && sectionsAtRest (memory.lowCut, filters.lowCut.stages)
           && sectionsAtRest (memory.highCut, filters.highCut.stages) && std::all_of (memory.shelves.begin(), memory.shelves.end(), atRest);
}

// Silence into filters at rest would come out as silence: the block is left as it is, so that a
// quiet track costs next to nothing.
template <size_t NumChannels>
bool isSilenceAtRest (const Chain& chain, const std::array<float*, NumChannels>& samples, int numSamples)
{
    for (size_t ch = 0; ch < NumChannels; ++ch)
        if (! isSilent (samples[ch], numSamples) || ! isAtRest (chain.memory[ch], chain.filters))
            return false;

    return true;
}

template <size_t NumChannels>
void runChannels (Chain& chain, InstructionSet set, std::array<float*, NumChannels> samples, int numSamples)
{
    if (isGliding (chain.glides))
        return runGliding<NumChannels> (chain, samples, numSamples);

    if (isSilenceAtRest<NumChannels> (chain, samples, numSamples))
        return;

   #if VARNOX_HAS_AVX_PATH
    if (set == InstructionSet::avx512 && runPipelined<NumChannels> (chain, samples, numSamples))
        return;

    if (set == InstructionSet::avx2 || set == InstructionSet::avx512)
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
