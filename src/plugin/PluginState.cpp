#include "PluginState.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

namespace PluginState
{
namespace
{
// The real state has 26 tags. JUCE's XML parser recurses once per nesting level, and a count
// of tags bounds the nesting whatever the parser skips (comments, instructions, sections).
constexpr int maximumTags = 256;

bool isCompleteCharacterReference (std::string_view reference)
{
    const bool hexadecimal = ! reference.empty() && (reference[0] == 'x' || reference[0] == 'X');

    if (hexadecimal)
        reference.remove_prefix (1);

    const auto isDigit = [hexadecimal] (char c)
    {
        return hexadecimal ? std::isxdigit ((unsigned char) c) != 0 : std::isdigit ((unsigned char) c) != 0;
    };

    const auto digits = (size_t) (std::find_if_not (reference.begin(), reference.end(), isDigit) - reference.begin());
    return digits > 0 && digits <= 8 && digits < reference.size() && reference[digits] == ';';
}

// Only what JUCE's writer itself writes: the five predefined entities and complete character
// references. Any other name is looked up as an external entity and, unknown, handed back as
// text that JUCE's parser then reads past its end.
bool hasOnlyKnownReferences (std::string_view text)
{
    static constexpr std::string_view predefined[] { "amp;", "quot;", "apos;", "lt;", "gt;" };

    for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
    {
        const auto reference = text.substr (at + 1);
        const auto known = reference.substr (0, 1) == "#"
                               ? isCompleteCharacterReference (reference.substr (1))
                               : std::any_of (std::begin (predefined), std::end (predefined),
                                              [&reference] (std::string_view name) { return reference.substr (0, name.size()) == name; });

        if (! known)
            return false;
    }

    return true;
}

// Texts that JUCE 7.0.5's parser mishandles are refused before it sees them: broken UTF-8
// (it reads past the end), a document type (its entities can expand without end), a
// processing instruction after the declaration (followed by text, it loops forever), and
// references it reads past the end of.
bool isSafeToParse (const char* text, size_t length)
{
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return false;

    const std::string_view view { text, strnlen (text, length) };

    if (view.find ("<!DOCTYPE") != std::string_view::npos || view.find ("<?", 1) != std::string_view::npos)
        return false;

    if (! hasOnlyKnownReferences (view))
        return false;

    return std::count (view.begin(), view.end(), '<') <= maximumTags;
}

} // namespace

// Locale-independent and strict: the whole text, trimmed, must be one finite number.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    double value = 0;
    const auto* end = trimmed.data() + trimmed.size();
    const auto [parsedTo, error] = std::from_chars (trimmed.data(), end, value);

    if (error != std::errc() || parsedTo != end || ! std::isfinite (value))
        return std::nullopt;

    // "-0" is 0: kept as written, it would be saved back as "0.0" and the round trip not hold.
    return value == 0.0 ? 0.0 : value;
}

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    // A block cut short would otherwise be read as far as it goes, and half a state applied.
    const auto declaredLength = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength > (size_t) sizeInBytes - headerSize)
        return {};

    if (! isSafeToParse (static_cast<const char*> (data) + headerSize, declaredLength))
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

        if (record->hasTagName ("PARAM") && parameter.isValid() && value)
            parameter.setProperty ("value", *value, nullptr);
    }

    return merged;
}

std::optional<float> readQ (const juce::XmlElement& state, const juce::String& attribute)
{
    if (! state.hasAttribute (attribute))
        return std::nullopt;

    if (const auto value = parseNumber (state.getStringAttribute (attribute)))
        return (float) juce::jlimit (0.03, 20.0, *value);

    return std::nullopt;
}
} // namespace PluginState
