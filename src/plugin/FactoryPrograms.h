#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The six programs the plug-in ships with. Their values sit on their parameters' grids.
namespace FactoryPrograms
{
inline const std::array<juce::String, 6> names { "init", "high", "mid-high", "mid-low", "low", "telephone" };

constexpr int initIndex = 0;
constexpr int telephoneIndex = 5;

constexpr bool isValidIndex (int index)
{
    return index >= 0 && index < (int) names.size();
}

// "high", "mid-high", "mid-low" and "low": a shape over the six bands with the low cut on and
// band 6 as a high shelf; the globals carry the selected band's own values.
struct TonalProgram
{
    std::array<float, 6> bandFreq, bandGain, bandQ;
    float lowCutFreq;
    int selectedBand;
    float globalGain, globalFreq, globalQ;
};

constexpr std::array<TonalProgram, 4> tonal {
    TonalProgram { { 40, 77, 550, 1200, 3100, 9000 }, { 0, 0, 1.8f, 0, -3.0f, 1.5f },
                   { 0.707f, 0.707f, 1.3f, 1.3f, 4.0f, 3.2f }, 130, 5, -3.0f, 3100, 4.0f },
    TonalProgram { { 40, 77, 425, 1300, 3000, 7000 }, { 0, 0, 2.0f, 0, -3.0f, 3.6f },
                   { 0.707f, 0.707f, 1.0f, 0.707f, 3.4f, 2.9f }, 130, 6, 3.6f, 7000, 2.9f },
    TonalProgram { { 30, 130, 260, 604, 2500, 7500 }, { 0, 0, -5.0f, 2.3f, 0, 3.5f },
                   { 0.707f, 0.707f, 1.0f, 1.0f, 0.707f, 2.7f }, 55, 6, 3.5f, 7500, 2.7f },
    TonalProgram { { 25, 120, 250, 650, 4500, 7000 }, { 0, 1.0f, -2.0f, 2.5f, 0, 3.5f },
                   { 0.707f, 1.0f, 1.0f, 0.7f, 0.707f, 4.0f }, 55, 6, 3.5f, 7000, 4.0f },
};
} // namespace FactoryPrograms
