#pragma once

#include "SettingsSnapshot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// Undo and redo of the user's edits. Each step runs from the settings before a gesture (a drag,
// a knob turn, a program, a menu choice) to the settings after it; a gesture that changes
// nothing leaves no step. Steps may nest: only the outermost one counts.
//
// Message thread only.
class EditHistory
{
public:
    explicit EditHistory (VARNOXAudioProcessor& processor);

    void beginStep();
    void endStep();

    // Holds a step open for its lifetime.
    class ScopedStep
    {
    public:
        explicit ScopedStep (EditHistory& history);
        ~ScopedStep();

    private:
        EditHistory& history;
        JUCE_DECLARE_NON_COPYABLE (ScopedStep)
    };

    bool isStepOpen() const { return depth > 0; }

    // A step taken elsewhere, for settings not playing now (the other A/B slot's); no step when
    // nothing changed.
    void record (SettingsSnapshot from, SettingsSnapshot to);

    // Refused while a gesture is under way.
    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();

    void clear();

private:
    class Step;

    VARNOXAudioProcessor& processor;
    juce::UndoManager manager;
    int depth = 0;
    std::optional<SettingsSnapshot> before;

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
