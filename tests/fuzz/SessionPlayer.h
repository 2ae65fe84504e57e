#pragma once

#include "PluginProcessor.h"

#include <cstdint>
#include <memory>
#include <vector>

// Reads bytes as a session a host and a user play on one prepared processor: parameter writes,
// programs, the element model's edits, undo, A/B, saved states, new rates and block sizes, and
// blocks of audio. After every block it checks that the output is finite and that a fresh
// processor restored from a save hears what this one hears. Shared by the session fuzzer and the
// replay of its corpus in the ordinary tests.
//
// Each operation is one byte (its number modulo the number of operations) and then its
// arguments; a session cut short reads zeros for what is missing.
class SessionPlayer
{
public:
    SessionPlayer (const uint8_t* data, size_t size);

    // Plays the whole session, stopping at the first block whose checks fail; lists what they found.
    juce::StringArray play();

private:
    uint8_t nextByte();
    int nextSignedByte();
    uint16_t nextWord();
    uint32_t nextLong();
    float nextFloat();
    float nextNormalisedValue();
    float nextFiniteValue();

    // Blocks return what their checks found; the other operations nothing.
    juce::StringArray playOperation (uint8_t code);
    void setParameter();
    void drag();
    void setKnob();
    void stepQ();
    void setStoredQ();
    void openStep();
    void closeStep();
    void prepare();
    juce::StringArray playBlock();

    juce::AudioBuffer<float> inputBlock (int numSamples, int signal, uint8_t seed) const;
    juce::StringArray checks (const juce::AudioBuffer<float>& output);

    const uint8_t* data;
    size_t size;
    size_t position = 0;

    VARNOXAudioProcessor processor;
    std::vector<std::unique_ptr<EditHistory::ScopedStep>> openSteps;
    juce::MemoryBlock stash;
    int numChannels = 2;
    int preparedBlockSize = 512;
};
