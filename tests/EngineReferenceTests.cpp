#include "EQProcessor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace
{
constexpr double fs = 48000.0;

// The engine's per-sample path written out plainly, one channel and one filter at a time, fed
// with the coefficients the engine designed for the block. The engine computes the same
// arithmetic in vector lanes, so the two must agree bit for bit.
struct ScalarEngine
{
    struct Memory
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        double run (double x, double b0, double b1, double b2, double a1, double a2)
        {
            const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    struct Channel
    {
        std::array<Memory, EQProcessor::numBands> bands;
        std::array<Memory, EQProcessor::maxCutStages> lowCut, highCut;
    };

    static double cascade (std::array<Memory, EQProcessor::maxCutStages>& sections, const FilterDesign::Cut& cut, double x)
    {
        const auto& c = cut.coefficients;

        for (int i = 0; i < cut.stages; ++i)
            x = sections[(size_t) i].run (x, c.b0, c.b1, c.b2, c.a1, c.a2);

        return x;
    }

    float processSample (Channel& channel, const FilterDesign::Filters& filters, float sample)
    {
        auto x = (double) sample;

        if (! std::isfinite (x) || std::abs (x) < DBL_MIN)
            x = 0.0;

        x = cascade (channel.lowCut, filters.lowCut, x);
        auto y = x;

        for (size_t k = 0; k < EQProcessor::numBands; ++k)
        {
            const auto& c = filters.bands[k];
            const auto u = channel.bands[k].run (x, c.b0, c.b1, c.b2, c.a1, c.a2);
            y = y + filters.bandWeights[k] * (u - x);
        }

        const auto stored = (float) y;
        return (float) cascade (channel.highCut, filters.highCut, (double) stored);
    }

    void processBlock (const EQProcessor& eq, juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (ch, n, processSample (channels[(size_t) ch], eq.designedFilters(), buffer.getSample (ch, n)));
    }

    std::array<Channel, 2> channels;
};

void randomiseSettings (EQProcessor& eq, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto logFrequency = [&] { return 20.0f * std::pow (1000.0f, unit (random)); };
    EQSettings settings;

    for (size_t k = 0; k < EQProcessor::numBands; ++k)
    {
        settings.bandGainDb[k] = unit (random) < 0.2f ? 0.0f : unit (random) * 36.0f - 18.0f;
        settings.bandFreq[k] = logFrequency();
        settings.bandQ[k] = 0.1f + unit (random) * 9.9f;
    }

    settings.bandShelf = { unit (random) < 0.5f, false, false, false, false, unit (random) < 0.5f };
    settings.lowCutEnabled = unit (random) < 0.7f;
    settings.lowCutFreq = logFrequency();
    settings.lowCutQ = EQProcessor::slopeCodeForStages (1 + (int) (unit (random) * 5.99f));
    settings.highCutEnabled = unit (random) < 0.7f;
    settings.highCutFreq = logFrequency();
    settings.highCutQ = EQProcessor::slopeCodeForStages (1 + (int) (unit (random) * 5.99f));
    eq.setSettings (settings);
}
} // namespace

// Random settings that change every few blocks (so ramps run and coefficients move), blocks of
// random length, noise in; mono and stereo; every instruction set this processor can run.
TEST (EngineInstructionSets, AgreeBitForBitWithThePlainPerSamplePath)
{
    for (const auto set : EQProcessor::supportedInstructionSets())
    {
        for (const int numChannels : { 1, 2 })
        {
            std::mt19937 random (7);
            EQProcessor eq;
            eq.setInstructionSet (set);
            eq.prepare (fs, 512);
            eq.reset();
            ScalarEngine reference;
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            std::uniform_int_distribution<int> blockLength (1, 700);

            for (int block = 0; block < 300; ++block)
            {
                if (block % 7 == 0)
                    randomiseSettings (eq, random);

                juce::AudioBuffer<float> buffer (numChannels, blockLength (random));

                for (int ch = 0; ch < numChannels; ++ch)
                    for (int n = 0; n < buffer.getNumSamples(); ++n)
                        buffer.setSample (ch, n, noise (random));

                juce::AudioBuffer<float> expected (buffer);
                eq.process (buffer);
                reference.processBlock (eq, expected);

                for (int ch = 0; ch < numChannels; ++ch)
                    for (int n = 0; n < buffer.getNumSamples(); ++n)
                        ASSERT_EQ (buffer.getSample (ch, n), expected.getSample (ch, n))
                            << "instruction set " << (int) set << ", " << numChannels << " channels, block " << block << ", channel " << ch << ", sample " << n;
            }
        }
    }
}
