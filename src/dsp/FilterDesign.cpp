#include "FilterDesign.h"

#include "NyquistLimit.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace FilterDesign
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float minimumBandQ = 0.03f;

bool isFinite (const BandCoefficients& c)
{
    return std::isfinite (c.a1) && std::isfinite (c.a2) && std::isfinite (c.b0) && std::isfinite (c.b1)
           && std::isfinite (c.b2);
}

constexpr CutCoefficients cutBypass { 1, 0, 0, 0, 0 };

BandCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    return { a1 / a0, a2 / a0, b0 / a0, b1 / a0, b2 / a0 };
}

// The shelves map the band's Q onto their own quality range of 0.2 to 2.5.
double shelfQuality (double q)
{
    const auto qs = (q - 0.1) * 2.3 / 9.9 + 0.2;
    return qs < 0.2 ? 0.2 : std::min (qs, 2.5);
}

// Only the outer bands can be shelves.
BandShape bandShape (const EQSettings& settings, size_t band)
{
    if (settings.bandShelf[band] && band == 0)
        return BandShape::lowShelf;

    if (settings.bandShelf[band] && band == numBands - 1)
        return BandShape::highShelf;

    return BandShape::peak;
}

// Audio EQ Cookbook peaking and shelving filters, Q form of alpha.
BandCoefficients designBand (BandShape shape, float gainDb, float frequency, float q, double sampleRate)
{
    if (std::abs (gainDb) < 0.1f)
        return flatBiquad;

    const auto w0 = twoPi * limitBelowNyquist (frequency, sampleRate) / sampleRate;
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto A = std::pow (10.0, (double) gainDb / 40.0);
    const auto safeQ = (double) std::max (q, minimumBandQ);

    BandCoefficients coeffs;

    if (shape == BandShape::peak)
    {
        const auto alpha = s / (2.0 * safeQ);
        coeffs = normalised (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
    }
    else
    {
        const auto alpha = s / (2.0 * shelfQuality (safeQ));
        const auto beta = 2.0 * std::sqrt (A) * alpha;
        const auto sign = shape == BandShape::lowShelf ? 1.0 : -1.0;
        const auto numeratorBase = (A + 1.0) - sign * (A - 1.0) * c;
        const auto denominatorBase = (A + 1.0) + sign * (A - 1.0) * c;

        coeffs = normalised (A * (numeratorBase + beta),
                             sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * c),
                             A * (numeratorBase - beta),
                             denominatorBase + beta,
                             -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * c),
                             denominatorBase - beta);
    }

    // A NaN setting gives NaN coefficients: the band sits the block out.
    return isFinite (coeffs) ? coeffs : flatBiquad;
}

enum class CutType { lowCut, highCut };

// Audio EQ Cookbook high-pass (low cut) and low-pass (high cut) with a fixed Q of 1 / 1.414;
// nothing when the design is unusable (a NaN frequency, say).
std::optional<CutCoefficients> designCutSection (CutType type, float frequency, double sampleRate)
{
    const auto w0 = twoPi * limitBelowNyquist (frequency, sampleRate) / sampleRate;
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto alpha = s / 1.414;
    const auto a0 = 1.0 + alpha;
    const auto onePlusMinusC = type == CutType::lowCut ? 1.0 + c : 1.0 - c;
    const auto b0 = onePlusMinusC / 2.0;
    const auto b1 = type == CutType::lowCut ? -onePlusMinusC : onePlusMinusC;

    const auto usable = std::isfinite (a0) && std::abs (a0) >= 1.0e-15 && std::isfinite (b0)
                        && std::isfinite (onePlusMinusC) && std::isfinite (-2.0 * c) && std::isfinite (1.0 - alpha);

    if (! usable)
        return std::nullopt;

    return CutCoefficients { b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
}

// A cut that is off, or whose design is unusable, runs no sections.
Cut designCut (bool enabled, CutType type, float frequency, float slopeCode, double sampleRate)
{
    const auto designed = designCutSection (type, frequency, sampleRate);
    return { designed.value_or (cutBypass), enabled && designed.has_value() ? stagesForSlopeCode (slopeCode) : 0 };
}

// Active bands within an octave of each other share their boost: each is weighted down to as
// little as 0.7, so that neighbouring bands do not pile up.
std::array<double, numBands> bandWeights (const EQSettings& settings)
{
    std::array<double, numBands> weights;

    for (size_t k = 0; k < numBands; ++k)
    {
        weights[k] = 1.0;
        const auto gainK = settings.bandGainDb[k];

        if (std::abs (gainK) < 0.5f)
            continue;

        for (size_t j = 0; j < numBands; ++j)
        {
            if (j == k || std::abs (settings.bandGainDb[j]) < 0.5f)
                continue;

            auto ratio = settings.bandFreq[j] / settings.bandFreq[k];

            if (ratio < 1.0f)
                ratio = 1.0f / ratio;

            const auto octaves = std::log2 (ratio);

            if (octaves < 1.0f)
                weights[k] = std::min (weights[k], 0.7 + 0.3 * (double) octaves);
        }
    }

    return weights;
}
} // namespace

Filters design (const EQSettings& settings, double sampleRate)
{
    Filters filters;

    for (size_t i = 0; i < numBands; ++i)
    {
        filters.shapes[i] = bandShape (settings, i);
        filters.bands[i] = designBand (filters.shapes[i], settings.bandGainDb[i], settings.bandFreq[i],
                                       settings.bandQ[i], sampleRate);
    }

    filters.bandWeights = bandWeights (settings);
    filters.lowCut = designCut (settings.lowCutEnabled, CutType::lowCut, settings.lowCutFreq, settings.lowCutQ, sampleRate);
    filters.highCut = designCut (settings.highCutEnabled, CutType::highCut, settings.highCutFreq, settings.highCutQ, sampleRate);
    return filters;
}

float slopeCodeForStages (int stages)
{
    return ((float) stages * 12.0f - 12.0f) * 9.9f / 60.0f + 0.1f;
}

int stagesForSlopeCode (float code)
{
    const auto slope = (code - 0.1f) * 60.0f / 9.9f + 12.0f;

    // Written as "not at least 12" so that a NaN code also gives one section.
    const auto quotient = ! (slope >= 12.0f) ? 1.0f : std::min (slope, 72.0f) / 12.0f;
    return std::clamp ((int) std::round (quotient), 1, maxCutStages);
}
} // namespace FilterDesign
