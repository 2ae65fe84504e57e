#pragma once

#include "CommandLine.h"
#include "PluginProcessor.h"

// Brings a processor to what the command line asks for, before it hears any audio: the
// program, then the saved state, then each --set in the order given. Throws a RenderError for a
// program, parameter, value or state file it cannot use; notes go to stderr.
void applyOptions (VARNOXAudioProcessor& processor, const RenderOptions& options);

void applyProgram (VARNOXAudioProcessor& processor, const juce::String& nameOrIndex);
void restoreState (VARNOXAudioProcessor& processor, const juce::File& file);
void applySetting (VARNOXAudioProcessor& processor, const ParameterSetting& setting);

// The bytes a host would store, written to a file.
void writeState (VARNOXAudioProcessor& processor, const juce::File& file);

juce::StringArray programNames (VARNOXAudioProcessor& processor);

// One line per parameter: its ID, range, default and name.
juce::String parameterList (VARNOXAudioProcessor& processor);
