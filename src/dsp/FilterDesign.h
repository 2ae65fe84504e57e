#pragma once

#include "EQSettings.h"

#include <array>

// The coefficients the engine runs, worked out from one set of settings at one sample rate.
// Pure functions: the engine calls design() whenever the ramped settings or the rate change.
namespace FilterDesign
{
constexpr int numBands = EQSettings::numBands;
constexpr int maxCutStages = 6;

// One band's biquad, normalised to a0 = 1.
struct BandCoefficients
{
    double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
};

// One second-order section of a cut, normalised to a0 = 1.
struct CutCoefficients
{
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// A band is a peak, or (band 1 only) a low shelf or (band 6 only) a high shelf.
enum class BandShape { peak, lowShelf, highShelf };

// A cut is one section repeated: stages is 0 (off or unusable) to maxCutStages. A cut that is
// off keeps the coefficients of its frequency, so that its sections can fade out on them.
struct Cut
{
    CutCoefficients coefficients;
    int stages = 1;
};

// A biquad that passes its input unchanged.
constexpr BandCoefficients flatBiquad { 0, 0, 1, 0, 0 };

// What follows the high cut: a fixed gain, then two shelves (the tone's, flat unless set).
struct OutputStage
{
    double gain = 1;
    std::array<BandCoefficients, 2> shelves { flatBiquad, flatBiquad };
};

// Everything a block is filtered with. Each band adds weight * (band output - input).
struct Filters
{
    std::array<BandCoefficients, numBands> bands {};
    std::array<double, numBands> bandWeights { 1, 1, 1, 1, 1, 1 };
    std::array<BandShape, numBands> shapes {};
    Cut lowCut, highCut;
    OutputStage output;
};

// The filters for these settings at this rate; a band or cut whose numbers are unusable (NaN)
// is left out rather than designed.
Filters design (const EQSettings& settings, double sampleRate);

// A cut's slope travels in its Q field as a code; these convert between the code and the
// number of second-order sections (12 dB/oct each).
float slopeCodeForStages (int stages);
int stagesForSlopeCode (float code);
} // namespace FilterDesign
