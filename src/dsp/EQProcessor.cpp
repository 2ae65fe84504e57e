#include "EQProcessor.h"

#include "NyquistLimit.h"

#include <cfloat>
#include <cmath>
#include <optional>

// The AVX paths need GCC/Clang's x86 target attributes.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define VARNOX_HAS_AVX_PATH 1
#else
 #define VARNOX_HAS_AVX_PATH 0
#endif

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float minimumBandQ = 0.03f;

// Keeps the worst-case gain of the whole chain (about +55 dB) inside single precision.
constexpr double maximumInputMagnitude = 1.0e30;

double sanitise (double value)
{
    return std::isfinite (value) && std::abs (value) >= DBL_MIN ? value : 0.0;
}

bool isFinite (const EQProcessor::BandCoefficients& c)
{
    return std::isfinite (c.a1) && std::isfinite (c.a2) && std::isfinite (c.b0) && std::isfinite (c.b1)
           && std::isfinite (c.b2);
}

constexpr EQProcessor::BandCoefficients bandBypass { 0, 0, 1, 0, 0 };
constexpr EQProcessor::CutCoefficients cutBypass { 1, 0, 0, 0, 0 };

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

    const auto usable = std::isfinite (a0) && std::abs (a0) >= 1.0e-15 && std::isfinite (b0)
                        && std::isfinite (onePlusMinusC) && std::isfinite (-2.0 * c) && std::isfinite (1.0 - alpha);

    if (! usable)
        return std::nullopt;

    return EQProcessor::CutCoefficients { b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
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

using ChannelMemory = std::array<EQProcessor::BiquadState, EQProcessor::numBands>;
using BandMemory = std::array<ChannelMemory, 2>;
using BandWeights = std::array<double, EQProcessor::numBands>;

// Memory that a bad block left non-finite or denormal starts again from silence.
template <size_t NumChannels, typename Store>
VARNOX_INLINE void loadBandMemory (const BandMemory& memory, Store&& store)
{
    for (size_t ch = 0; ch < NumChannels; ++ch)
    {
        for (size_t k = 0; k < EQProcessor::numBands; ++k)
            store (ch, k, sanitise (memory[ch][k].y1), sanitise (memory[ch][k].y2));
    }
}

// The six bands, for both channels, two lanes at a time. Every band sees the same input, so
// they share one input history.
struct BandBank
{
    static constexpr size_t numBands = EQProcessor::numBands;

    double b0[numBands], b1[numBands], b2[numBands], a1[numBands], a2[numBands], weight[numBands];
    Lanes y1[numBands], y2[numBands];
    Lanes x1, x2;

    template <size_t NumChannels>
    VARNOX_INLINE void load (const std::array<EQProcessor::BandCoefficients, numBands>& coeffs, const BandWeights& weights,
                             const BandMemory& memory)
    {
        for (size_t k = 0; k < numBands; ++k)
        {
            b0[k] = coeffs[k].b0;
            b1[k] = coeffs[k].b1;
            b2[k] = coeffs[k].b2;
            a1[k] = coeffs[k].a1;
            a2[k] = coeffs[k].a2;
            weight[k] = weights[k];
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
            x1[ch] = sanitise (memory[ch][0].x1);
            x2[ch] = sanitise (memory[ch][0].x2);
        }
    }

    template <size_t NumChannels>
    VARNOX_INLINE void store (BandMemory& memory) const
    {
        for (size_t ch = 0; ch < NumChannels; ++ch)
            for (size_t k = 0; k < numBands; ++k)
                memory[ch][k] = { x1[ch], x2[ch], y1[k][ch], y2[k][ch] };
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
    static constexpr size_t numPairs = EQProcessor::numBands / 2;

    BandPairLanes b0[numPairs], b1[numPairs], b2[numPairs], a1[numPairs], a2[numPairs], weight[numPairs];
    BandPairLanes y1[numPairs], y2[numPairs];
    BandPairLanes x1, x2;

    static VARNOX_INLINE size_t lane (size_t band, size_t ch) { return (band % 2) * 2 + ch; }

    template <size_t NumChannels>
    VARNOX_INLINE void load (const std::array<EQProcessor::BandCoefficients, EQProcessor::numBands>& coeffs,
                             const BandWeights& weights, const BandMemory& memory)
    {
        for (size_t k = 0; k < EQProcessor::numBands; ++k)
        {
            const auto pair = k / 2;

            for (size_t ch = 0; ch < 2; ++ch)
            {
                b0[pair][lane (k, ch)] = coeffs[k].b0;
                b1[pair][lane (k, ch)] = coeffs[k].b1;
                b2[pair][lane (k, ch)] = coeffs[k].b2;
                a1[pair][lane (k, ch)] = coeffs[k].a1;
                a2[pair][lane (k, ch)] = coeffs[k].a2;
                weight[pair][lane (k, ch)] = weights[k];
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
            x1[ch] = x1[ch + 2] = sanitise (memory[ch][0].x1);
            x2[ch] = x2[ch + 2] = sanitise (memory[ch][0].x2);
        }
    }

    template <size_t NumChannels>
    VARNOX_INLINE void store (BandMemory& memory) const
    {
        for (size_t ch = 0; ch < NumChannels; ++ch)
            for (size_t k = 0; k < EQProcessor::numBands; ++k)
                memory[ch][k] = { x1[ch], x2[ch], y1[k / 2][lane (k, ch)], y2[k / 2][lane (k, ch)] };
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

// One cut's sections, for both channels.
struct CutCascade
{
    using Sections = std::array<Lanes, EQProcessor::maxCutStages>;

    EQProcessor::CutCoefficients c;
    int stages;
    Sections x1, x2, y1, y2;

    template <size_t NumChannels>
    VARNOX_INLINE void load (const EQProcessor::CutCoefficients& coeffs, int numStages, const std::array<EQProcessor::CutState, 2>& memory)
    {
        c = coeffs;
        stages = numStages;
        x1 = x2 = y1 = y2 = Sections {};

        for (size_t i = 0; i < EQProcessor::maxCutStages; ++i)
        {
            for (size_t ch = 0; ch < NumChannels; ++ch)
            {
                x1[i][ch] = memory[ch].x1[i];
                x2[i][ch] = memory[ch].x2[i];
                y1[i][ch] = memory[ch].y1[i];
                y2[i][ch] = memory[ch].y2[i];
            }
        }
    }

    template <size_t NumChannels>
    VARNOX_INLINE void store (std::array<EQProcessor::CutState, 2>& memory) const
    {
        for (size_t ch = 0; ch < NumChannels; ++ch)
        {
            for (size_t i = 0; i < EQProcessor::maxCutStages; ++i)
            {
                memory[ch].x1[i] = x1[i][ch];
                memory[ch].x2[i] = x2[i][ch];
                memory[ch].y1[i] = y1[i][ch];
                memory[ch].y2[i] = y2[i][ch];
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
VARNOX_INLINE void runBlock (EQProcessor& eq, std::array<float*, NumChannels> samples, int numSamples)
{
    Bands bands;
    CutCascade lowCut, highCut;
    bands.template load<NumChannels> (eq.bandCoeffs, eq.bandWeights, eq.bandState);
    lowCut.load<NumChannels> (eq.lowCutCoeffs, eq.lowCutStages, eq.lowCutState);
    highCut.load<NumChannels> (eq.highCutCoeffs, eq.highCutStages, eq.highCutState);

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

    bands.template store<NumChannels> (eq.bandState);
    lowCut.store<NumChannels> (eq.lowCutState);
    highCut.store<NumChannels> (eq.highCutState);
}

#if VARNOX_HAS_AVX_PATH
template <size_t NumChannels>
__attribute__ ((target ("avx"))) void runWithAvx (EQProcessor& eq, std::array<float*, NumChannels> samples, int numSamples)
{
    runBlock<NumChannels, WideBandBank> (eq, samples, numSamples);
}

// The same code again with AVX-512's thirty-two registers, where every filter's memory fits.
template <size_t NumChannels>
__attribute__ ((target ("avx512f,avx512vl"))) void runWithAvx512 (EQProcessor& eq, std::array<float*, NumChannels> samples, int numSamples)
{
    runBlock<NumChannels, WideBandBank> (eq, samples, numSamples);
}
#endif
} // namespace

std::vector<EQProcessor::InstructionSet> EQProcessor::supportedInstructionSets()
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

EQProcessor::InstructionSet EQProcessor::bestInstructionSet()
{
    static const auto best = supportedInstructionSets().back();
    return best;
}

float EQProcessor::slopeCodeForStages (int stages)
{
    return ((float) stages * 12.0f - 12.0f) * 9.9f / 60.0f + 0.1f;
}

int EQProcessor::stagesForSlopeCode (float code)
{
    const auto slope = (code - 0.1f) * 60.0f / 9.9f + 12.0f;

    // Written as "not at least 12" so that a NaN code also gives one section.
    const auto quotient = ! (slope >= 12.0f) ? 1.0f : std::min (slope, 72.0f) / 12.0f;
    return juce::jlimit (1, maxCutStages, (int) std::round (quotient));
}

template <typename Fn>
void EQProcessor::forEachSmoother (Fn&& fn)
{
    for (size_t i = 0; i < numBands; ++i)
    {
        fn (gainSmoothers[i], settings.bandGainDb[i]);
        fn (freqSmoothers[i], settings.bandFreq[i]);
        fn (qSmoothers[i], settings.bandQ[i]);
    }

    fn (lowCutFreqSmoother, settings.lowCutFreq);
    fn (highCutFreqSmoother, settings.highCutFreq);
}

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

void EQProcessor::setSettings (const EQSettings& newSettings)
{
    settings = newSettings;
}

const EQSettings& EQProcessor::getSettings() const
{
    return settings;
}

void EQProcessor::snapToSettings()
{
    forEachSmoother ([] (Smoother& smoother, float setting) { smoother.setCurrentAndTargetValue (setting); });
}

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
    designIsCurrent = false;
}

void EQProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    advanceSmoothers (numSamples);
    designFilters();

    if (buffer.getNumChannels() >= 2)
        processChannels<2> (buffer);
    else if (buffer.getNumChannels() == 1)
        processChannels<1> (buffer);
}

// Settled settings give the same coefficients block after block, so they are designed again only
// when something they depend on has changed.
void EQProcessor::designFilters()
{
    const auto inputs = smoothedSettings();

    if (designIsCurrent && inputs == designedFor && designedForRate == sampleRate)
        return;

    designBands();
    designCuts();
    computeBandWeights();
    designedFor = inputs;
    designedForRate = sampleRate;
    designIsCurrent = true;
}

EQSettings EQProcessor::smoothedSettings() const
{
    auto smoothed = settings;

    for (size_t i = 0; i < numBands; ++i)
    {
        smoothed.bandGainDb[i] = gainSmoothers[i].getCurrentValue();
        smoothed.bandFreq[i] = freqSmoothers[i].getCurrentValue();
        smoothed.bandQ[i] = qSmoothers[i].getCurrentValue();
    }

    smoothed.lowCutFreq = lowCutFreqSmoother.getCurrentValue();
    smoothed.highCutFreq = highCutFreqSmoother.getCurrentValue();
    return smoothed;
}

void EQProcessor::advanceSmoothers (int numSamples)
{
    forEachSmoother ([numSamples] (Smoother& smoother, float setting)
    {
        smoother.setTargetValue (setting);
        smoother.skip (numSamples - 1);
        smoother.getNextValue();
    });
}

void EQProcessor::designBands()
{
    for (size_t i = 0; i < numBands; ++i)
    {
        auto shape = BandShape::peak;

        if (settings.bandShelf[i] && i == 0)
            shape = BandShape::lowShelf;
        else if (settings.bandShelf[i] && i == numBands - 1)
            shape = BandShape::highShelf;

        bandCoeffs[i] = designBand (shape, gainSmoothers[i].getCurrentValue(), freqSmoothers[i].getCurrentValue(),
                                    qSmoothers[i].getCurrentValue(), sampleRate);
    }
}

void EQProcessor::designCuts()
{
    // A cut that is off, or whose design is unusable, runs no sections this block.
    const auto design = [this] (bool enabled, CutType type, float code, const Smoother& freq, CutCoefficients& coeffs)
    {
        const auto designed = enabled ? designCut (type, freq.getCurrentValue(), sampleRate) : std::nullopt;
        coeffs = designed.value_or (cutBypass);
        return designed.has_value() ? stagesForSlopeCode (code) : 0;
    };

    lowCutStages = design (settings.lowCutEnabled, CutType::lowCut, settings.lowCutQ, lowCutFreqSmoother, lowCutCoeffs);
    highCutStages = design (settings.highCutEnabled, CutType::highCut, settings.highCutQ, highCutFreqSmoother, highCutCoeffs);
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

            if (ratio < 1.0f)
                ratio = 1.0f / ratio;

            const auto octaves = std::log2 (ratio);

            if (octaves < 1.0f)
                bandWeights[k] = std::min (bandWeights[k], 0.7 + 0.3 * (double) octaves);
        }
    }
}

template <size_t NumChannels>
void EQProcessor::processChannels (juce::AudioBuffer<float>& buffer)
{
    std::array<float*, NumChannels> samples;

    for (size_t ch = 0; ch < NumChannels; ++ch)
        samples[ch] = buffer.getWritePointer ((int) ch);

   #if VARNOX_HAS_AVX_PATH
    if (instructionSet == InstructionSet::avx512)
        return runWithAvx512<NumChannels> (*this, samples, buffer.getNumSamples());

    if (instructionSet == InstructionSet::avx)
        return runWithAvx<NumChannels> (*this, samples, buffer.getNumSamples());
   #endif

    runBlock<NumChannels, BandBank> (*this, samples, buffer.getNumSamples());
}
