#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// The user's own choices for the editor, kept across sessions and projects in the user's
// settings folder (on Linux ~/.config/VARNOX/VARNOX.settings): for now, the size.
class EditorPreferences
{
public:
    static constexpr std::array<int, 5> sizesPercent { 75, 100, 125, 150, 200 };
    static constexpr int defaultSizePercent = 100;

    EditorPreferences();

    // One of sizesPercent: a missing or edited value reads as the default.
    int sizePercent() const;
    void setSizePercent (int percent);

private:
    juce::PropertiesFile file;
};
