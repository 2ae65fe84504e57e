#pragma once

#include <juce_core/juce_core.h>

class VARNOXAudioProcessor;

// Everything a user has set, as one value: the saved state (what is heard), which element the
// global knobs act on, and the program shown.
struct SettingsSnapshot
{
    juce::MemoryBlock state;
    int selected = -1;
    int program = 0;

    // The state without the global knobs, which only mirror the selected element: selecting
    // another element moves them but changes nothing heard.
    juce::String comparable;

    static SettingsSnapshot capture (VARNOXAudioProcessor& processor);

    // Message thread. Restores the settings and the selection, and tells the host when the
    // program shown changes.
    void applyTo (VARNOXAudioProcessor& processor) const;

    // Whether the same is heard and shown; the selection alone does not count.
    bool operator== (const SettingsSnapshot& other) const;
    bool operator!= (const SettingsSnapshot& other) const { return ! (*this == other); }
};
