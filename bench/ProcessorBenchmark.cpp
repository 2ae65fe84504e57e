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

// What the graph does on each tick of the editor's timer: take in each analyser's new frame.
void readerTick (VARNOXAudioProcessor& processor, std::vector<float>& spectrum)
{
    for (auto* analyzer : { &processor.inputAnalyzer, &processor.outputAnalyzer })
        if (analyzer->hasNewFrame())
            analyzer->getSpectrum (spectrum);
}

void feedAnalysers (VARNOXAudioProcessor& processor, const juce::AudioBuffer<float>& block)
{
    processor.pushMonoMix (block, processor.inputAnalyzer);
    processor.pushMonoMix (block, processor.outputAnalyzer);
}

// The audio thread's work around the engine: both analysers' feeds with their mono mixes, and
// with withRouting the parameter routing too. With the editor open the graph drains the
// analysers now and then, on its own thread and time, so not counted here (readerTicks is);
// with it closed they idle.
void audioSideWork (benchmark::State& state, bool editorOpen, bool withRouting)
{
    VARNOXAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto noise = noiseBlock();
    std::vector<float> spectrum;
    int block = 0;

    for (auto _ : state)
    {
        if (withRouting)
            processor.updateEQFromParameters();

        feedAnalysers (processor, noise);
        benchmark::ClobberMemory();

        // Rarely enough that pausing the clock costs little, often enough to keep them awake.
        if (editorOpen && ++block % 64 == 0)
        {
            state.PauseTiming();
            readerTick (processor, spectrum);
            state.ResumeTiming();
        }
    }

    countStereoFrames (state);
}

// The graph's cost on each 33 ms tick of the editor's timer at 48 kHz (six blocks): draining
// both analysers and, when a frame is complete, its transform, smoothing and decibels.
void readerTicks (benchmark::State& state)
{
    VARNOXAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto noise = noiseBlock();
    std::vector<float> spectrum;

    for (auto _ : state)
    {
        state.PauseTiming();

        for (int block = 0; block < 6; ++block)
            feedAnalysers (processor, noise);

        state.ResumeTiming();
        readerTick (processor, spectrum);
    }
}

// The tone's own work per stereo block while the knob sweeps, so that every block redesigns
// both shelves; the engine runs the shelves in its output stage, timed with the engine.
void toneControl (benchmark::State& state)
{
    ToneControl tone;
    tone.prepare (sampleRate);
    auto knob = 0.0f;

    for (auto _ : state)
    {
        knob = knob >= 1.0f ? 0.0f : knob + 0.01f;
        tone.setTone (knob);
        tone.snapToTarget();
        benchmark::DoNotOptimize (tone.shelves());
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

BENCHMARK_CAPTURE (audioSideWork, analysersEditorClosed, false, false);
BENCHMARK_CAPTURE (audioSideWork, analysersEditorOpen, true, false);
BENCHMARK_CAPTURE (audioSideWork, routingAndAnalysersEditorClosed, false, true);
BENCHMARK_CAPTURE (audioSideWork, routingAndAnalysersEditorOpen, true, true);
BENCHMARK (readerTicks)->Unit (benchmark::kMicrosecond);
BENCHMARK (toneControl);
BENCHMARK (wholeBlock);
