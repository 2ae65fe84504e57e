/*
 * A parametric equaliser made of a band set, a low cut and a high cut, filtering both channels
 * together in double-precision lanes. Each process call advances the parameter smoothers by the
 * block length and redesigns every filter's coefficients once from the smoothed values. It then
 * weights neighbouring bands and runs each sample through the low cut, the parallel band bank and
 * the high cut, in that order. Filter memory persists between blocks in the processor's state
 * arrays: it is loaded into local lane structures at the start of a block and stored back at the
 * end. prepare fixes the rate and ramp length, and reset clears memory and coefficients.
 */
#include "EQProcessor.h"

#include "NyquistLimit.h"

#include <cfloat>
#include <cmath>
#include <optional>

namespace
{
constexpr double twoPi = 6.283185307179586;
// A floor on Q keeps alpha = sin(w0) / (2Q) finite when a band's Q is zero or negative.
constexpr float minimumBandQ = 0.03f;

// Keeps the worst-case gain of the whole chain (about +55 dB) inside single precision.
constexpr double maximumInputMagnitude = 1.0e30;

// Flushes NaN, infinities and denormals (anything below DBL_MIN in magnitude) to zero, so 1e-310
// becomes 0 while 1e-300 is kept.
double sanitise (double value)
{
    return std::isfinite (value) && std::abs (value) >= DBL_MIN ? value : 0.0;
}

double sanitiseInput (double value)
{
    return juce::jlimit (-maximumInputMagnitude, maximumInputMagnitude, sanitise (value));
}

bool isFinite (const EQProcessor::BandCoefficients& c)
{
    return std::isfinite (c.a1) && std::isfinite (c.a2) && std::isfinite (c.b0) && std::isfinite (c.b1)
           && std::isfinite (c.b2);
}

// In field order a1, a2, b0, b1, b2, the band bypass sets only b0 = 1, so the band outputs its
// input and adds nothing to the sum. The cut bypass, in order b0, b1, b2, a1, a2, likewise passes
// its input unchanged.
constexpr EQProcessor::BandCoefficients bandBypass { 0, 0, 1, 0, 0 };
constexpr EQProcessor::CutCoefficients cutBypass { 1, 0, 0, 0, 0 };

// Divides through by a0 and reorders the terms into BandCoefficients' field order: a1, a2, b0, b1,
// b2.
EQProcessor::BandCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    return { a1 / a0, a2 / a0, b0 / a0, b1 / a0, b2 / a0 };
}

// The shelves map the band's Q onto their own quality range of 0.2 to 2.5.
double shelfQuality (double q)
{
    const auto qs = (q - 0.1) * 2.3 / 9.9 + 0.2;
    return qs < 0.2 ? 0.2 : std::min (qs, 2.5);
}

enum class BandShape { peak, lowShelf, highShelf };

// Audio EQ Cookbook peaking and shelving filters, Q form of alpha.
EQProcessor::BandCoefficients designBand (BandShape shape, float gainDb, float frequency, float q, double sampleRate)
{
    if (std::abs (gainDb) < 0.1f)
        return bandBypass;

    const auto w0 = twoPi * limitBelowNyquist (frequency, sampleRate) / sampleRate;
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto A = std::pow (10.0, (double) gainDb / 40.0);
    const auto safeQ = (double) std::max (q, minimumBandQ);

    EQProcessor::BandCoefficients coeffs;

    if (shape == BandShape::peak)
    {
        const auto alpha = s / (2.0 * safeQ);
        coeffs = normalised (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
    }
    else
    {
        // The shelf uses the mapped quality, and sign flips the cosine terms, turning the
        // low-shelf formulas into the high-shelf ones.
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
    return isFinite (coeffs) ? coeffs : bandBypass;
}

enum class CutType { lowCut, highCut };

// Audio EQ Cookbook high-pass (low cut) and low-pass (high cut) with a fixed Q of 1 / 1.414;
// nothing when the design is unusable (a NaN frequency, say).
std::optional<EQProcessor::CutCoefficients> designCut (CutType type, float frequency, double sampleRate)
{
    const auto w0 = twoPi * limitBelowNyquist (frequency, sampleRate) / sampleRate;
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto alpha = s / 1.414;
    const auto a0 = 1.0 + alpha;
    const auto onePlusMinusC = type == CutType::lowCut ? 1.0 + c : 1.0 - c;
    const auto b0 = onePlusMinusC / 2.0;
    const auto b1 = type == CutType::lowCut ? -onePlusMinusC : onePlusMinusC;

    // Checks a0 and every intermediate term that feeds the coefficients; a0 must also be far from
    // zero before it is used as a divisor.
    const auto usable = std::isfinite (a0) && std::abs (a0) >= 1.0e-15 && std::isfinite (b0)
                        && std::isfinite (onePlusMinusC) && std::isfinite (-2.0 * c) && std::isfinite (1.0 - alpha);

    if (! usable)
        return std::nullopt;

    // b2 always equals b0 for both cut types.
    return EQProcessor::CutCoefficients { b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
}

// Left and right travel side by side in one register (a GCC/Clang vector type, which the
// compiler maps onto SSE2 or NEON): the channels are independent, so every filter step
// serves both with one instruction. A mono buffer leaves lane 1 unused.
using Lanes = double __attribute__ ((vector_size (2 * sizeof (double))));

using ChannelMemory = std::array<EQProcessor::BiquadState, EQProcessor::numBands>;

// The six bands, for both channels. Every band sees the same input, so they share one
// input history.
struct BandBank
{
    std::array<double, EQProcessor::numBands> b0, b1, b2, a1, a2, weight;
    std::array<Lanes, EQProcessor::numBands> y1, y2;
    Lanes x1, x2;

    // The bands run in parallel, not in series. Each band adds its departure from the dry input,
    // scaled by its weight: y = x + Σ weight·(u − x). A bypassed band has u = x and contributes
    // nothing, and a weight of 0.7 adds 70% of a band's boost.
    Lanes process (Lanes x)
    {
        auto y = x;

        for (size_t k = 0; k < EQProcessor::numBands; ++k)
        {
            const auto u = x * b0[k] + x1 * b1[k] + x2 * b2[k] - y1[k] * a1[k] - y2[k] * a2[k];
            y2[k] = y1[k];
            y1[k] = u;
            y = y + (u - x) * weight[k];
        }

        // The shared input history moves on once per sample, only after every band has read it.
        x2 = x1;
        x1 = x;
        return y;
    }
};

// Memory that a bad block left non-finite or denormal starts again from silence.
template <size_t NumChannels>
BandBank loadBandBank (const std::array<EQProcessor::BandCoefficients, EQProcessor::numBands>& coeffs,
                       const std::array<double, EQProcessor::numBands>& weights,
                       const std::array<ChannelMemory, 2>& memory)
{
    BandBank bank {};

    for (size_t k = 0; k < EQProcessor::numBands; ++k)
    {
        bank.b0[k] = coeffs[k].b0;
        bank.b1[k] = coeffs[k].b1;
        bank.b2[k] = coeffs[k].b2;
        bank.a1[k] = coeffs[k].a1;
        bank.a2[k] = coeffs[k].a2;
        bank.weight[k] = weights[k];

        for (size_t ch = 0; ch < NumChannels; ++ch)
        {
            bank.y1[k][ch] = sanitise (memory[ch][k].y1);
            bank.y2[k][ch] = sanitise (memory[ch][k].y2);
        }
    }

    for (size_t ch = 0; ch < NumChannels; ++ch)
    {
        bank.x1[ch] = sanitise (memory[ch][0].x1);
        bank.x2[ch] = sanitise (memory[ch][0].x2);
    }

    return bank;
}

// Writes the shared input history into every band's slot, which keeps band 0's copy current for
// the next load.
template <size_t NumChannels>
void storeBandBank (const BandBank& bank, std::array<ChannelMemory, 2>& memory)
{
    for (size_t ch = 0; ch < NumChannels; ++ch)
        for (size_t k = 0; k < EQProcessor::numBands; ++k)
            memory[ch][k] = { bank.x1[ch], bank.x2[ch], bank.y1[k][ch], bank.y2[k][ch] };
}

// One cut's sections, for both channels.
struct CutCascade
{
    using Sections = std::array<Lanes, EQProcessor::maxCutStages>;

    EQProcessor::CutCoefficients c;
    size_t stages;
    Sections x1, x2, y1, y2;

    Lanes process (Lanes x)
    {
        for (size_t i = 0; i < stages; ++i)
        {
            const auto y = x * c.b0 + x1[i] * c.b1 + x2[i] * c.b2 - y1[i] * c.a1 - y2[i] * c.a2;
            x2[i] = x1[i];
            y2[i] = y1[i];
            x1[i] = x;
            y1[i] = y;
            x = y;
        }

        return x;
    }
};

template <size_t NumChannels>
CutCascade loadCutCascade (const EQProcessor::CutCoefficients& coeffs, int stages, const std::array<EQProcessor::CutState, 2>& memory)
{
    // Memory for all maxCutStages sections is loaded, not just the active ones, so sections
    // switched off by a lower slope keep their state through the round trip.
    CutCascade cascade { coeffs, (size_t) stages, {}, {}, {}, {} };

    for (size_t i = 0; i < EQProcessor::maxCutStages; ++i)
    {
        for (size_t ch = 0; ch < NumChannels; ++ch)
        {
            cascade.x1[i][ch] = memory[ch].x1[i];
            cascade.x2[i][ch] = memory[ch].x2[i];
            cascade.y1[i][ch] = memory[ch].y1[i];
            cascade.y2[i][ch] = memory[ch].y2[i];
        }
    }

    return cascade;
}

template <size_t NumChannels>
void storeCutCascade (const CutCascade& cascade, std::array<EQProcessor::CutState, 2>& memory)
{
    for (size_t ch = 0; ch < NumChannels; ++ch)
    {
        for (size_t i = 0; i < EQProcessor::maxCutStages; ++i)
        {
            memory[ch].x1[i] = cascade.x1[i][ch];
            memory[ch].x2[i] = cascade.x2[i][ch];
            memory[ch].y1[i] = cascade.y1[i][ch];
            memory[ch].y2[i] = cascade.y2[i][ch];
        }
    }
}
} // namespace

// Maps a section count onto a code from 0.1 upward, with 12 dB/octave per section: 1 section gives
// 0.1, 3 give 24 × 9.9 / 60 + 0.1 = 4.06, and 6 give 10.0.
float EQProcessor::slopeCodeForStages (int stages)
{
    return ((float) stages * 12.0f - 12.0f) * 9.9f / 60.0f + 0.1f;
}

// The inverse of slopeCodeForStages: code 4.06 gives a slope of 36 dB, a quotient of 3, and 3
// sections. The slope is capped at 72 dB (a quotient of 6) before rounding, and the result is
// clamped to the range 1 to maxCutStages.
int EQProcessor::stagesForSlopeCode (float code)
{
    const auto slope = (code - 0.1f) * 60.0f / 9.9f + 12.0f;

    // Written as "not at least 12" so that a NaN code also gives one section.
    const auto quotient = ! (slope >= 12.0f) ? 1.0f : std::min (slope, 72.0f) / 12.0f;
    return juce::jlimit (1, maxCutStages, (int) std::round (quotient));
}

// Pairs each smoother with the setting it follows: gain, frequency and Q for every band, then the
// two cut frequencies.
template <typename Fn>
void EQProcessor::forEachSmoother (Fn&& fn)
{
    for (size_t i = 0; i < numBands; ++i)
    {
        fn (gainSmoothers[i], bandGainDb[i]);
        fn (freqSmoothers[i], bandFreq[i]);
        fn (qSmoothers[i], bandQ[i]);
    }

    fn (lowCutFreqSmoother, lowCutFreq);
    fn (highCutFreqSmoother, highCutFreq);
}

// Ramps last 20 ms, taken as floor(rate × 0.02f). Because 0.02f lies just below 0.02, 48 kHz gives
// 959 steps. Every smoother then starts at its current setting, so no ramp follows prepare.
void EQProcessor::prepare (double newSampleRate, int)
{
    // A host that prepares at 0 Hz (or worse) keeps the previous rate rather than dividing by it.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = (float) newSampleRate;

    const auto rampSteps = (int) std::floor ((double) sampleRate * (double) 0.02f);

    forEachSmoother ([rampSteps] (Smoother& smoother, float setting)
    {
        smoother.reset (rampSteps);
        smoother.setCurrentAndTargetValue (setting);
    });
}

// Jumps every smoother straight to its setting, with no ramp.
void EQProcessor::snapToSettings()
{
    forEachSmoother ([] (Smoother& smoother, float setting) { smoother.setCurrentAndTargetValue (setting); });
}

// The zeroed coefficients are never used for filtering, because process redesigns every filter
// before it runs processChannels.
void EQProcessor::reset()
{
    bandState = {};
    lowCutState = {};
    highCutState = {};
    lowCutStages = 1;
    highCutStages = 1;
    bandCoeffs = {};
    lowCutCoeffs = {};
    highCutCoeffs = {};
}

// An empty block returns before the smoothers move. A buffer with no channels still advances them,
// and only the first two channels of a wider buffer are filtered.
void EQProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    advanceSmoothers (numSamples);
    designBands();
    designCuts();
    computeBandWeights();

    if (buffer.getNumChannels() >= 2)
        processChannels<2> (buffer);
    else if (buffer.getNumChannels() == 1)
        processChannels<1> (buffer);
}

// Advances each smoother by the whole block: skip moves numSamples − 1 steps and getNextValue one
// more, so 256 samples give 256 steps. The current value is then the setting reached at the
// block's last sample.
void EQProcessor::advanceSmoothers (int numSamples)
{
    forEachSmoother ([numSamples] (Smoother& smoother, float setting)
    {
        smoother.setTargetValue (setting);
        smoother.skip (numSamples - 1);
        smoother.getNextValue();
    });
}

// Only the first band can become a low shelf and only the last a high shelf; a shelf flag on any
// other band is ignored.
void EQProcessor::designBands()
{
    for (size_t i = 0; i < numBands; ++i)
    {
        auto shape = BandShape::peak;

        if (bandShelf[i] && i == 0)
            shape = BandShape::lowShelf;
        else if (bandShelf[i] && i == numBands - 1)
            shape = BandShape::highShelf;

        bandCoeffs[i] = designBand (shape, gainSmoothers[i].getCurrentValue(), freqSmoothers[i].getCurrentValue(),
                                    qSmoothers[i].getCurrentValue(), sampleRate);
    }
}

// The lambda returns the section count: 0 when the cut is off or its design failed, otherwise the
// count decoded from the slope code.
void EQProcessor::designCuts()
{
    // A cut that is off, or whose design is unusable, runs no sections this block.
    const auto design = [this] (bool enabled, CutType type, float code, const Smoother& freq, CutCoefficients& coeffs)
    {
        const auto designed = enabled ? designCut (type, freq.getCurrentValue(), sampleRate) : std::nullopt;
        coeffs = designed.value_or (cutBypass);
        return designed.has_value() ? stagesForSlopeCode (code) : 0;
    };

    lowCutStages = design (lowCutEnabled, CutType::lowCut, lowCutQ, lowCutFreqSmoother, lowCutCoeffs);
    highCutStages = design (highCutEnabled, CutType::highCut, highCutQ, highCutFreqSmoother, highCutCoeffs);
}

// Active bands within an octave of each other share their boost: each is weighted down to as
// little as 0.7, so that neighbouring bands do not pile up.
void EQProcessor::computeBandWeights()
{
    for (size_t k = 0; k < numBands; ++k)
    {
        bandWeights[k] = 1.0;
        const auto gainK = gainSmoothers[k].getCurrentValue();

        if (std::abs (gainK) < 0.5f)
            continue;

        for (size_t j = 0; j < numBands; ++j)
        {
            if (j == k || std::abs (gainSmoothers[j].getCurrentValue()) < 0.5f)
                continue;

            auto ratio = freqSmoothers[j].getCurrentValue() / freqSmoothers[k].getCurrentValue();

            // Folding the ratio to at least 1 makes the octave distance the same whichever band is
            // higher.
            if (ratio < 1.0f)
                ratio = 1.0f / ratio;

            const auto octaves = std::log2 (ratio);

            if (octaves < 1.0f)
                bandWeights[k] = std::min (bandWeights[k], 0.7 + 0.3 * (double) octaves);
        }
    }
}

// Works on local copies of the filter memory for speed, and writes them back only after the whole
// block is done.
template <size_t NumChannels>
void EQProcessor::processChannels (juce::AudioBuffer<float>& buffer)
{
    std::array<float*, NumChannels> samples;

    for (size_t ch = 0; ch < NumChannels; ++ch)
        samples[ch] = buffer.getWritePointer ((int) ch);

    auto bands = loadBandBank<NumChannels> (bandCoeffs, bandWeights, bandState);
    auto lowCut = loadCutCascade<NumChannels> (lowCutCoeffs, lowCutStages, lowCutState);
    auto highCut = loadCutCascade<NumChannels> (highCutCoeffs, highCutStages, highCutState);

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        auto x = Lanes {};

        // Each input sample is sanitised and clamped before it reaches any filter.
        for (size_t ch = 0; ch < NumChannels; ++ch)
            x[ch] = sanitiseInput ((double) samples[ch][n]);

        // The low cut feeds the band bank, and the high cut comes after both.
        const auto bandResult = bands.process (lowCut.process (x));

        // The high cut filters the band result as stored in single precision.
        auto stored = Lanes {};

        // Rounds each lane to float and back, reproducing the band result as it would be stored in
        // single precision.
        for (size_t ch = 0; ch < NumChannels; ++ch)
            stored[ch] = (double) (float) bandResult[ch];

        const auto y = highCut.process (stored);

        for (size_t ch = 0; ch < NumChannels; ++ch)
            samples[ch][n] = (float) y[ch];
    }

    storeBandBank<NumChannels> (bands, bandState);
    storeCutCascade<NumChannels> (lowCut, lowCutState);
    storeCutCascade<NumChannels> (highCut, highCutState);
}
