#pragma once

#include "../TestHelpers.h"

#include <climits>
#include <cmath>

// What a saved-state block handed over by a host must never do to the processor, shared by the
// fuzzer and the replay of its corpus in the ordinary tests. Each check lists what it finds wrong,
// so the fuzzer can stop on the first problem and a test can print them all.
namespace stateCheck
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr float minimumQ = 0.03f;
constexpr float maximumQ = 20.0f;

inline juce::MemoryBlock save (VARNOXAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (VARNOXAudioProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation (data, (int) std::min (size, (size_t) INT_MAX));
}

inline bool isValidQ (float q)
{
    return std::isfinite (q) && q >= minimumQ && q <= maximumQ;
}

// Parameters outside 0 to 1 (or not numbers at all) and stored Qs outside the Q range.
inline juce::StringArray rangeProblems (VARNOXAudioProcessor& processor)
{
    juce::StringArray problems;

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();

        if (! (value >= 0.0f && value <= 1.0f))
            problems.add (parameter->getName (50) + " has the normalised value " + juce::String (value));
    }

    const auto checkQ = [&problems] (const juce::String& name, float q)
    {
        if (! isValidQ (q))
            problems.add (name + " is " + juce::String (q));
    };

    for (int i = 0; i < ElementControls::numElements; ++i)
        checkQ ("bandQ" + juce::String (i), processor.elements.storedQ (i));

    checkQ ("band1RememberedQ", processor.elements.rememberedQ (1));
    checkQ ("band6RememberedQ", processor.elements.rememberedQ (6));
    return problems;
}

inline juce::StringArray nonFiniteSamples (const juce::AudioBuffer<float>& buffer)
{
    juce::StringArray problems;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                problems.add ("output channel " + juce::String (channel) + " sample " + juce::String (i)
                              + " is " + juce::String (buffer.getSample (channel, i)));

    return problems;
}

// The fixed input: a low tone on the left, a high one on the right.
inline juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.copyFrom (0, 0, test::sine (997.0, sampleRate, blockSize, 0.5).data(), blockSize);
    buffer.copyFrom (1, 0, test::sine (7001.0, sampleRate, blockSize, 0.5).data(), blockSize);
    return buffer;
}

// The XML of a block the processor saved, after its 8-byte header.
inline juce::String stateText (const juce::MemoryBlock& block)
{
    constexpr size_t headerSize = 8;

    if (block.getSize() <= headerSize)
        return "(" + juce::String (block.getSize()) + " bytes)";

    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + headerSize, (int) (block.getSize() - headerSize));
}

// A saved block with its root spelt in lower case, which the reader accepts as well.
inline juce::MemoryBlock withLowerCaseRoot (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    xml->setTagName ("parameters");
    juce::MemoryBlock lowerCase;
    juce::AudioProcessor::copyXmlToBinary (*xml, lowerCase);
    return lowerCase;
}

// A block saved by one processor must restore into another that then saves the same bytes.
inline juce::StringArray roundTripProblems (const juce::MemoryBlock& saved)
{
    VARNOXAudioProcessor restored;
    restore (restored, saved.getData(), saved.getSize());
    auto problems = rangeProblems (restored);
    const auto savedAgain = save (restored);

    if (savedAgain != saved)
        problems.add ("the round trip changed the saved state from\n" + stateText (saved) + "\nto\n" + stateText (savedAgain));

    return problems;
}

// Restores a block into a fresh, prepared processor the way a host does, plays one block through
// it and saves it again, and lists every problem met on the way.
inline juce::StringArray replay (const void* data, size_t size)
{
    VARNOXAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    restore (processor, data, size);

    auto problems = rangeProblems (processor);
    auto buffer = testSignal();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    problems.addArray (nonFiniteSamples (buffer));
    problems.addArray (roundTripProblems (save (processor)));
    return problems;
}
} // namespace stateCheck
