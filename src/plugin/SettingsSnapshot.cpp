/*
 * Captures settings as a state block plus comparable text lacking the global knobs, and restores
 * them by setStateInformation, then selection and program.
 */
#include "SettingsSnapshot.h"

#include "ParamIDs.h"
#include "PluginProcessor.h"

SettingsSnapshot SettingsSnapshot::capture (VARNOXAudioProcessor& processor)
{
    SettingsSnapshot snapshot;
    const auto xml = processor.stateXml();

    if (xml == nullptr)
        return snapshot;

    juce::AudioProcessor::copyXmlToBinary (*xml, snapshot.state);

    // With the three global records removed, selecting another element, which only moves the
    // globals, leaves two snapshots equal.
    for (const auto& id : { ParamIDs::GAIN_GLOBAL, ParamIDs::FREQ_GLOBAL, ParamIDs::Q_GLOBAL })
        xml->removeChildElement (xml->getChildByAttribute ("id", id), true);

    snapshot.comparable = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    snapshot.selected = processor.elements.selected();
    snapshot.program = processor.getCurrentProgram();
    return snapshot;
}

void SettingsSnapshot::applyTo (VARNOXAudioProcessor& processor) const
{
    processor.setStateInformation (state.getData(), (int) state.getSize());

    if (selected != ElementControls::noSelection)
        processor.elements.select (selected);

    // exchange stores the program and returns the old one, so the host is told only when the
    // program really changes.
    if (processor.currentProgram.exchange (program) != program)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

bool SettingsSnapshot::operator== (const SettingsSnapshot& other) const
{
    return comparable == other.comparable && program == other.program;
}
