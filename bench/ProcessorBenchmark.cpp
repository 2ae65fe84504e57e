#include "ParamIDs.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> noise (2, blockSize);
    juce::Random random (1);

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < blockSize; ++n)
            noise.setSample (channel, n, random.nextFloat() * 0.5f - 0.25f);

    return noise;
}

void countStereoFrames (benchmark::State& state)
{
    // Counted in billions of frames, so that the inverted rate reads in nanoseconds per frame.
    state.counters["ns_per_stereo_frame"] = benchmark::Counter ((double) state.iterations() * blockSize * 1.0e-9,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The audio thread's work around the engine: the parameter routing and both analysers with
// their mono mixes. With the editor open the graph reads the spectra and every 4096 samples
// bring a transform (averaged over the blocks); with it closed the analysers idle.
void routingAndAnalysers (benchmark::State& state, bool editorOpen)
{
    VARNOXAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto noise = noiseBlock();
    std::vector<float> spectrum;
    int block = 0;

    for (auto _ : state)
    {
        processor.updateEQFromParameters();
        processor.pushMonoMix (noise, processor.inputAnalyzer);
        processor.pushMonoMix (noise, processor.outputAnalyzer);
        benchmark::ClobberMemory();

        // Reads often enough to keep the analysers awake; they are not the audio thread's cost.
        if (editorOpen && ++block % 64 == 0)
        {
            state.PauseTiming();
            processor.inputAnalyzer.getSpectrum (spectrum);
            processor.outputAnalyzer.getSpectrum (spectrum);
            state.ResumeTiming();
        }
    }

    countStereoFrames (state);
}

// The tilt on a stereo block, both shelves active and settled.
void toneControl (benchmark::State& state)
{
    ToneControl tone;
    tone.setTone (0.75f);
    tone.prepare (sampleRate);
    const auto noise = noiseBlock();
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        tone.setTone (0.75f);
        tone.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    countStereoFrames (state);
}

// One whole stereo block as the host calls it, six bands active.
void wholeBlock (benchmark::State& state)
{
    VARNOXAudioProcessor processor;
    const float gains[] { 6, -6, 6, -6, 6, -6 };
    const float frequencies[] { 100, 250, 800, 2500, 6000, 10000 };

    for (int band = 1; band <= EQProcessor::numBands; ++band)
    {
        *processor.apvts.getRawParameterValue (ParamIDs::bandGain (band)) = gains[band - 1];
        *processor.apvts.getRawParameterValue (ParamIDs::bandFreq (band)) = frequencies[band - 1];
    }

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto noise = noiseBlock();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    countStereoFrames (state);
}
} // namespace

BENCHMARK_CAPTURE (routingAndAnalysers, editorClosed, false);
BENCHMARK_CAPTURE (routingAndAnalysers, editorOpen, true);
BENCHMARK (toneControl);
BENCHMARK (wholeBlock);
