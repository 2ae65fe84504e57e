#pragma once

#include "FilterDesign.h"

#include <array>
#include <vector>

// The per-sample work: a block of one or two channels through the low cut, the six parallel
// bands and the high cut, both channels side by side in vector lanes.
namespace EQKernels
{
// The instructions the filters run on: SSE2 (two doubles per register, every x86-64 has it),
// AVX (four, so two bands' channels at once) or AVX with AVX-512's extra registers. Every
// set gives the same output bit for bit.
enum class InstructionSet { sse2, avx, avx512 };

// The sets this processor can run, SSE2 first and the best last.
std::vector<InstructionSet> supportedInstructionSets();
InstructionSet bestInstructionSet();

struct BiquadMemory
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

struct CutMemory
{
    std::array<double, FilterDesign::maxCutStages> x1 {}, x2 {}, y1 {}, y2 {};
};

// What one channel's filters carry from one block into the next.
struct ChannelMemory
{
    std::array<BiquadMemory, FilterDesign::numBands> bands {};
    CutMemory lowCut, highCut;
};

// What a block runs with: the filters it reads and the memory it carries on.
struct Chain
{
    FilterDesign::Filters filters;
    std::array<ChannelMemory, 2> memory {};
};

// Filters the first one or two of numChannels channels in place, on the given instruction set
// (which must be supported); further channels are left alone.
void run (Chain& chain, InstructionSet set, float* const* channels, int numChannels, int numSamples);
} // namespace EQKernels
