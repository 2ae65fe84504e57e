/*
 * Checks the processor's edit history through snapshots of the routed settings, the selection and
 * the program, taken before and after a gesture and after its undo and redo. A gesture is whatever
 * runs while one EditHistory::ScopedStep is alive, and the tests expect it to become a single
 * undoable step or none. Gestures that only select leave no step, and changes nested inside one
 * gesture undo together. The A/B compare slots keep separate settings and separate histories, and
 * a copy into a slot is recorded as a step of that slot.
 */
#include "ParamIDs.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

// Undo and redo give back exactly what was heard and selected before and after each gesture,
// and the A/B slots keep their own settings and their own histories.
namespace
{
// A snapshot of what is heard and selected. Equality needs all three fields to match, so a change
// of selection alone already counts as a difference.
struct Heard
{
    EQSettings settings;
    int selected;
    int program;

    bool operator== (const Heard& other) const
    {
        return settings == other.settings && selected == other.selected && program == other.program;
    }
};

// Reads the routed settings, the current selection and the current program straight from the
// processor.
Heard heard (VARNOXAudioProcessor& processor)
{
    return { processor.elements.route(), processor.elements.selected(), processor.getCurrentProgram() };
}

void gesture (VARNOXAudioProcessor& processor, const std::function<void()>& change)
{
    // The step stays open until this function returns, so every change made inside `change` falls
    // under it.
    const EditHistory::ScopedStep step { processor.history() };
    change();
}
} // namespace

TEST (History, EachGestureUndoesAndRedoesExactly)
{
    using Change = std::function<void (VARNOXAudioProcessor&)>;
    const std::pair<const char*, Change> cases[] {
        { "program", [] (auto& p) { p.setCurrentProgram (5); } },
        { "drag of a band", [] (auto& p) { p.elements.select (3); p.elements.drag (3, 2000.0f, -9.0f); } },
        { "shelf switch", [] (auto& p) { p.elements.toggle (1); } },
        { "cut slope", [] (auto& p) { p.elements.setStoredQ (ElementControls::highCutElement, 4.06f); } },
        { "global knob on a selected band", [] (auto& p) {
              p.elements.select (4);
              test::setParameter (p, ParamIDs::GAIN_GLOBAL, 7.5f);
              p.elements.sync();
          } },
    };

    for (const auto& [name, change] : cases)
    {
        VARNOXAudioProcessor processor;
        // A fixed starting program and a cleared history give each case the same base. The setup
        // then cannot be undone, so `canUndo` being false after one undo proves the gesture made
        // exactly one step.
        processor.setCurrentProgram (1);
        processor.history().clear();
        const auto before = heard (processor);

        // The init-capture binds `change` by reference because structured bindings cannot be
        // captured by name before C++20.
        gesture (processor, [&processor, &change = change] { change (processor); });
        const auto after = heard (processor);
        // Without a visible change, the undo and redo checks below would pass trivially.
        ASSERT_FALSE (after == before) << name;

        EXPECT_TRUE (processor.history().undo()) << name;
        EXPECT_TRUE (heard (processor) == before) << name;
        EXPECT_FALSE (processor.history().canUndo()) << name;

        EXPECT_TRUE (processor.history().redo()) << name;
        EXPECT_TRUE (heard (processor) == after) << name;
    }
}

TEST (History, NestedOrEmptyGesturesLeaveOneStepOrNone)
{
    VARNOXAudioProcessor processor;

    gesture (processor, [&] { processor.elements.select (2); });
    // Selecting and then deselecting still only touches the selection, so no step is expected.
    gesture (processor, [&] { processor.elements.select (5); processor.elements.select (ElementControls::noSelection); });
    EXPECT_FALSE (processor.history().canUndo()) << "gestures that only selected";

    const auto start = heard (processor);
    gesture (processor, [&] {
        // The earlier selection-only gestures left nothing to undo, and the tests expect nothing
        // to be recorded while this step is still open.
        EXPECT_FALSE (processor.history().canUndo());
        processor.setCurrentProgram (2);
        processor.elements.toggle (6);
        EXPECT_FALSE (processor.history().undo()) << "undo inside a gesture";
    });

    // One undo reverts both the program change and the toggle, which shows the two nested changes
    // formed one step.
    ASSERT_TRUE (processor.history().undo());
    EXPECT_TRUE (heard (processor) == start);
    EXPECT_FALSE (processor.history().canUndo());
}

TEST (History, ASlotKeepsItsSettingsAndItsOwnHistory)
{
    using Slot = SettingsCompare::Slot;
    VARNOXAudioProcessor processor;
    auto& compare = processor.compare;

    gesture (processor, [&] { processor.setCurrentProgram (1); });
    const auto a = heard (processor);

    compare.switchTo (Slot::b);
    // The first switch to B copies A's current state into B.
    EXPECT_TRUE (heard (processor) == a) << "a slot never played starts as a copy";
    EXPECT_FALSE (processor.history().canUndo()) << "B's history is its own";

    gesture (processor, [&] { processor.setCurrentProgram (5); });
    const auto b = heard (processor);

    compare.switchTo (Slot::a);
    EXPECT_TRUE (heard (processor) == a);
    compare.switchTo (Slot::b);
    EXPECT_TRUE (heard (processor) == b);

    compare.switchTo (Slot::a);
    // Called while A is active, so A's settings are written into B.
    compare.copyToOther();
    compare.switchTo (Slot::b);
    EXPECT_TRUE (heard (processor) == a) << "B took A's settings";

    ASSERT_TRUE (processor.history().undo()) << "the copy is a step of B's history";
    EXPECT_TRUE (heard (processor) == b);
    ASSERT_TRUE (processor.history().undo());
    EXPECT_TRUE (heard (processor) == a) << "back to where B started";

    compare.switchTo (Slot::a);
    ASSERT_TRUE (processor.history().undo());
    // The step made at the start on A undoes back to program 0, the processor's starting program.
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "A's own step, the program before";
}
