#pragma once

#include "EditHistory.h"

#include <array>

// A/B compare: two sets of settings, one heard and edited, the other kept aside. Each slot has
// its own undo history, so that undo never reaches across a switch.
//
// Message thread only.
class SettingsCompare
{
public:
    enum class Slot { a, b };

    explicit SettingsCompare (VARNOXAudioProcessor& processor);

    Slot active() const { return current; }
    EditHistory& history() { return histories[index (current)]; }

    // Keeps what is heard in the active slot and plays the other one; a slot never played
    // before starts as a copy of the active one.
    void switchTo (Slot slot);

    // The other slot takes what is heard now, as one step of its history.
    void copyToOther();

private:
    static size_t index (Slot slot) { return slot == Slot::a ? 0 : 1; }

    VARNOXAudioProcessor& processor;
    std::array<EditHistory, 2> histories;
    std::optional<SettingsSnapshot> kept;
    Slot current = Slot::a;

    JUCE_DECLARE_NON_COPYABLE (SettingsCompare)
};
