#pragma once

#include "FilterDesign.h"

#include <array>
#include <cstddef>
#include <vector>

// The per-sample work: a block of one or two channels through the low cut, the six parallel
// bands, the high cut and the output stage, both channels side by side in vector lanes.
namespace EQKernels
{
// The instructions the filters run on: SSE2 (two doubles per register, every x86-64 has it),
// AVX2 with fused multiply-adds (four) or AVX-512 (eight). The sets differ only in rounding,
// far below what can be heard.
enum class InstructionSet { sse2, avx2, avx512 };

// The sets this processor can run, SSE2 first and the best last.
std::vector<InstructionSet> supportedInstructionSets();
InstructionSet bestInstructionSet();

struct BiquadMemory
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

using CutMemory = std::array<BiquadMemory, FilterDesign::maxCutStages>;

// What one channel's filters carry from one block into the next.
struct ChannelMemory
{
    std::array<BiquadMemory, FilterDesign::numBands> bands {};
    CutMemory lowCut, highCut;
    std::array<BiquadMemory, 2> shelves {};
};

// A cut changing its number of sections. Its output mixes the outputs after 0 to maxCutStages
// sections: from the mix it gave when the change came (from) to the designed number alone, as
// progress goes from 0 to 1. Mixing outputs rather than coefficients keeps the level moving
// evenly however many sections come or go.
struct CutGlide
{
    std::array<double, FilterDesign::maxCutStages + 1> from {};
    double progress = 1;
};

// A band changing shape: the filter it had runs on beside the new one with its own output
// memory (the input history is shared) and fades out as progress goes from 0 to 1.
struct BandGlide
{
    FilterDesign::BandCoefficients from;
    std::array<BiquadMemory, 2> fromMemory {};
    double progress = 1;
};

// The changes under way; every progress at 1 means none, and the block runs at full speed.
struct Glides
{
    double step = 0; // progress per sample
    CutGlide lowCut, highCut;
    std::array<BandGlide, FilterDesign::numBands> bands {};
};

// Room for the AVX-512 path's registers, which it keeps from block to block and builds again only
// when the filters differ from those it was built for. That path's own code alone reads it.
struct alignas (64) PipelineRoom
{
    std::array<std::byte, 4096> registers;
    FilterDesign::Filters builtFor;
    bool isBuilt = false;
};

// What a block runs with: the filters it reads, the memory it carries on and the changes under way.
struct Chain
{
    FilterDesign::Filters filters;
    std::array<ChannelMemory, 2> memory {};
    Glides glides;
    PipelineRoom pipeline;
};

// Puts next in the chain's place. A band that changes shape, and a cut that changes its number
// of sections, glide there over 1 / step samples; setFilters() puts next in place at once.
// Either way a section that comes into use starts from silence, never from old memory.
void changeFilters (Chain& chain, const FilterDesign::Filters& next, double step);
void setFilters (Chain& chain, const FilterDesign::Filters& next);

// Whether any glide is under way.
bool isGliding (const Glides& glides);

// Filters the first one or two of numChannels channels in place, on the given instruction set
// (which must be supported); further channels are left alone.
void run (Chain& chain, InstructionSet set, float* const* channels, int numChannels, int numSamples);
} // namespace EQKernels
