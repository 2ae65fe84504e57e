#pragma once

#include "CommandLine.h"
#include "PluginProcessor.h"

// Files longer than this show a progress bar without being asked.
constexpr double progressThresholdSeconds = 10.0;

// The formats the renderer reads and writes: JUCE's WAV and the libFLAC adapter.
void registerRenderFormats (juce::AudioFormatManager& formats);

// Runs options.input through the processor, which already holds its settings, and writes
// options.output complete or not at all. Throws a RenderError on any failure.
void renderFile (VARNOXAudioProcessor& processor, const RenderOptions& options);
