#pragma once

#include "PluginProcessor.h"

#include <mutex>
#include <vector>

// The plug-in with one fault built in, so that the host check's detectors can be shown to fire.
// The fault is chosen when the processor is created, from the environment variable VARNOX_FAULT:
//   allocate   processBlock copies its input into a new vector
//   lock       processBlock locks a mutex
//   wait       processBlock sleeps for a microsecond
//   nonfinite  processBlock writes a NaN into the output
//   overflow   processBlock reads past the end of a heap array
//   undefined  processBlock overflows a signed integer
//   race       processBlock and getStateInformation share a plain counter
class FaultyProcessor : public VARNOXAudioProcessor
{
public:
    enum class Fault { none, allocate, lock, wait, nonFinite, overflow, undefined, race };

    FaultyProcessor();

    using VARNOXAudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation (juce::MemoryBlock& destData) override;

private:
    const Fault fault;
    std::mutex mutex;
    std::vector<float> scratch = std::vector<float> (16);
    int blocksProcessed = 0;
};
