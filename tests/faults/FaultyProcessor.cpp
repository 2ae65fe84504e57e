/*
 * A VARNOXAudioProcessor subclass that runs the normal processing and then performs one extra
 * behaviour on each non-empty block. The behaviour is chosen once, from the VARNOX_FAULT
 * environment variable, when the processor is constructed. The race behaviour shares the
 * blocksProcessed counter between processBlock and getStateInformation. createPluginFilter returns
 * this subclass, so a plugin built with this file loads it in place of the plain processor.
 */
#include "FaultyProcessor.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

namespace
{
FaultyProcessor::Fault faultFromEnvironment()
{
    using Fault = FaultyProcessor::Fault;
    const std::pair<const char*, Fault> names[] {
        { "allocate", Fault::allocate }, { "lock", Fault::lock },           { "wait", Fault::wait },
        { "nonfinite", Fault::nonFinite }, { "overflow", Fault::overflow }, { "undefined", Fault::undefined },
        { "race", Fault::race },
    };
    // Names must match exactly. An unset variable or an unknown name gives Fault::none.
    const auto* chosen = std::getenv ("VARNOX_FAULT");

    for (const auto& [name, fault] : names)
        if (chosen != nullptr && std::strcmp (chosen, name) == 0)
            return fault;

    return Fault::none;
}
} // namespace

// The choice is fixed at construction, so changing the variable later does not affect an existing
// instance.
FaultyProcessor::FaultyProcessor() : fault (faultFromEnvironment()) {}

void FaultyProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    VARNOXAudioProcessor::processBlock (buffer, midi);
    const auto numSamples = buffer.getNumSamples();

    // Returning early on empty blocks means sample 0 and copy.back() always exist below.
    if (numSamples == 0)
        return;

    switch (fault)
    {
        case Fault::allocate:
        {
            // Copies channel 0 into a new vector on every block and writes its last sample back to
            // sample 0.
            const std::vector<float> copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples);
            buffer.setSample (0, 0, copy.back());
            break;
        }
        case Fault::lock:
        {
            const std::lock_guard<std::mutex> guard (mutex);
            break;
        }
        case Fault::wait:
            std::this_thread::sleep_for (std::chrono::microseconds (1));
            break;
        case Fault::nonFinite:
            buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
            break;
        case Fault::overflow:
            buffer.setSample (0, 0, scratch.data()[scratch.size() + (size_t) numSamples % 2]);
            break;
        case Fault::undefined:
        {
            volatile int large = INT_MAX;
            buffer.setSample (0, 0, (float) (large + numSamples) * 0.0f);
            break;
        }
        case Fault::race:
            // The same counter is set back to zero in getStateInformation after saving.
            ++blocksProcessed;
            break;
        case Fault::none:
            break;
    }
}

void FaultyProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    VARNOXAudioProcessor::getStateInformation (destData);

    if (fault == Fault::race)
        blocksProcessed = 0;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the returned processor.
    return new FaultyProcessor();
}
