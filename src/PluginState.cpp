/*
 * Reads saved plugin state defensively. readXml checks the binary block's declared text for
 * excessive tag nesting before handing it to JUCE's XML parser. mergeParameters copies parameter
 * values from a parsed document onto a copy of the current tree, and readQ reads one clamped Q
 * attribute. Both readers rely on parseNumber, which accepts only a whole, finite number.
 */
#include "PluginState.h"

#include <charconv>

namespace PluginState
{
namespace
{
// The real state is two levels deep (the root and its parameter records).
constexpr int maximumDepth = 16;

// Walks the tags of an XML text and tells whether any element lies deeper than maximumDepth.
// Quoted attribute values are skipped, so a "/>" inside one cannot hide an opening tag.
bool isNestedTooDeeply (const char* text, size_t length)
{
    int depth = 0;

    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '<' || i + 1 >= length)
            continue;

        const auto next = text[i + 1];

        if (next == '/')
        {
            // Stray closing tags never push the depth below zero.
            depth = std::max (0, depth - 1);
            continue;
        }

        // Declarations, processing instructions and comments are not elements and are not counted.
        if (next == '?' || next == '!')
            continue;

        char quote = 0;
        auto j = i + 1;

        // Finds the tag's closing '>', ignoring any that sits inside a quoted attribute value.
        for (; j < length && (quote != 0 || text[j] != '>'); ++j)
        {
            if (quote == 0 && (text[j] == '"' || text[j] == '\''))
                quote = text[j];
            else if (text[j] == quote)
                quote = 0;
        }

        // e.g. <a><b/></a> reaches depth 1 only, since <b/> is self-closing.
        const auto selfClosing = j < length && text[j - 1] == '/';

        if (! selfClosing && ++depth > maximumDepth)
            return true;

        i = j;
    }

    return false;
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    double value = 0;
    const auto* end = trimmed.data() + trimmed.size();
    // from_chars must consume the whole trimmed text: "1.5x" is refused, as is a leading '+', and
    // "inf" or "nan" parse but then fail isfinite.
    const auto [parsedTo, error] = std::from_chars (trimmed.data(), end, value);

    if (error != std::errc() || parsedTo != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}
} // namespace

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    // The declared length counts only up to the bytes actually supplied, so the scan never runs
    // past the block.
    const auto textLength = std::min ((size_t) declaredLength, (size_t) sizeInBytes - headerSize);

    if (isNestedTooDeeply (static_cast<const char*> (data) + headerSize, textLength))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

juce::ValueTree mergeParameters (const juce::ValueTree& current, const juce::XmlElement& document)
{
    auto merged = current.createCopy();

    for (const auto* record : document.getChildIterator())
    {
        auto parameter = merged.getChildWithProperty ("id", record->getStringAttribute ("id"));
        const auto value = parseNumber (record->getStringAttribute ("value"));

        // Only PARAM records with a known id and a numeric value change anything; parameters the
        // document leaves out keep their current values, and a repeated id keeps the last record's
        // value.
        if (record->hasTagName ("PARAM") && parameter.isValid() && value)
            parameter.setProperty ("value", *value, nullptr);
    }

    return merged;
}

std::optional<float> readQ (const juce::XmlElement& state, const juce::String& attribute)
{
    if (! state.hasAttribute (attribute))
        return std::nullopt;

    // e.g. "50" gives 20 and "0.01" gives 0.03; an attribute that is not a number gives nullopt.
    if (const auto value = parseNumber (state.getStringAttribute (attribute)))
        return (float) juce::jlimit (0.03, 20.0, *value);

    return std::nullopt;
}
} // namespace PluginState
