#include "EQProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Six active bands: low shelf, four peaks alternating cut and boost, high shelf.
void setSixBands (EQSettings& eq)
{
    const float gains[] { 6, -6, 6, -6, 6, -6 };
    const float frequencies[] { 100, 250, 800, 2500, 6000, 10000 };

    for (size_t i = 0; i < EQProcessor::numBands; ++i)
    {
        eq.bandGainDb[i] = gains[i];
        eq.bandFreq[i] = frequencies[i];
        eq.bandQ[i] = 1.0f;
    }

    eq.bandShelf[0] = true;
    eq.bandShelf[5] = true;
}

void setBothCuts (EQSettings& eq)
{
    eq.lowCutEnabled = true;
    eq.lowCutFreq = 40.0f;
    eq.lowCutQ = EQProcessor::slopeCodeForStages (3);
    eq.highCutEnabled = true;
    eq.highCutFreq = 18000.0f;
    eq.highCutQ = EQProcessor::slopeCodeForStages (3);
}

enum class Cuts { off, on, gliding };

// Noise, or the silence of a quiet track (the filters at rest).
enum class Input { noise, silence };

void runEngine (benchmark::State& state, Cuts cuts, EQProcessor::InstructionSet instructionSet, Input input = Input::noise)
{
    const auto supported = EQProcessor::supportedInstructionSets();

    if (std::find (supported.begin(), supported.end(), instructionSet) == supported.end())
    {
        state.SkipWithError ("this processor lacks the instruction set");
        return;
    }

    EQProcessor eq;
    eq.setInstructionSet (instructionSet);
    EQSettings settings;
    setSixBands (settings);

    if (cuts != Cuts::off)
        setBothCuts (settings);

    eq.setSettings (settings);

    eq.prepare (sampleRate, blockSize);
    eq.reset();

    juce::AudioBuffer<float> noise (2, blockSize);
    juce::Random random (1);

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < blockSize; ++n)
            noise.setSample (channel, n, input == Input::noise ? random.nextFloat() * 0.5f - 0.25f : 0.0f);

    // Fresh input every block: filtering the same buffer over and over would drift towards
    // silence or overflow and time something else.
    juce::AudioBuffer<float> buffer (2, blockSize);

    // Gliding, the low cut's slope changes every block, so that every block glides.
    auto slopeToggle = false;

    for (auto _ : state)
    {
        if (cuts == Cuts::gliding)
        {
            slopeToggle = ! slopeToggle;
            settings.lowCutQ = EQProcessor::slopeCodeForStages (slopeToggle ? 4 : 3);
            eq.setSettings (settings);
        }

        buffer.makeCopyOf (noise, true);
        eq.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Counted in billions of frames, so that the inverted rate reads in nanoseconds per frame.
    state.counters["ns_per_stereo_frame"] = benchmark::Counter ((double) state.iterations() * blockSize * 1.0e-9,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

using Set = EQProcessor::InstructionSet;
BENCHMARK_CAPTURE (runEngine, sixBands_sse2, Cuts::off, Set::sse2);
BENCHMARK_CAPTURE (runEngine, sixBands_avx2, Cuts::off, Set::avx2);
BENCHMARK_CAPTURE (runEngine, sixBands_avx512, Cuts::off, Set::avx512);
BENCHMARK_CAPTURE (runEngine, sixBandsAndCuts36dB_sse2, Cuts::on, Set::sse2);
BENCHMARK_CAPTURE (runEngine, sixBandsAndCuts36dB_avx2, Cuts::on, Set::avx2);
BENCHMARK_CAPTURE (runEngine, sixBandsAndCuts36dB_avx512, Cuts::on, Set::avx512);
BENCHMARK_CAPTURE (runEngine, sixBandsAndCutsGliding, Cuts::gliding, Set::sse2);
BENCHMARK_CAPTURE (runEngine, sixBandsAndCutsSilence_avx512, Cuts::on, Set::avx512, Input::silence);

BENCHMARK_MAIN();
