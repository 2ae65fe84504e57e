#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The parameters' ranges and initial values. The layout, the programs, the element model's resets
// and limits, and the editor read them from here.
namespace ParameterDefaults
{
inline const juce::NormalisableRange<float> gainRange { -30.0f, 30.0f, 0.1f, 1.0f };
inline const juce::NormalisableRange<float> frequencyRange { 20.0f, 20000.0f, 1.0f, 0.25f };
inline const juce::NormalisableRange<float> qRange { 0.03f, 20.0f, 0.001f, 0.4f };
inline const juce::NormalisableRange<float> toneRange { 0.0f, 1.0f, 0.01f, 1.0f };
inline const juce::NormalisableRange<float> lowCutFrequencyRange { 20.0f, 8000.0f, 1.0f, 0.5f };
inline const juce::NormalisableRange<float> highCutFrequencyRange { 120.0f, 20000.0f, 10.0f, 0.5f };
inline const juce::NormalisableRange<float> cutQRange { 0.5f, 2.0f, 0.1f, 1.0f };

// Bands 1 to 7; band 7 is kept only for saved projects.
constexpr std::array<float, 7> bandFrequency { 60, 151, 381, 960, 2420, 6090, 6090 };
constexpr float globalFrequency = 1000.0f;
constexpr float q = 0.707f;
constexpr float tone = 0.5f;
constexpr float lowCutFrequency = 25.0f;
constexpr float highCutFrequency = 16000.0f;
} // namespace ParameterDefaults
