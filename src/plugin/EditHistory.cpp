/*
 * Keeps undoable settings changes as pairs of snapshots in a JUCE UndoManager. beginStep and
 * endStep count the nesting depth. Only the outermost begin captures the before-snapshot, and only
 * its matching end captures the after-snapshot and records a step, unless the two are equal. Each
 * Step applies its before or after snapshot to the processor on undo or redo. Undo and redo are
 * refused while any step is open.
 */
#include "EditHistory.h"

#include "PluginProcessor.h"

class EditHistory::Step : public juce::UndoableAction
{
public:
    Step (VARNOXAudioProcessor& owner, SettingsSnapshot from, SettingsSnapshot to)
        : processor (owner), before (std::move (from)), after (std::move (to))
    {
    }

    bool perform() override
    {
        // The first perform is the gesture itself, which has already happened.
        if (std::exchange (done, true))
            after.applyTo (processor);

        return true;
    }

    bool undo() override
    {
        before.applyTo (processor);
        return true;
    }

    // Both snapshots' sizes count toward the manager's unit limit, so larger states leave room for
    // fewer steps.
    int getSizeInUnits() override { return (int) (before.state.getSize() + after.state.getSize()); }

private:
    VARNOXAudioProcessor& processor;
    const SettingsSnapshot before, after;
    bool done = false;
};

// About 400 steps of a typical state; older ones are dropped first.
EditHistory::EditHistory (VARNOXAudioProcessor& owner)
    : processor (owner), manager (2'000'000, 30)
{
}

void EditHistory::beginStep()
{
    // Post-increment: only the call that lifts depth from 0 to 1 captures the snapshot.
    if (depth++ == 0)
        before = SettingsSnapshot::capture (processor);
}

void EditHistory::endStep()
{
    jassert (depth > 0);

    // An unmatched end at depth 0 is ignored when asserts are off; inner ends only decrement.
    if (depth == 0 || --depth > 0)
        return;

    if (before.has_value())
        record (std::move (*before), SettingsSnapshot::capture (processor));

    before.reset();
}

void EditHistory::record (SettingsSnapshot from, SettingsSnapshot to)
{
    if (from == to)
        return;

    // Each step gets its own transaction, so one undo reverts exactly one gesture.
    manager.beginNewTransaction();
    // The manager calls perform once here, which sees done still false and leaves the settings as
    // they already are.
    manager.perform (new Step (processor, std::move (from), std::move (to)));
}

EditHistory::ScopedStep::ScopedStep (EditHistory& h) : history (h) { history.beginStep(); }
EditHistory::ScopedStep::~ScopedStep() { history.endStep(); }

// Depth 0 is required so that an undo cannot apply a snapshot between a step's before capture and
// its after capture.
bool EditHistory::canUndo() const { return depth == 0 && manager.canUndo(); }
bool EditHistory::canRedo() const { return depth == 0 && manager.canRedo(); }

bool EditHistory::undo() { return canUndo() && manager.undo(); }
bool EditHistory::redo() { return canRedo() && manager.redo(); }

void EditHistory::clear()
{
    manager.clearUndoHistory();
}
