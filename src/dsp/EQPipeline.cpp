#include "EQKernelsShared.h"

#if VARNOX_HAS_AVX_PATH

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <immintrin.h>

namespace EQKernels
{
namespace
{
using namespace Shared;

// AVX-512 runs the block as a pipeline. The serial sections (the low cut's, the high cut's and
// the two shelves) stand side by side in eight-lane registers, four stereo sections to a
// register, each a step behind the one before it: at every step all of them work in the same
// few instructions, where run one after another each would wait for the last. The six bands
// take the low cut's output (the chain's input without a low cut), and their sum enters the
// section after the low cut (the first of the high cut, or of the shelves) bandSteps - 1 steps
// later, so that the time the sum takes never holds up the register that carries it on.
// Sections in front of the low cut pass their input on unchanged, so that the chain always ends
// in the last register's last lanes.
namespace Pipeline
{
using Octet = double __attribute__ ((vector_size (8 * sizeof (double))));
using FilterDesign::BandCoefficients;

constexpr int sectionsPerGroup = 4;
constexpr int maxGroups = (2 * maxCutStages + 2 + sectionsPerGroup - 1) / sectionsPerGroup;
static_assert (maxGroups == 4, "runnerFor() below picks a runner for one to four registers");

// Every chunk pays for filling and emptying the pipeline (about twenty steps with both cuts at
// 36 dB/oct): chunks of 1024 frames, 17 KB of stack, keep that to a few percent at the block
// lengths hosts use most.
constexpr int chunkLength = 1024;

// The bands' sum enters bandSteps - 1 steps after they take their sample: the forty-odd cycles
// from the low cut's output through the bands to the next section's input then hold up none of
// those steps, even where both sections share a register.
constexpr int bandSteps = 4;
static_assert (bandSteps >= 2, "a step takes the sum of an earlier one");

#define VARNOX_AVX512 __attribute__ ((target ("avx512f,avx512vl,fma")))

// Four sections: the left and right lanes of the first, then of the second, and so on. The
// feedback coefficients are kept negated, so that every term is a multiply-add.
struct Group
{
    Octet b0, b1, b2, na1, na2, x1, x2, y1, y2;
};

// Bands 1 to 4 in the first register; bands 5 and 6, the dry input (a filter that passes it)
// and nothing in the second. Their shared input history is kept in every lane pair.
//
// Each runs on its weight in the bands' sum: its numerator, and so its output and output memory,
// scaled by it, so that the sum takes one add where weighing it took two instructions. Memory
// comes in and goes out unscaled, as every other path keeps it.
struct Bands
{
    static constexpr size_t numGroups = 2;
    static constexpr int numSlots = (int) numGroups * sectionsPerGroup;
    static constexpr int drySlot = numBands;

    Octet b0[numGroups], b1[numGroups], b2[numGroups], na1[numGroups], na2[numGroups];
    Octet y1[numGroups], y2[numGroups];
    Octet x1, x2;
};

// Where each section stands: identity sections first, then the low cut's, the high cut's from
// the insert on (where the bands' sum comes in), and the two shelves last.
struct Layout
{
    int groups, firstLowCut, insert;

    int numSections() const { return groups * sectionsPerGroup; }
    int firstShelf() const { return numSections() - 2; }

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
    return { groups, firstLowCut, firstLowCut + filters.lowCut.stages };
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

    if (section < layout.firstShelf())
        return asBand (filters.highCut.coefficients);

    return filters.output.shelves[(size_t) (section - layout.firstShelf())];
}

BiquadMemory* sectionMemory (ChannelMemory& memory, const Layout& layout, int section)
{
    if (section < layout.firstLowCut)
        return nullptr;

    if (section < layout.insert)
        return &memory.lowCut[(size_t) (section - layout.firstLowCut)];

    if (section < layout.firstShelf())
        return &memory.highCut[(size_t) (section - layout.insert)];

    return &memory.shelves[(size_t) (section - layout.firstShelf())];
}

// A register's four pairs of lanes, one pair a section or band (its left and right), each pair
// one value.
VARNOX_INLINE VARNOX_AVX512 Octet pairsOf (double first, double second, double third, double fourth)
{
    return Octet { first, first, second, second, third, third, fourth, fourth };
}

// Memory moves between the channels' filters and the registers four filters at a time. One
// filter's two channels make a register of pairs (x1, x2, y1, y2), and four such registers, as a
// transpose of four by four pairs, become a register's x1, x2, y1 and y2 (and back: the
// transpose is its own inverse).
using FourRegisters = std::array<Octet, 4>;

// The even pairs of first, then of second, or the odd ones.
VARNOX_INLINE VARNOX_AVX512 Octet evenPairs (Octet first, Octet second)
{
    return __builtin_shufflevector (first, second, 0, 1, 4, 5, 8, 9, 12, 13);
}

VARNOX_INLINE VARNOX_AVX512 Octet oddPairs (Octet first, Octet second)
{
    return __builtin_shufflevector (first, second, 2, 3, 6, 7, 10, 11, 14, 15);
}

VARNOX_INLINE VARNOX_AVX512 FourRegisters transposePairs (const FourRegisters& r)
{
    const auto front = evenPairs (r[0], r[1]), frontOdd = oddPairs (r[0], r[1]);
    const auto back = evenPairs (r[2], r[3]), backOdd = oddPairs (r[2], r[3]);
    return { evenPairs (front, back), evenPairs (frontOdd, backOdd), oddPairs (front, back), oddPairs (frontOdd, backOdd) };
}

VARNOX_INLINE VARNOX_AVX512 Octet firstPairEverywhere (Octet lanes)
{
    return __builtin_shufflevector (lanes, lanes, 0, 1, 0, 1, 0, 1, 0, 1);
}

using Quad = double __attribute__ ((vector_size (4 * sizeof (double))));
static_assert (sizeof (BiquadMemory) == sizeof (Quad), "a filter's memory is x1, x2, y1, y2 and nothing else");

// One filter's memory in both channels, as pairs; what is not finite, or too small for a normal
// double, counts as silence (sanitise() for each value, in AVX-512's own compares: GCC's generic
// vector compares cost more here than the whole load).
VARNOX_INLINE VARNOX_AVX512 Octet loadFilter (const BiquadMemory& left, const BiquadMemory& right)
{
    Quad l, r;
    __builtin_memcpy (&l, &left.x1, sizeof (l));
    __builtin_memcpy (&r, &right.x1, sizeof (r));
    const auto pairs = __builtin_shufflevector (l, r, 0, 4, 1, 5, 2, 6, 3, 7);
    const auto magnitude = _mm512_abs_pd (pairs);
    const auto normal = _mm512_cmp_pd_mask (magnitude, _mm512_set1_pd (DBL_MIN), _CMP_GE_OQ)
                        & _mm512_cmp_pd_mask (magnitude, _mm512_set1_pd (DBL_MAX), _CMP_LE_OQ);
    return _mm512_maskz_mov_pd (normal, pairs);
}

VARNOX_INLINE VARNOX_AVX512 void storeFilter (Octet pairs, BiquadMemory& left, BiquadMemory& right)
{
    const Quad l = __builtin_shufflevector (pairs, pairs, 0, 2, 4, 6), r = __builtin_shufflevector (pairs, pairs, 1, 3, 5, 7);
    __builtin_memcpy (&left.x1, &l, sizeof (l));
    __builtin_memcpy (&right.x1, &r, sizeof (r));
}

// Where a register's four filters keep their memory in each channel. A filter without memory,
// or a channel the block does not have, reads silence and writes to a scratch place.
struct Places
{
    std::array<BiquadMemory*, sectionsPerGroup> left, right;

    VARNOX_INLINE VARNOX_AVX512 FourRegisters load() const
    {
        FourRegisters filters;

        for (size_t slot = 0; slot < sectionsPerGroup; ++slot)
            filters[slot] = loadFilter (*left[slot], *right[slot]);

        return transposePairs (filters);
    }

    VARNOX_INLINE VARNOX_AVX512 void store (const FourRegisters& histories) const
    {
        const auto filters = transposePairs (histories);

        for (size_t slot = 0; slot < sectionsPerGroup; ++slot)
            storeFilter (filters[slot], *left[slot], *right[slot]);
    }
};

using Delays = long long __attribute__ ((vector_size (8 * sizeof (long long))));

struct State
{
    Layout layout;
    Delays delays[maxGroups]; // the delay of each lane's section
    Group groups[maxGroups];
    Bands bands;
    Octet bandScales[Bands::numGroups], bandUnscales[Bands::numGroups]; // the bands' output memory, in and out
    bool weightsScale;
};

// A band weight further than this from 1 (the design's are within 0.7 to 1.5) leaves the block
// to another path: its scaled memory could lose precision or overflow.
constexpr double furthestBandWeight = 1.0e6;

template <size_t NumChannels>
Places sectionPlaces (Memory& memory, const Layout& layout, size_t group, BiquadMemory& scratch)
{
    Places places;

    for (size_t slot = 0; slot < sectionsPerGroup; ++slot)
    {
        const auto section = (int) (group * sectionsPerGroup + slot);
        auto* left = sectionMemory (memory[0], layout, section);
        auto* right = NumChannels > 1 ? sectionMemory (memory[1], layout, section) : nullptr;
        places.left[slot] = left != nullptr ? left : &scratch;
        places.right[slot] = right != nullptr ? right : &scratch;
    }

    return places;
}

template <size_t NumChannels>
Places bandPlaces (Memory& memory, size_t group, BiquadMemory& scratch)
{
    Places places;

    for (size_t slot = 0; slot < sectionsPerGroup; ++slot)
    {
        const auto band = group * sectionsPerGroup + slot;
        places.left[slot] = band < numBands ? &memory[0].bands[band] : &scratch;
        places.right[slot] = band < numBands && NumChannels > 1 ? &memory[1].bands[band] : &scratch;
    }

    return places;
}

using FourFilters = std::array<BandCoefficients, sectionsPerGroup>;

// A register's coefficients from its four filters', the numerators scaled by numeratorScale.
VARNOX_INLINE VARNOX_AVX512 void setCoefficients (Octet& b0, Octet& b1, Octet& b2, Octet& na1, Octet& na2, const FourFilters& c,
                                                  Octet numeratorScale)
{
    b0 = pairsOf (c[0].b0, c[1].b0, c[2].b0, c[3].b0) * numeratorScale;
    b1 = pairsOf (c[0].b1, c[1].b1, c[2].b1, c[3].b1) * numeratorScale;
    b2 = pairsOf (c[0].b2, c[1].b2, c[2].b2, c[3].b2) * numeratorScale;
    na1 = -pairsOf (c[0].a1, c[1].a1, c[2].a1, c[3].a1);
    na2 = -pairsOf (c[0].a2, c[1].a2, c[2].a2, c[3].a2);
}

// The registers' coefficients and each lane's delay, which depend on the filters alone.
VARNOX_AVX512 void buildSections (State& state, const FilterDesign::Filters& filters)
{
    const auto& layout = state.layout;

    for (size_t k = 0; k < (size_t) layout.groups; ++k)
    {
        FourFilters c;

        for (size_t slot = 0; slot < sectionsPerGroup; ++slot)
            c[slot] = sectionCoefficients (filters, layout, (int) (k * sectionsPerGroup + slot));

        auto& group = state.groups[k];
        setCoefficients (group.b0, group.b1, group.b2, group.na1, group.na2, c, pairsOf (1.0, 1.0, 1.0, 1.0));

        const auto sections = Delays { 0, 0, 1, 1, 2, 2, 3, 3 } + (long long) (k * sectionsPerGroup);
        state.delays[k] = sections < layout.insert ? sections : sections + (layout.bandDelay() + bandSteps - 1 - layout.insert);
    }
}

VARNOX_AVX512 void buildBands (State& state, const FilterDesign::Filters& filters)
{
    const auto weights = sumWeights (filters);
    const auto& w = weights.bands;
    const Octet weight[] { pairsOf (w[0], w[1], w[2], w[3]), pairsOf (w[4], w[5], weights.dry, 0.0) };
    auto& bands = state.bands;

    const auto& c = filters.bands;
    const FourFilters slots[] { { c[0], c[1], c[2], c[3] }, { c[4], c[5], FilterDesign::flatBiquad, {} } };
    static_assert (Bands::drySlot == 6 && Bands::numSlots == 8, "the bands' second register holds bands 5 and 6, the dry input and nothing");

    for (size_t k = 0; k < Bands::numGroups; ++k)
        setCoefficients (bands.b0[k], bands.b1[k], bands.b2[k], bands.na1[k], bands.na2[k], slots[k], weight[k]);

    // The dry input and the empty slot keep no memory.
    state.bandScales[0] = weight[0];
    state.bandScales[1] = pairsOf (w[4], w[5], 1.0, 1.0);

    for (size_t k = 0; k < Bands::numGroups; ++k)
        state.bandUnscales[k] = 1.0 / state.bandScales[k];

    state.weightsScale = std::all_of (w.begin(), w.end(), [] (double bandWeight)
    {
        const auto distance = std::abs (bandWeight);
        return distance >= 1.0 / furthestBandWeight && distance <= furthestBandWeight;
    });
}

// Whether two designs are the same to the last bit, part by part (the padding between them, which
// a copy need not keep, left out).
template <typename Part>
bool sameBits (const Part& a, const Part& b)
{
    return std::memcmp (&a, &b, sizeof (Part)) == 0;
}

bool sameFilters (const FilterDesign::Filters& a, const FilterDesign::Filters& b)
{
    static_assert (sizeof (a.bands) + sizeof (a.bandWeights) + sizeof (a.shapes) + 2 * sizeof (FilterDesign::Cut) + sizeof (a.output)
                       == sizeof (FilterDesign::Filters),
                   "every part of the filters is compared");
    static_assert (sizeof (a.output) == sizeof (a.output.gain) + sizeof (a.output.shelves));

    return sameBits (a.bands, b.bands) && sameBits (a.bandWeights, b.bandWeights) && sameBits (a.shapes, b.shapes)
           && sameBits (a.lowCut.coefficients, b.lowCut.coefficients) && a.lowCut.stages == b.lowCut.stages
           && sameBits (a.highCut.coefficients, b.highCut.coefficients) && a.highCut.stages == b.highCut.stages
           && sameBits (a.output.gain, b.output.gain) && sameBits (a.output.shelves, b.output.shelves);
}

// The registers for the chain's filters: kept in the chain and built again only when its filters
// have changed.
VARNOX_AVX512 State& builtState (Chain& chain)
{
    static_assert (sizeof (State) <= sizeof (PipelineRoom::registers) && alignof (State) <= alignof (PipelineRoom),
                   "the chain keeps room for the pipeline's registers");
    static_assert (std::is_trivially_copyable_v<State> && std::is_trivially_destructible_v<State>,
                   "the chain copies the room as bytes and never destroys what it holds");

    auto& room = chain.pipeline;

    if (room.isBuilt && sameFilters (room.builtFor, chain.filters))
        return *std::launder (reinterpret_cast<State*> (room.registers.data()));

    auto& state = *::new (room.registers.data()) State;
    state.layout = layoutFor (chain.filters);
    buildSections (state, chain.filters);
    buildBands (state, chain.filters);
    room.builtFor = chain.filters;
    room.isBuilt = true;
    return state;
}

template <size_t NumChannels>
VARNOX_AVX512 void load (State& state, Memory& memory)
{
    BiquadMemory silence;

    for (size_t k = 0; k < (size_t) state.layout.groups; ++k)
    {
        const auto histories = sectionPlaces<NumChannels> (memory, state.layout, k, silence).load();
        auto& group = state.groups[k];
        group.x1 = histories[0];
        group.x2 = histories[1];
        group.y1 = histories[2];
        group.y2 = histories[3];
    }

    auto& bands = state.bands;

    for (size_t k = 0; k < Bands::numGroups; ++k)
    {
        const auto histories = bandPlaces<NumChannels> (memory, k, silence).load();

        // The bands share their input history: the first band's is every band's.
        if (k == 0)
        {
            bands.x1 = firstPairEverywhere (histories[0]);
            bands.x2 = firstPairEverywhere (histories[1]);
        }

        bands.y1[k] = histories[2] * state.bandScales[k];
        bands.y2[k] = histories[3] * state.bandScales[k];
    }
}

template <size_t NumChannels>
VARNOX_AVX512 void store (const State& state, Memory& memory)
{
    const auto& layout = state.layout;
    BiquadMemory scratch;

    for (size_t k = 0; k < (size_t) layout.groups; ++k)
    {
        const auto& group = state.groups[k];
        sectionPlaces<NumChannels> (memory, layout, k, scratch).store ({ group.x1, group.x2, group.y1, group.y2 });
    }

    const auto& bands = state.bands;

    for (size_t k = 0; k < Bands::numGroups; ++k)
        bandPlaces<NumChannels> (memory, k, scratch).store ({ bands.x1, bands.x2, bands.y1[k] * state.bandUnscales[k], bands.y2[k] * state.bandUnscales[k] });
}

// Each section's input: the output the section before it gave at the last step.
VARNOX_INLINE VARNOX_AVX512 Octet shiftOn (Octet before, Octet group)
{
    return _mm512_castsi512_pd (_mm512_alignr_epi64 (_mm512_castpd_si512 (group), _mm512_castpd_si512 (before), 6));
}

// A filter's last two inputs or outputs. A step writes the new value over the older one, so that
// nothing moves from register to register, and the two swap roles from one step to the next: in
// a swapped step the newer one is the second. Every other step sees them in their own order.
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

// A new value in a history, written over the older one.
template <bool Swapped>
VARNOX_INLINE VARNOX_AVX512 void push (History<Swapped> history, Octet value)
{
    history.older = value;
}

template <bool Swapped>
VARNOX_INLINE VARNOX_AVX512 Octet lastOutput (Group& group)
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
template <bool Swapped, bool FromInput>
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
        push (outputs, u[k]);
    }

    static_assert (Bands::numGroups == 2);
    auto sum = u[0] + u[1];

    push (bandInputs, bandInput);
    sum += __builtin_shufflevector (sum, sum, 4, 5, 6, 7, 0, 1, 2, 3);
    return sum + __builtin_shufflevector (sum, sum, 2, 3, 0, 1, 6, 7, 4, 5);
}

// One register's step, on its shifted inputs x; returns its outputs.
template <bool Swapped, typename Input>
VARNOX_INLINE VARNOX_AVX512 Octet groupStep (Group& group, Input&& x)
{
    const History<Swapped> inputs (group.x1, group.x2), outputs (group.y1, group.y2);
    auto y = outputs.older * group.na2 + inputs.older * group.b2;
    const Octet input = x();
    y = ((y + inputs.newer * group.b1) + outputs.newer * group.na1) + input * group.b0;
    push (inputs, input);
    push (outputs, y);
    return y;
}

// One step in the middle of a chunk: every section filters its sample, and the bands theirs.
// bandsSum is the sum the bands gave bandSteps - 1 steps ago; the result holds this step's sum
// and the last register's outputs.
template <size_t Groups, size_t InsertGroup, size_t Source, bool Swapped>
VARNOX_INLINE VARNOX_AVX512 StepResult step (Group (&g)[Groups], Bands& b, Octet bandsSum, const Insert& insert, Octet input)
{
    const auto sum = bandsStep<Swapped, Source == Groups> (b, g[Source < Groups ? Source : 0], insert, input);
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

        output = groupStep<Swapped> (g[k], Shifted { g, k, input, bandsSum, insert });
    }

    return { sum, output };
}

VARNOX_INLINE VARNOX_AVX512 Octet broadcastPair (const Lanes& pair)
{
    return _mm512_castps_pd (_mm512_broadcast_f32x4 (_mm_castpd_ps (_mm_loadu_pd (reinterpret_cast<const double*> (&pair)))));
}

// Stores the last pair of lanes straight from the register; the pairs in front of it are room
// for the lanes left out.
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
        const auto right = _mm512_castps256_ps512 (NumChannels > 1 ? _mm256_loadu_ps (samples[NumChannels > 1 ? 1 : 0] + start + n) : _mm256_setzero_ps());
        auto frames = (Floats16) _mm512_permutex2var_ps (left, interleave, right);
        sanitiseInPlace (frames);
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

// A chunk's first steps fill the pipeline and its last ones empty it: a section takes the chunk's
// first sample its delay's number of steps after the chain does. Every step runs every section
// all the same; a section's memory is put back as the chunk found it before its first step, and
// kept in the state after its last, so that what it does outside its own steps counts for
// nothing. At most one register's lanes start or finish at a step, so this costs far less than
// masking every step.
template <bool Swapped>
VARNOX_INLINE VARNOX_AVX512 void restore (History<Swapped> history, const Octet& newer, const Octet& older, __mmask8 lanes)
{
    history.newer = _mm512_mask_mov_pd (history.newer, lanes, newer);
    history.older = _mm512_mask_mov_pd (history.older, lanes, older);
}

template <bool Swapped>
VARNOX_INLINE VARNOX_AVX512 void keep (History<Swapped> history, Octet& newer, Octet& older, __mmask8 lanes)
{
    _mm512_mask_store_pd (&newer, lanes, history.newer);
    _mm512_mask_store_pd (&older, lanes, history.older);
}

// Before a step: the sections and bands whose delay is the step's number start from the memory
// the chunk found.
template <bool Swapped, size_t Groups>
VARNOX_INLINE VARNOX_AVX512 void startSections (Group (&g)[Groups], Bands& b, const State& state, int t)
{
    const auto now = _mm512_set1_epi64 (t);

#pragma GCC unroll 4
    for (size_t k = 0; k < Groups; ++k)
    {
        const auto starting = _mm512_cmpeq_epi64_mask ((__m512i) state.delays[k], now);

        if (starting != 0)
        {
            const auto& first = state.groups[k];
            restore (History<Swapped> (g[k].x1, g[k].x2), first.x1, first.x2, starting);
            restore (History<Swapped> (g[k].y1, g[k].y2), first.y1, first.y2, starting);
        }
    }

    if (t == state.layout.bandDelay())
    {
        const auto& first = state.bands;
        restore (History<Swapped> (b.x1, b.x2), first.x1, first.x2, 0xff);

        for (size_t k = 0; k < Bands::numGroups; ++k)
            restore (History<Swapped> (b.y1[k], b.y2[k]), first.y1[k], first.y2[k], 0xff);
    }
}

// After a step: the sections and bands of that delay have taken the chunk's last sample, and
// their memory is kept, newest first, as the next step would see it.
template <bool Swapped, size_t Groups>
VARNOX_INLINE VARNOX_AVX512 void finishSections (Group (&g)[Groups], Bands& b, State& state, int delay)
{
    const auto finished = _mm512_set1_epi64 (delay);

#pragma GCC unroll 4
    for (size_t k = 0; k < Groups; ++k)
    {
        const auto finishing = _mm512_cmpeq_epi64_mask ((__m512i) state.delays[k], finished);

        if (finishing != 0)
        {
            auto& last = state.groups[k];
            keep (History<! Swapped> (g[k].x1, g[k].x2), last.x1, last.x2, finishing);
            keep (History<! Swapped> (g[k].y1, g[k].y2), last.y1, last.y2, finishing);
        }
    }

    if (delay == state.layout.bandDelay())
    {
        auto& last = state.bands;
        keep (History<! Swapped> (b.x1, b.x2), last.x1, last.x2, 0xff);

        for (size_t k = 0; k < Bands::numGroups; ++k)
            keep (History<! Swapped> (b.y1[k], b.y2[k]), last.y1[k], last.y2[k], 0xff);
    }
}

// What a chunk's steps share.
struct ChunkSteps
{
    State& state;
    Lanes* chunk;
    int count, latency;
    Insert insert;
};

template <size_t Groups, size_t InsertGroup, size_t Source, bool Swapped, bool AtEnds>
VARNOX_INLINE VARNOX_AVX512 void chunkStep (Group (&g)[Groups], Bands& b, Octet bandsSum, Octet& newSum, const ChunkSteps& c, int t)
{
    if constexpr (AtEnds)
        if (t <= c.latency)
            startSections<Swapped> (g, b, c.state, t);

    const auto result = step<Groups, InsertGroup, Source, Swapped> (g, b, bandsSum, c.insert, broadcastPair (c.chunk[t]));
    newSum = result.bandsSum;
    storeLastPair (result.output, c.chunk[t - c.latency]);

    if constexpr (AtEnds)
        if (t >= c.count - 1)
            finishSections<Swapped> (g, b, c.state, t - (c.count - 1));
}

// Four steps, with the bands' last four sums in registers: recent[i] is the sum of the steps
// t + i less a multiple of four. At every fourth step the histories are in their own order.
constexpr int stepsAtOnce = 4;
static_assert (bandSteps <= stepsAtOnce, "a step finds the sum it takes among the last four");

template <size_t Groups, size_t InsertGroup, size_t Source, bool AtEnds>
VARNOX_INLINE VARNOX_AVX512 void fourSteps (Group (&g)[Groups], Bands& b, Octet (&recent)[stepsAtOnce], const ChunkSteps& c, int t)
{
    constexpr auto back = stepsAtOnce - (bandSteps - 1);
    chunkStep<Groups, InsertGroup, Source, false, AtEnds> (g, b, recent[back % stepsAtOnce], recent[0], c, t);
    chunkStep<Groups, InsertGroup, Source, true, AtEnds> (g, b, recent[(back + 1) % stepsAtOnce], recent[1], c, t + 1);
    chunkStep<Groups, InsertGroup, Source, false, AtEnds> (g, b, recent[(back + 2) % stepsAtOnce], recent[2], c, t + 2);
    chunkStep<Groups, InsertGroup, Source, true, AtEnds> (g, b, recent[(back + 3) % stepsAtOnce], recent[3], c, t + 3);
}

constexpr int roundUpToSteps (int n)
{
    return (n + stepsAtOnce - 1) / stepsAtOnce * stepsAtOnce;
}

// The most steps a sample takes through the chain, and the room a chunk needs on either side:
// the first steps store their outputs up to that many pairs in front of it (as whole registers,
// three pairs more), and the last ones read as far beyond its last sample.
constexpr int maxLatency = maxGroups * sectionsPerGroup - 1 + bandSteps - 1;
constexpr int chunkMargin = roundUpToSteps (maxLatency + sectionsPerGroup);

// One chunk through the pipeline: sample n leaves the chain latency() steps after it entered.
// The state's memory is the chunk's last.
template <size_t Groups, size_t InsertGroup, size_t Source>
VARNOX_AVX512 void runChunk (State& state, Lanes* chunk, int count)
{
    const auto& layout = state.layout;
    Group g[Groups];
    std::copy_n (state.groups, Groups, g);
    auto b = state.bands;

    const auto pair = layout.insert % sectionsPerGroup;
    const auto source = (layout.insert + sectionsPerGroup - 1) % sectionsPerGroup;
    const ChunkSteps c { state, chunk, count, layout.latency(),
                         { _mm512_set_epi64 (2 * source + 1, 2 * source, 2 * source + 1, 2 * source, 2 * source + 1, 2 * source, 2 * source + 1, 2 * source),
                           (__mmask8) (3u << (2 * pair)) } };

    const auto filled = roundUpToSteps (c.latency + 1);
    const auto emptying = std::max (filled, (count - 1) / stepsAtOnce * stepsAtOnce);
    const auto end = roundUpToSteps (count + c.latency);

    // The steps after the chunk's last sample take silence.
    std::fill (chunk + count, chunk + end, Lanes {});
    Octet recent[stepsAtOnce] {};
    auto t = 0;

    for (; t < filled; t += stepsAtOnce)
        fourSteps<Groups, InsertGroup, Source, true> (g, b, recent, c, t);

    for (; t < emptying; t += stepsAtOnce)
        fourSteps<Groups, InsertGroup, Source, false> (g, b, recent, c, t);

    for (; t < end; t += stepsAtOnce)
        fourSteps<Groups, InsertGroup, Source, true> (g, b, recent, c, t);
}

using ChunkRunner = void (*) (State&, Lanes*, int);

// The register the bands' sum enters is one of the first three: a fourth register is needed only
// when the cuts have eleven or more sections between them, and then at least five high-cut
// sections and the shelves, which fill the fourth, follow the sum.
constexpr size_t lastInsertGroup = 2;

// The runner for a layout: by its number of registers, the register the bands' sum enters and
// where the bands' input comes from (the chain's input, which only happens without a low cut
// and so in the first register, or the register before, or the same one).
template <size_t Groups, size_t InsertGroup = 0>
ChunkRunner runnerFor (const Layout& layout)
{
    if constexpr (InsertGroup + 1 < std::min (Groups, lastInsertGroup + 1))
        if (layout.insert / sectionsPerGroup > (int) InsertGroup)
            return runnerFor<Groups, InsertGroup + 1> (layout);

    if constexpr (InsertGroup == 0)
        if (layout.bandsTakeInput())
            return runChunk<Groups, 0, Groups>;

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
VARNOX_AVX512 bool run (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    auto& state = builtState (chain);

    // Filling and emptying the pipeline costs about a frame a step: a block shorter than twice
    // its length runs faster the AVX2 way.
    if (! state.weightsScale || numSamples < 2 * state.layout.latency())
        return false;

    load<NumChannels> (state, chain.memory);
    const auto runner = runnerFor (state.layout);

    alignas (64) Lanes storage[chunkMargin + chunkLength + chunkMargin];
    const auto chunk = storage + chunkMargin;

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto count = std::min (chunkLength, numSamples - start);
        readPairs<NumChannels> (samples, start, count, chunk);
        runner (state, chunk, count);
        writePairs<NumChannels> (chunk, start, count, samples);
    }

    store<NumChannels> (state, chain.memory);
    return true;
}
} // namespace Pipeline
} // namespace

template <size_t NumChannels>
bool runPipelined (Chain& chain, std::array<float*, NumChannels> samples, int numSamples)
{
    return Pipeline::run<NumChannels> (chain, samples, numSamples);
}

template bool runPipelined<1> (Chain&, std::array<float*, 1>, int);
template bool runPipelined<2> (Chain&, std::array<float*, 2>, int);
} // namespace EQKernels

#endif
