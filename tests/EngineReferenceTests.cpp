#include "EQProcessor.h"
#include "ToneControl.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <complex>
#include <cmath>
#include <random>

namespace
{

// The engine's design written out plainly in double precision, one channel, one sample and one
// filter at a time, fed with the coefficients the engine designed for the block, and gliding as
// the engine glides: a cut whose number of sections changed mixes the outputs after each number
// of sections, and a band that changed shape mixes in the filter it left. After the high cut
// come the output gain and the two shelves, as designed (the engine applies the gain in the bands'
// weights, before the high cut: the same in exact arithmetic).
struct ScalarEngine
{
    static constexpr int numTaps = EQProcessor::maxCutStages + 1;
    using Weights = std::array<double, numTaps>;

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

    using Sections = std::array<Memory, EQProcessor::maxCutStages>;

    struct Channel
    {
        std::array<Memory, EQProcessor::numBands> bands, leavingBands;
        Sections lowCut, highCut;
        std::array<Memory, 2> shelves;
    };

    struct CutGlide
    {
        Weights from {};
        double progress = 1;

        Weights weights (int stages) const
        {
            Weights w;

            for (int j = 0; j < numTaps; ++j)
                w[(size_t) j] = (1.0 - progress) * from[(size_t) j] + (j == stages ? progress : 0.0);

            return w;
        }
    };

    struct Glides
    {
        CutGlide lowCut, highCut;
        std::array<FilterDesign::BandCoefficients, EQProcessor::numBands> leavingBands {};
        std::array<double, EQProcessor::numBands> bandProgress { 1, 1, 1, 1, 1, 1 };

        void advance (double step)
        {
            for (auto* progress : { &lowCut.progress, &highCut.progress })
                *progress = std::min (1.0, *progress + step);

            for (auto& progress : bandProgress)
                progress = std::min (1.0, progress + step);
        }
    };

    static int lastWeighed (const Weights& w)
    {
        for (int j = numTaps - 1; j > 0; --j)
            if (w[(size_t) j] != 0.0)
                return j;

        return 0;
    }

    // Sections coming into use start from silence.
    void retarget (CutGlide& glide, int before, int after, Sections Channel::*which)
    {
        if (before == after)
            return;

        const auto now = glide.weights (before);

        for (auto& channel : channels)
            for (int i = lastWeighed (now); i < after; ++i)
                (channel.*which)[(size_t) i] = {};

        glide.from = now;
        glide.progress = 0.0;
    }

    void reshape (size_t band)
    {
        auto& progress = glides.bandProgress[band];
        const auto turningBack = progress < 1.0;

        for (auto& channel : channels)
        {
            if (turningBack)
            {
                std::swap (channel.bands[band].y1, channel.leavingBands[band].y1);
                std::swap (channel.bands[band].y2, channel.leavingBands[band].y2);
            }
            else
            {
                channel.leavingBands[band] = channel.bands[band];
            }
        }

        glides.leavingBands[band] = previous.bands[band];
        progress = turningBack ? 1.0 - progress : 0.0;
    }

    // What changed since the last block's filters starts gliding, as the engine's redesign does.
    void beginBlock (const FilterDesign::Filters& filters)
    {
        if (started)
        {
            retarget (glides.lowCut, previous.lowCut.stages, filters.lowCut.stages, &Channel::lowCut);
            retarget (glides.highCut, previous.highCut.stages, filters.highCut.stages, &Channel::highCut);

            for (size_t k = 0; k < EQProcessor::numBands; ++k)
                if (filters.shapes[k] != previous.shapes[k])
                    reshape (k);
        }

        previous = filters;
        started = true;
    }

    static int sectionsToRun (const CutGlide& glide, int stages)
    {
        return glide.progress < 1.0 ? std::max (stages, lastWeighed (glide.from)) : stages;
    }

    static double cascade (Sections& sections, int count, const FilterDesign::Cut& cut, const Weights& w, double x)
    {
        const auto& c = cut.coefficients;
        auto out = w[0] * x;

        for (int i = 0; i < count; ++i)
        {
            x = sections[(size_t) i].run (x, c.b0, c.b1, c.b2, c.a1, c.a2);
            out = out + w[(size_t) i + 1] * x;
        }

        return out;
    }

    static double bands (Channel& channel, const FilterDesign::Filters& filters, const Glides& g, double x)
    {
        auto y = x;

        for (size_t k = 0; k < EQProcessor::numBands; ++k)
        {
            const auto& c = filters.bands[k];
            auto u = channel.bands[k].run (x, c.b0, c.b1, c.b2, c.a1, c.a2);
            const auto progress = g.bandProgress[k];

            if (progress < 1.0)
            {
                const auto& l = g.leavingBands[k];
                u = channel.leavingBands[k].run (x, l.b0, l.b1, l.b2, l.a1, l.a2) * (1.0 - progress) + u * progress;
            }

            y = y + filters.bandWeights[k] * (u - x);
        }

        return y;
    }

    double processSample (Channel& channel, const FilterDesign::Filters& filters, Glides& g, int lowSections, int highSections, float sample)
    {
        g.advance (step);
        auto x = (double) sample;

        if (! std::isfinite (x) || std::abs (x) < DBL_MIN)
            x = 0.0;

        x = cascade (channel.lowCut, lowSections, filters.lowCut, g.lowCut.weights (filters.lowCut.stages), x);
        x = bands (channel, filters, g, x);
        x = cascade (channel.highCut, highSections, filters.highCut, g.highCut.weights (filters.highCut.stages), x);
        x *= filters.output.gain;

        for (size_t i = 0; i < 2; ++i)
        {
            const auto& c = filters.output.shelves[i];
            x = channel.shelves[i].run (x, c.b0, c.b1, c.b2, c.a1, c.a2);
        }

        return x;
    }

    void processBlock (const EQProcessor& eq, juce::AudioBuffer<double>& buffer)
    {
        const auto& filters = eq.designedFilters();
        beginBlock (filters);
        const auto lowSections = sectionsToRun (glides.lowCut, filters.lowCut.stages);
        const auto highSections = sectionsToRun (glides.highCut, filters.highCut.stages);
        const auto atStart = glides;

        for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
        {
            glides = atStart;

            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (ch, n, processSample (channels[(size_t) ch], filters, glides, lowSections, highSections, (float) buffer.getSample (ch, n)));
        }
    }

    explicit ScalarEngine (double sampleRate) : step (1.0 / (EQProcessor::transitionSeconds * sampleRate)) {}

    double step;
    std::array<Channel, 2> channels;
    Glides glides;
    FilterDesign::Filters previous;
    bool started = false;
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

// Tone shelves as the tone control designs them, from a random tilt.
FilterDesign::OutputStage randomOutputStage (double sampleRate, std::mt19937& random)
{
    ToneControl tone;
    tone.prepare (sampleRate);
    tone.setTone (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    tone.snapToTarget();
    return { 1.4125, tone.shelves() };
}

namespace
{
// Random settings and tone on the given instruction set, passed through change before they are
// settled; returns the output stage.
template <typename Change>
FilterDesign::OutputStage settleOnRandomSettings (EQProcessor& eq, EQProcessor::InstructionSet set, double fs, int maxBlockLength,
                                                  std::mt19937& random, Change&& change)
{
    eq.setInstructionSet (set);
    eq.prepare (fs, maxBlockLength);
    eq.reset();
    randomiseSettings (eq, random);
    auto settings = eq.getSettings();
    change (settings);
    eq.setSettings (settings);
    const auto stage = randomOutputStage (fs, random);
    eq.setOutputStage (stage);
    eq.snapToSettings();
    return stage;
}

FilterDesign::OutputStage settleOnRandomSettings (EQProcessor& eq, EQProcessor::InstructionSet set, double fs, std::mt19937& random)
{
    return settleOnRandomSettings (eq, set, fs, 256, random, [] (EQSettings&) {});
}

// Blocks through the engine and through the plain reference side by side, keeping the
// reference's peak and the largest difference between them.
struct AgainstReference
{
    EQProcessor& eq;
    ScalarEngine reference;
    double peak = 0, largestError = 0;

    void noiseBlock (int numChannels, int length, std::mt19937& random)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        juce::AudioBuffer<float> buffer (numChannels, length);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int n = 0; n < length; ++n)
                buffer.setSample (ch, n, noise (random));

        block (buffer);
    }

    void silentBlock (int numChannels, int length)
    {
        juce::AudioBuffer<float> buffer (numChannels, length);
        buffer.clear();
        block (buffer);
    }

    void block (juce::AudioBuffer<float>& buffer)
    {
        const auto numChannels = buffer.getNumChannels(), length = buffer.getNumSamples();
        juce::AudioBuffer<double> expected;
        expected.makeCopyOf (buffer);
        eq.process (buffer);
        reference.processBlock (eq, expected);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int n = 0; n < length; ++n)
            {
                peak = std::max (peak, std::abs (expected.getSample (ch, n)));
                largestError = std::max (largestError, std::abs (buffer.getSample (ch, n) - expected.getSample (ch, n)));
            }
        }
    }

    double errorDb() const { return juce::Decibels::gainToDecibels (largestError / peak, -400.0); }
};
} // namespace

// The engine against the plain reference: random settings that change every few blocks (so ramps
// run, coefficients move, and cuts and shapes glide and turn back mid-glide), random tone
// shelves, blocks of random length, noise in; mono and stereo; 44.1 to 192 kHz; every
// instruction set this processor can run. Every sample stays within -120 dB of the run's peak.
TEST (EngineInstructionSets, StayWithinAMillionthOfThePeakOfThePlainReference)
{
    for (const auto set : EQProcessor::supportedInstructionSets())
    {
        for (const auto fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            for (const int numChannels : { 1, 2 })
            {
                std::mt19937 random (7);
                EQProcessor eq;
                eq.setInstructionSet (set);
                eq.prepare (fs, 512);
                eq.reset();
                AgainstReference run { eq, ScalarEngine (fs) };
                std::uniform_int_distribution<int> blockLength (1, 700);

                for (int block = 0; block < 300; ++block)
                {
                    if (block % 7 == 0)
                    {
                        randomiseSettings (eq, random);
                        eq.setOutputStage (randomOutputStage (fs, random));
                    }

                    run.noiseBlock (numChannels, blockLength (random), random);
                }

                EXPECT_LE (run.largestError, 1.0e-6 * run.peak)
                    << "instruction set " << (int) set << ", " << fs << " Hz, " << numChannels << " channels: largest error "
                    << run.errorDb() << " dB of the peak " << run.peak;
            }
        }
    }
}

// Every number of sections in each cut, none to six, settled so that the blocks run as settled
// blocks do rather than gliding: mono and stereo, every instruction set, in blocks from a single
// frame to longer than the AVX-512 pipeline's chunk, around the shortest blocks it takes (twice its
// length, 8 to 36 frames by the layout), and with chunks shorter than the pipeline is long.
TEST (EngineInstructionSets, EveryCutLayoutStaysWithinAMillionthOfThePlainReference)
{
    constexpr double fs = 48000.0;
    std::mt19937 random (11);

    for (const auto set : EQProcessor::supportedInstructionSets())
    {
        for (int low = 0; low <= EQProcessor::maxCutStages; ++low)
        {
            for (int high = 0; high <= EQProcessor::maxCutStages; ++high)
            {
                for (const int numChannels : { 1, 2 })
                {
                    EQProcessor eq;
                    settleOnRandomSettings (eq, set, fs, 1024, random, [low, high] (EQSettings& settings)
                    {
                        // Cuts that leave a pass band: crossed, they leave nothing to measure against.
                        settings.lowCutEnabled = low > 0;
                        settings.lowCutFreq = 60.0f;
                        settings.lowCutQ = EQProcessor::slopeCodeForStages (std::max (1, low));
                        settings.highCutEnabled = high > 0;
                        settings.highCutFreq = 12000.0f;
                        settings.highCutQ = EQProcessor::slopeCodeForStages (std::max (1, high));
                    });
                    AgainstReference run { eq, ScalarEngine (fs) };

                    for (const int length : { 1, 7, 8, 9, 19, 20, 21, 35, 36, 37, 64, 255, 1023, 1024, 1025, 1034, 1500 })
                    {
                        run.noiseBlock (numChannels, length, random);
                        ASSERT_FALSE (eq.isGliding());
                    }

                    EXPECT_LE (run.largestError, 1.0e-6 * run.peak)
                        << "instruction set " << (int) set << ", low cut " << low << ", high cut " << high << " sections, "
                        << numChannels << " channels: largest error " << run.errorDb() << " dB";
                }
            }
        }
    }
}

// Silence runs through the filters' tails as the reference does, and once the filters are at rest
// (from the start here) skipping it leaves nothing behind when the sound comes back.
TEST (EngineInstructionSets, SilenceRingsOutTailsAndLeavesFiltersAtRestUntouched)
{
    constexpr double fs = 48000.0;

    for (const auto set : EQProcessor::supportedInstructionSets())
    {
        std::mt19937 random (3);
        EQProcessor eq;
        settleOnRandomSettings (eq, set, fs, random);
        AgainstReference run { eq, ScalarEngine (fs) };

        for (int block = 0; block < 4; ++block)
            run.silentBlock (2, 256);

        run.noiseBlock (2, 256, random);

        for (int block = 0; block < 4; ++block)
            run.silentBlock (2, 256);

        ASSERT_GT (run.peak, 0.0);
        EXPECT_LE (run.largestError, 1.0e-6 * run.peak) << "instruction set " << (int) set << ": largest error " << run.errorDb() << " dB";
    }
}

// An output gain of zero weighs every band at zero for a while: the bands keep their memory all
// the same, so that when the gain comes back they go on from it as the plain reference does.
TEST (EngineInstructionSets, BandsKeepTheirMemoryThroughAMutedOutput)
{
    constexpr double fs = 48000.0;

    for (const auto set : EQProcessor::supportedInstructionSets())
    {
        std::mt19937 random (5);
        EQProcessor eq;
        auto stage = settleOnRandomSettings (eq, set, fs, random);
        AgainstReference run { eq, ScalarEngine (fs) };

        for (const auto gain : { stage.gain, 0.0, stage.gain })
        {
            stage.gain = gain;
            eq.setOutputStage (stage);

            for (int block = 0; block < 4; ++block)
                run.noiseBlock (2, 256, random);
        }

        EXPECT_LE (run.largestError, 1.0e-6 * run.peak) << "instruction set " << (int) set << ": largest error " << run.errorDb() << " dB";
    }
}

namespace
{
std::complex<double> biquadResponse (double b0, double b1, double b2, double a1, double a2, std::complex<double> z)
{
    return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
}

// The chain's response at one frequency, from the designed coefficients.
std::complex<double> designedResponse (const FilterDesign::Filters& filters, double frequency, double sampleRate)
{
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    std::complex<double> bands = 1.0;

    for (size_t k = 0; k < EQProcessor::numBands; ++k)
    {
        const auto& c = filters.bands[k];
        bands += filters.bandWeights[k] * (biquadResponse (c.b0, c.b1, c.b2, c.a1, c.a2, z) - 1.0);
    }

    const auto cutResponse = [z] (const FilterDesign::Cut& cut)
    {
        const auto& c = cut.coefficients;
        return std::pow (biquadResponse (c.b0, c.b1, c.b2, c.a1, c.a2, z), cut.stages);
    };

    auto response = cutResponse (filters.lowCut) * bands * cutResponse (filters.highCut) * filters.output.gain;

    for (const auto& c : filters.output.shelves)
        response *= biquadResponse (c.b0, c.b1, c.b2, c.a1, c.a2, z);

    return response;
}
} // namespace

// The engine's impulse response, transformed, against the design's formulas at 200 frequencies
// from 20 Hz to 20 kHz, wherever the response is within 60 dB of its peak (below that the output's
// single precision blurs a hundredth of a decibel). Settings whose responses ring out well within
// the impulse response's length.
TEST (EngineInstructionSets, MatchTheDesignedMagnitudeWithinAHundredthOfADecibel)
{
    constexpr int length = 1 << 18;

    for (const auto set : EQProcessor::supportedInstructionSets())
    {
        for (const auto fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            std::mt19937 random (11);

            for (int trial = 0; trial < 2; ++trial)
            {
                EQProcessor eq;
                eq.setInstructionSet (set);
                eq.prepare (fs, length);
                randomiseSettings (eq, random);
                auto settings = eq.getSettings();

                for (size_t k = 0; k < EQProcessor::numBands; ++k)
                {
                    settings.bandQ[k] = std::min (settings.bandQ[k], 4.0f);
                    settings.bandFreq[k] = std::max (settings.bandFreq[k], 30.0f);
                }

                settings.lowCutFreq = std::max (settings.lowCutFreq, 30.0f);
                eq.setSettings (settings);
                eq.setOutputStage (randomOutputStage (fs, random));
                eq.snapToSettings();
                eq.reset();

                juce::AudioBuffer<float> impulse (1, length);
                impulse.clear();
                impulse.setSample (0, 0, 1.0f);
                eq.process (impulse);

                std::vector<double> expectedDb, measuredDb;

                for (int i = 0; i < 200; ++i)
                {
                    const auto frequency = 20.0 * std::pow (1000.0, i / 199.0);
                    const auto turn = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / fs);
                    std::complex<double> phasor = 1.0, sum = 0.0;

                    for (int n = 0; n < length; ++n, phasor *= turn)
                        sum += (double) impulse.getSample (0, n) * phasor;

                    expectedDb.push_back (juce::Decibels::gainToDecibels (std::abs (designedResponse (eq.designedFilters(), frequency, fs)), -400.0));
                    measuredDb.push_back (juce::Decibels::gainToDecibels (std::abs (sum), -400.0));
                }

                const auto peak = *std::max_element (expectedDb.begin(), expectedDb.end());

                for (size_t i = 0; i < expectedDb.size(); ++i)
                {
                    if (expectedDb[i] > peak - 60.0)
                    {
                        ASSERT_NEAR (measuredDb[i], expectedDb[i], 0.01)
                            << "instruction set " << (int) set << ", " << fs << " Hz, trial " << trial << ", frequency " << i;
                    }
                }
            }
        }
    }
}
