#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Reading a saved state defensively: a host hands back whatever its project file holds, and a
// damaged or foreign block must change nothing and never bring the host down.
namespace PluginState
{
// A finite number written as text (surrounding white space allowed), or nothing.
std::optional<double> parseNumber (const juce::String& text);

// The XML inside a state block, or nothing when the block is not a readable state. Refuses,
// before the XML parser sees it, any text that parser cannot be trusted with.
std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

// The parameter tree to restore: a copy of the current one with the values of the document's
// parameter records laid over it. A parameter the document lacks, or gives a value that is not
// a finite number, keeps its current value.
juce::ValueTree mergeParameters (const juce::ValueTree& current, const juce::XmlElement& document);

// A Q attribute as a float within 0.03 to 20, or nothing when it is absent or not a finite number.
std::optional<float> readQ (const juce::XmlElement& state, const juce::String& attribute);
} // namespace PluginState
