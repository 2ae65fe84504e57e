/*
 * Turns parsed command-line options into changes on a VARNOX processor, and reads its programs and
 * parameters back as text for help output. Because applyOptions runs its steps one after another,
 * a --set overrides the same parameter from the state file, and the state file overrides the
 * program. Each value is checked before it reaches the processor, and a bad one throws a usage or
 * file RenderError. A value that the parameter rounds to another step is only reported on stderr.
 */
#include "ProcessorSetup.h"

#include "ParamIDs.h"
#include "PluginState.h"
#include "RenderError.h"

#include <optional>
#include <iostream>

namespace
{
// Up to three decimals, without trailing zeros: "-30", "0.03", "20000".
juce::String plainNumber (double value)
{
    // juce::String (value, 3) keeps three decimals, so 20000 prints as "20000.000". Trimming zeros
    // leaves "20000." because the dot stops the trim, and trimming the dot leaves "20000".
    // Likewise 0.03 goes "0.030", then "0.03".
    auto text = juce::String (value, 3);
    text = text.trimCharactersAtEnd ("0");
    return text.trimCharactersAtEnd (".");
}

double switchValue (const ParameterSetting& setting)
{
    // Case is ignored, so "ON" and "True" both count. Anything else, even "2" or "yes", throws
    // rather than being rounded to a switch position.
    for (const auto* on : { "1", "on", "true" })
        if (setting.value.equalsIgnoreCase (on))
            return 1.0;

    for (const auto* off : { "0", "off", "false" })
        if (setting.value.equalsIgnoreCase (off))
            return 0.0;

    throw usageError ("--set " + setting.id + " takes 0 or 1 (or off and on), not " + quoted (setting.value));
}

double numericValue (const ParameterSetting& setting)
{
    // A leading '+' is dropped before parsing, so "+3" reads the same as "3".
    if (const auto value = PluginState::parseNumber (setting.value.startsWithChar ('+') ? setting.value.substring (1) : setting.value))
        return *value;

    throw usageError ("--set " + setting.id + "=" + setting.value + ": " + quoted (setting.value) + " is not a number");
}

juce::String rangeText (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return plainNumber (range.start) + " to " + plainNumber (range.end);
}

void noteIfSnapped (const ParameterSetting& setting, double asked, float taken)
{
    // The tolerance grows with the value above 1. Asking 1000 allows 0.1 of difference and asking
    // 0.5 allows 0.0001, so float rounding alone gives no note, only a real step.
    if (std::abs (asked - (double) taken) > 1.0e-4 * std::max (1.0, std::abs (asked)))
        std::cerr << "note: " << setting.id << "=" << setting.value << " is taken as " << plainNumber (taken)
                  << ", the parameter's nearest step" << std::endl;
}

int programIndex (VARNOXAudioProcessor& processor, const juce::String& nameOrIndex)
{
    const auto names = programNames (processor);

    // Only one to three digits are taken as an index. A digit string out of range throws and is
    // not tried as a name; any other text is matched against the names, ignoring case.
    if (nameOrIndex.containsOnly ("0123456789") && nameOrIndex.length() <= 3)
    {
        const auto index = nameOrIndex.getIntValue();

        if (index < names.size())
            return index;
    }
    else if (names.contains (nameOrIndex, true))
    {
        return names.indexOf (nameOrIndex, true);
    }

    throw usageError ("unknown program " + quoted (nameOrIndex) + "; the programs are " + names.joinIntoString (", ")
                      + ", or their index from 0 to " + juce::String (names.size() - 1));
}

std::unique_ptr<juce::XmlElement> readStateDocument (VARNOXAudioProcessor& processor, const juce::MemoryBlock& data,
                                                     const juce::File& file)
{
    const auto problem = quoted (file) + " is not a saved VARNOX state: ";
    // The tag is compared, ignoring case, with the type of the processor's own state tree, so a
    // readable document of another kind is refused.
    auto document = PluginState::readXml (data.getData(), (int) data.getSize());

    if (document == nullptr)
        throw fileError (problem + "it holds no state document that VARNOX can read");

    const auto expected = processor.apvts.state.getType().toString();

    if (! document->getTagName().equalsIgnoreCase (expected))
        throw fileError (problem + "its document is <" + document->getTagName() + ">, not <" + expected + ">");

    return document;
}

bool holdsAnyParameter (VARNOXAudioProcessor& processor, const juce::XmlElement& document)
{
    // One PARAM record whose id names an existing parameter is enough. A document whose records
    // all name unknown IDs would change nothing, so it is refused.
    for (const auto* record : document.getChildWithTagNameIterator ("PARAM"))
        if (processor.apvts.getParameter (record->getStringAttribute ("id")) != nullptr)
            return true;

    return false;
}
} // namespace

void applyOptions (VARNOXAudioProcessor& processor, const RenderOptions& options)
{
    if (options.program.isNotEmpty())
        applyProgram (processor, options.program);

    if (options.state != juce::File())
        restoreState (processor, options.state);

    for (const auto& setting : options.settings)
        applySetting (processor, setting);
}

void applyProgram (VARNOXAudioProcessor& processor, const juce::String& nameOrIndex)
{
    processor.setCurrentProgram (programIndex (processor, nameOrIndex));
}

// The processor ignores a state it cannot use without a word, as a plug-in must; a command-line
// tool has to say so. The checks are the processor's own, so what passes here is what it applies.
void restoreState (VARNOXAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        throw fileError ("cannot read the state file " + quoted (file));

    const auto document = readStateDocument (processor, data, file);

    if (! holdsAnyParameter (processor, *document))
        throw fileError (quoted (file) + " is not a saved VARNOX state: it holds no VARNOX parameter");

    // The checked bytes themselves go to the processor, not the parsed document, so it reads
    // exactly what passed the checks.
    processor.setStateInformation (data.getData(), (int) data.getSize());
}

void applySetting (VARNOXAudioProcessor& processor, const ParameterSetting& setting)
{
    auto* parameter = processor.apvts.getParameter (setting.id);

    if (parameter == nullptr)
        throw usageError ("unknown parameter " + quoted (setting.id) + " (--list-parameters shows them)");

    // Switches accept words or numbers through switchValue, and every other parameter needs a
    // number. The value is then checked against the range in real units, not 0 to 1.
    const auto isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
    const auto value = isSwitch ? switchValue (setting) : numericValue (setting);
    const auto& range = parameter->getNormalisableRange();

    // Out-of-range values throw instead of being clamped. For a switch this check always passes,
    // as switchValue yields only 0 or 1 and a bool parameter's range is 0 to 1.
    if (value < range.start || value > range.end)
        throw usageError ("--set " + setting.id + "=" + setting.value + " is out of range: " + setting.id + " goes from "
                          + rangeText (*parameter));

    // The value goes in through its 0-to-1 form and is read back in real units, so noteIfSnapped
    // sees what the parameter actually kept.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    noteIfSnapped (setting, value, parameter->convertFrom0to1 (parameter->getValue()));
}

void writeState (VARNOXAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);

    if (! file.replaceWithData (data.getData(), data.getSize()))
        throw fileError ("cannot write the state to " + quoted (file));
}

juce::StringArray programNames (VARNOXAudioProcessor& processor)
{
    juce::StringArray names;

    // Positions in this list are the indices that programIndex accepts and setCurrentProgram
    // takes.
    for (int index = 0; index < processor.getNumPrograms(); ++index)
        names.add (processor.getProgramName (index));

    return names;
}

juce::String parameterList (VARNOXAudioProcessor& processor)
{
    juce::String list;

    for (auto* parameter : processor.getParameters())
    {
        // Only ranged parameters are listed, as range and default need a normalisable range. The
        // default is shown in real units. The columns line up while IDs stay under 18 characters
        // and ranges under 15.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            list << ranged->getParameterID().paddedRight (' ', 18) << (rangeText (*ranged) + ",").paddedRight (' ', 16)
                 << ("default " + plainNumber (ranged->convertFrom0to1 (ranged->getDefaultValue()))).paddedRight (' ', 16)
                 << ranged->getName (64) << "\n";
    }

    return list;
}
