/*
 * Tests for the graph's mouse wheel, the handles' right-click menu and the value field opened on a
 * knob. Each test snapshots every value with `test::everything` and checks, through
 * `test::changed`, that only the expected values moved. It also checks that the host saw balanced
 * gestures and that the change is exactly one undo step, or none when nothing changed. The fixture
 * builds wheel events at plot points, lists a popup menu's items with their ticks, and opens a
 * knob's field with a Ctrl-click before setting its text and pressing Return.
 */
#include "EditorFixture.h"
#include "ParamIDs.h"
#include "ParameterDefaults.h"
#include "TestHelpers.h"

// The wheel and the right-click menu on the graph's handles, and values typed into the knobs:
// what each changes, and that each is one step of the undo history.
namespace
{
using test::changed;
using test::everything;

// Cut elements store their slope as a code in the Q slot; this gives the code for a number of
// stages.
float slope (int stages)
{
    return EQProcessor::slopeCodeForStages (stages);
}

struct HandleGestureTest : test::EditorFixture
{
    EQGraphComponent& graph = editor->graph;

    void wheel (juce::Point<float> at, float deltaY, bool reversed = false)
    {
        // Only `deltaY` and `isReversed` are set; every other wheel field stays zero.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isReversed = reversed;
        graph.mouseWheelMove (mouseEvent (graph, at), details);
    }

    // Sends the wheel event at the element's handle position, so it lands on that handle.
    void wheelOn (int element, float deltaY, bool reversed = false) { wheel (graph.getBandPosition (element), deltaY, reversed); }

    // The menu's items as "Name", ticked ones as "Name*".
    static juce::StringArray itemsOf (const juce::PopupMenu& menu)
    {
        // Separators are skipped, so the expected lists name only real items.
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                items.add (it.getItem().text + (it.getItem().isTicked ? "*" : ""));

        return items;
    }

    // Returns false when no item has `itemId`, so a missing item reads as unticked.
    static bool isTicked (const juce::PopupMenu& menu, int itemId)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == itemId)
                return it.getItem().isTicked;

        return false;
    }

    // Opens the knob's field with a Ctrl+click.
    void ctrlClick (ResettableKnob& knob)
    {
        // Both the press and the release carry Ctrl, at the knob's centre.
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        knob.mouseDown (mouseEvent (knob, centre, juce::ModifierKeys::ctrlModifier));
        knob.mouseUp (mouseEvent (knob, centre, juce::ModifierKeys::ctrlModifier));
    }

    // What Return in the field does.
    void type (ResettableKnob& knob, const juce::String& text)
    {
        ctrlClick (knob);
        // An ASSERT here returns only from this helper. The calling test goes on, and its own
        // checks then fail.
        ASSERT_TRUE (knob.isTyping());
        knob.typingField->setText (text);
        knob.typingField->onReturnKey();
    }
};
} // namespace

TEST_F (HandleGestureTest, WheelStepsAPeaksQOrACutsSlopeOnceAnEvent)
{
    // Each wheel event scales a peak's Q by 2^(1/4) ≈ 1.189, whatever the size of `deltaY`. For
    // example, 0.707 × 1.189 ≈ 0.841. A reversed wheel divides instead.
    const auto ratio = std::pow (2.0f, 0.25f);
    struct Case { const char* name; int element; float startQ; float deltaY; bool reversed; float expectedQ; };
    // Band Q clamps between 0.03 and 20. A cut's slope moves one stage per event and stays between
    // one and six stages.
    const Case cases[] {
        { "band up", 3, 0.707f, 0.2f, false, 0.707f * ratio },
        { "band down", 3, 0.707f, -0.2f, false, 0.707f / ratio },
        { "a long turn is still one step", 5, 1.0f, 3.0f, false, ratio },
        { "reversed wheel", 4, 2.0f, 0.2f, true, 2.0f / ratio },
        { "band at the top of its range", 2, 20.0f, 0.2f, false, 20.0f },
        { "band at the bottom of its range", 2, 0.03f, -0.2f, false, 0.03f },
        { "low cut steeper", 0, slope (2), 0.2f, false, slope (3) },
        { "low cut gentler", 0, slope (4), -0.2f, false, slope (3) },
        { "high cut at 72 dB/oct", 7, slope (6), 0.2f, false, slope (6) },
        { "high cut at 12 dB/oct", 7, slope (1), -0.2f, false, slope (1) },
        { "high cut from the initial Q", 7, ParameterDefaults::q, 0.2f, false, slope (2) },
    };

    // Each case runs unselected and then selected. When selected, the Q knob must change as well
    // and read the same value.
    for (const bool selected : { false, true })
    {
        for (const auto& c : cases)
        {
            const auto name = juce::String (c.name) + (selected ? ", selected" : "");
            processor.elements.select (selected ? c.element : ElementControls::noSelection);
            processor.elements.setStoredQ (c.element, c.startQ);
            processor.elements.sync();
            const auto before = everything (processor);

            wheelOn (c.element, c.deltaY, c.reversed);

            const auto own = "storedQ" + juce::String (c.element);
            const auto after = everything (processor);
            EXPECT_NEAR (after.at (own), c.expectedQ, 0.0006f) << name;

            // This is what the engine is given. The low cut reads `lowCutQ`, the high cut
            // `highCutQ`, and band n reads `bandQ[n - 1]`.
            const auto heard = processor.elements.route();
            const auto played = c.element == 0 ? heard.lowCutQ : c.element == 7 ? heard.highCutQ : heard.bandQ[(size_t) c.element - 1];
            EXPECT_NEAR (played, c.expectedQ, 0.0006f) << name;

            auto expectedChanges = std::set<juce::String> {};

            // At a range limit the Q stays put, and then nothing at all may change.
            if (after.at (own) != before.at (own))
                expectedChanges = selected ? std::set<juce::String> { own, ParamIDs::Q_GLOBAL } : std::set<juce::String> { own };

            EXPECT_EQ (changed (before, after), expectedChanges) << name;

            if (selected)
            {
                EXPECT_NEAR (after.at (ParamIDs::Q_GLOBAL), after.at (own), 0.0006f) << name;
            }
        }
    }
}

TEST_F (HandleGestureTest, WheelLeavesShelvesAndEmptyPlacesAlone)
{
    // Band 6 becomes a shelf, and the wheel must leave its Q alone.
    processor.elements.toggle (6);
    const auto before = everything (processor);
    // History is cleared after the snapshot, so any step that a wheel event records would show in
    // `canUndo`.
    processor.history().clear();

    wheelOn (6, 0.2f);
    // (200, 150) hits no handle; a zero delta on band 3 must not step either.
    wheel ({ 200.0f, 150.0f }, 0.2f);
    wheelOn (3, 0.0f);

    EXPECT_TRUE (changed (before, everything (processor)).empty());
    EXPECT_FALSE (processor.history().canUndo());
}

TEST_F (HandleGestureTest, EachWheelEventIsOneUndoStep)
{
    processor.elements.select (3);
    processor.history().clear();
    const auto start = everything (processor);

    wheelOn (3, 0.2f);
    const auto once = everything (processor);
    wheelOn (3, 0.2f);
    const auto twice = everything (processor);
    wheelOn (0, 0.2f);
    const auto third = everything (processor);
    // The low cut is not selected, so its step changes only its own stored Q.
    ASSERT_TRUE (changed (twice, third) == std::set<juce::String> { "storedQ0" });

    // Undo walks back through the three steps in reverse, one event per step.
    for (const auto* expected : { &twice, &once, &start })
    {
        ASSERT_TRUE (processor.history().undo());
        EXPECT_TRUE (changed (*expected, everything (processor)).empty());
    }

    EXPECT_FALSE (processor.history().canUndo());
    // Redo restores only the first wheel step.
    ASSERT_TRUE (processor.history().redo());
    EXPECT_TRUE (changed (once, everything (processor)).empty());
}

TEST_F (HandleGestureTest, HandleMenuOffersResetAndTheElementsSwitch)
{
    setParameter (ParamIDs::HIGHCUT_ENABLED, 1.0f);
    processor.elements.toggle (6);

    // A band that can switch lists Peak and Shelf, with its current mode ticked. Band 3 offers
    // only Reset, and the cuts show On and Off.
    const std::pair<int, juce::StringArray> cases[] {
        { 1, { "Reset", "Peak*", "Shelf" } },
        { 6, { "Reset", "Peak", "Shelf*" } },
        { 3, { "Reset" } },
        { 0, { "Reset", "On", "Off*" } },
        { 7, { "Reset", "On*", "Off" } },
    };

    for (const auto& [element, expected] : cases)
        EXPECT_EQ (itemsOf (graph.handleMenu (element)), expected) << element;
}

TEST_F (HandleGestureTest, EachHandleMenuChoiceIsOneUndoStep)
{
    using Item = EQGraphComponent::MenuItem;
    struct Case { const char* name; int element; int item; std::set<juce::String> changes; };
    const Case cases[] {
        { "reset a band", 5, Item::resetItem, { "band5_gain", "band5_freq", "storedQ5" } },
        { "reset a cut", 0, Item::resetItem, { "lowcut_freq" } },
        { "band 1 to a shelf", 1, Item::shelfItem, { "storedQ1" } },
        { "band 1 already a peak", 1, Item::peakItem, {} },
        { "band 6 back to a peak", 6, Item::peakItem, { "storedQ6" } },
        { "low cut on", 0, Item::onItem, { "lowcut_enabled" } },
        { "low cut already off", 0, Item::offItem, {} },
        { "high cut off", 7, Item::offItem, { "highcut_enabled" } },
        { "menu dismissed", 3, 0, {} },
    };

    for (const auto& c : cases)
    {
        // Every case starts from the same state: band 5 moved, the low cut at 300 Hz and off, the
        // high cut on, band 1 a peak and band 6 a shelf.
        setParameter (ParamIDs::BAND5_GAIN, 7.0f);
        setParameter (ParamIDs::BAND5_FREQ, 3000.0f);
        processor.elements.setStoredQ (5, 3.0f);
        setParameter (ParamIDs::LOWCUT_FREQ, 300.0f);
        setParameter (ParamIDs::LOWCUT_ENABLED, 0.0f);
        setParameter (ParamIDs::HIGHCUT_ENABLED, 1.0f);
        processor.elements.setShelf (1, false);
        processor.elements.setStoredQ (6, ElementControls::shelfQ);
        processor.elements.setShelf (6, true);
        // An empty history lets `canUndo` show whether this one choice recorded a step.
        processor.history().clear();

        const auto before = everything (processor);
        // The shelf flags are kept separately so that undo is checked to restore the peak or shelf
        // mode too.
        const auto shelves = std::pair { processor.elements.isShelf (1), processor.elements.isShelf (6) };
        test::HostLog log (processor);

        // Item 0 stands for a dismissed menu.
        graph.handleMenuChosen (c.element, c.item);

        EXPECT_EQ (changed (before, everything (processor)), c.changes) << c.name;
        EXPECT_TRUE (log.gesturesBalanced()) << c.name;
        // A choice that changes nothing, such as picking the mode already in place, must leave no
        // undo step.
        ASSERT_EQ (processor.history().canUndo(), ! c.changes.empty()) << c.name;

        if (c.changes.empty())
            continue;

        // Reset is not a toggle, so only the switch items are checked as ticked when the menu is
        // reopened.
        if (c.item != Item::resetItem)
        {
            EXPECT_TRUE (isTicked (graph.handleMenu (c.element), c.item)) << c.name;
        }

        processor.history().undo();
        EXPECT_TRUE (changed (before, everything (processor)).empty()) << c.name;
        EXPECT_EQ ((std::pair { processor.elements.isShelf (1), processor.elements.isShelf (6) }), shelves) << c.name;
        // One undo empties the history, so each choice is a single step.
        EXPECT_FALSE (processor.history().canUndo()) << c.name;
    }
}

// The menus themselves need a screen; off screen, what the presses must not do can be seen.
TEST_F (HandleGestureTest, RightClicksNeitherSelectNorSwitchNorTurn)
{
    processor.elements.select (4);
    editor->timerCallback();
    const auto before = everything (processor);
    test::HostLog log (processor);

    const auto rightDrag = [this] (juce::Component& target, juce::Point<float> from)
    {
        // Each right-button press drags 50 px away before release, far enough to move a handle or
        // turn a knob if the right button were treated like the left.
        const auto right = juce::ModifierKeys::rightButtonModifier;
        target.mouseDown (mouseEvent (target, from, right));
        target.mouseDrag (mouseEvent (target, from.translated (30.0f, -40.0f), right));
        target.mouseUp (mouseEvent (target, from.translated (30.0f, -40.0f), right));
    };

    rightDrag (graph, graph.getBandPosition (1));
    rightDrag (graph, graph.getBandPosition (0));
    rightDrag (editor->freqKnob, editor->freqKnob.getLocalBounds().getCentre().toFloat());

    EXPECT_EQ (processor.elements.selected(), 4);
    EXPECT_FALSE (processor.elements.isShelf (1));
    EXPECT_TRUE (changed (before, everything (processor)).empty());
    EXPECT_TRUE (log.events.isEmpty()) << log.events.joinIntoString (", ");
}

TEST_F (HandleGestureTest, TypedValuesGoThroughTheKnobsParameterAndTheSelectedElementFollows)
{
    struct Case { int selected; ResettableKnob* knob; const char* text; test::Values expected; };
    const auto gain = &editor->gainKnob, freq = &editor->freqKnob, q = &editor->qKnob, tone = &editor->toneKnob;
    // The field accepts a "k" or "kHz" suffix, plain numbers and the readout's own "Q: 1.20" form.
    // Text it cannot read changes nothing. Out-of-range values clamp: 99 dB gives 30 and a 10k low
    // cut gives 8 kHz. A cut's Q is typed in dB/oct, 12 per stage, so 48 gives four stages and 36
    // gives three. Tone reads "Bright +50%" as 0.75 and "neutral" as 0.5.
    const Case cases[] {
        { 3, freq, "1.5k", { { "band3_freq", 1500.0f }, { "freq_global", 1500.0f } } },
        { 3, freq, "3 kHz", { { "band3_freq", 3000.0f }, { "freq_global", 3000.0f } } },
        { 3, freq, "440", { { "band3_freq", 440.0f }, { "freq_global", 440.0f } } },
        { 3, freq, "fast", {} },
        { 3, gain, "-6 dB", { { "band3_gain", -6.0f }, { "gain_global", -6.0f } } },
        { 3, gain, "99", { { "band3_gain", 30.0f }, { "gain_global", 30.0f } } },
        { 3, gain, "", {} },
        { 3, q, "2.5", { { "storedQ3", 2.5f }, { "q_global", 2.5f } } },
        { 3, q, "Q: 1.20", { { "storedQ3", 1.2f }, { "q_global", 1.2f } } },
        { 3, q, "wide", {} },
        { 0, freq, "10k", { { "lowcut_freq", 8000.0f }, { "freq_global", 8000.0f } } },
        { 7, freq, "3 kHz", { { "highcut_freq", 3000.0f }, { "freq_global", 3000.0f } } },
        { 0, q, "48 dB/oct", { { "storedQ0", slope (4) }, { "q_global", slope (4) } } },
        { 7, q, "36", { { "storedQ7", slope (3) }, { "q_global", slope (3) } } },
        { 7, q, "steep", {} },
        { -1, tone, "Bright +50%", { { "tone", 0.75f } } },
        { -1, tone, "neutral", { { "tone", 0.5f } } },
        { -1, tone, "dull", {} },
    };

    for (const auto& c : cases)
    {
        const auto name = c.knob->getName() + " \"" + c.text + "\"";
        processor.elements.select (c.selected);
        // Tone is reset to 0.3 each time so that the tone cases always change it, and the timer
        // brings the knobs in line with the selection.
        setParameter (ParamIDs::TONE, 0.3f);
        editor->timerCallback();
        processor.history().clear();
        const auto before = everything (processor);
        test::HostLog log (processor);

        type (*c.knob, c.text);

        const auto after = everything (processor);
        std::set<juce::String> expectedChanges;

        for (const auto& [id, value] : c.expected)
        {
            EXPECT_NEAR (after.at (id), value, 1e-4f) << name << ": " << id;
            expectedChanges.insert (id);
        }

        EXPECT_EQ (changed (before, after), expectedChanges) << name;
        EXPECT_FALSE (c.knob->isTyping()) << name;
        EXPECT_TRUE (log.gesturesBalanced()) << name << ": " << log.events.joinIntoString (", ");
        // A step is recorded only when the typed text changed something.
        ASSERT_EQ (processor.history().canUndo(), ! c.expected.empty()) << name;

        // Undo runs only when a step exists, and it must restore every value.
        if (processor.history().undo())
        {
            EXPECT_TRUE (changed (before, everything (processor)).empty()) << name;
        }
    }
}

TEST_F (HandleGestureTest, TheFieldStartsWithTheReadoutAndOnlyReturnAppliesAChange)
{
    processor.elements.select (2);
    editor->timerCallback();
    auto& knob = editor->qKnob;
    const auto before = everything (processor);

    // The read-out rounds 0.707 to "Q: 0.71": a field closed as it opened must not round the value.
    using Close = std::function<void()>;
    // All three ways of closing leave the value untouched. That covers Return with the readout
    // text unchanged, and Escape or focus loss after new text was entered.
    const std::pair<const char*, Close> closes[] {
        { "Return, untouched", [&] { knob.typingField->onReturnKey(); } },
        { "Escape", [&] { knob.typingField->setText ("3"); knob.typingField->onEscapeKey(); } },
        { "focus lost", [&] { knob.typingField->setText ("3"); knob.typingField->onFocusLost(); } },
    };

    for (const auto& [name, close] : closes)
    {
        ctrlClick (knob);
        ASSERT_TRUE (knob.isTyping()) << name;
        EXPECT_EQ (knob.typingField->getText(), editor->knobReadout (knob)) << name;
        // Band 2's Q of 0.707 shows as "Q: 0.71". Applying that text on Return would round the
        // stored value.
        EXPECT_EQ (knob.typingField->getText(), "Q: 0.71") << name;

        close();
        EXPECT_FALSE (knob.isTyping()) << name;
        EXPECT_TRUE (changed (before, everything (processor)).empty()) << name;
    }

    EXPECT_FALSE (processor.history().canUndo());
}

TEST_F (HandleGestureTest, TheKnobMenuOpensTheFieldAndAKnobActingOnNothingOffersNone)
{
    processor.elements.select (4);
    editor->timerCallback();
    auto& gain = editor->gainKnob;

    // The knob's menu holds a single item, which opens the field.
    EXPECT_EQ (itemsOf (gain.menu()), juce::StringArray { juce::String (juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6")) });
    // Item 0 is a dismissed menu and opens nothing.
    gain.menuItemChosen (0);
    EXPECT_FALSE (gain.isTyping());
    gain.menuItemChosen (ResettableKnob::typeValueItem);
    ASSERT_TRUE (gain.isTyping());
    // The field opens with band 4's gain readout.
    EXPECT_EQ (gain.typingField->getText(), "0.0 dB");

    // A low cut has no gain: the knob is dimmed, and what was being typed into it is dropped.
    processor.elements.select (ElementControls::lowCutElement);
    editor->timerCallback();
    // Selecting the low cut closes the open gain field without applying it.
    EXPECT_FALSE (gain.isTyping());

    const auto before = everything (processor);
    ctrlClick (gain);
    // With nothing for the gain knob to act on, neither a Ctrl-click nor the menu item opens the
    // field, and no value changes.
    EXPECT_FALSE (gain.isTyping());
    gain.menuItemChosen (ResettableKnob::typeValueItem);
    EXPECT_FALSE (gain.isTyping());
    EXPECT_TRUE (changed (before, everything (processor)).empty());
}

TEST_F (HandleGestureTest, ACtrlClickDoesNotTurnTheKnob)
{
    processor.elements.select (4);
    editor->timerCallback();
    auto& freq = editor->freqKnob;
    const auto centre = freq.getLocalBounds().getCentre().toFloat();
    const auto before = everything (processor);
    test::HostLog log (processor);

    freq.mouseDown (mouseEvent (freq, centre, juce::ModifierKeys::ctrlModifier));
    // The Ctrl-drag moves 40 px up, yet the knob only opens its field and sends nothing to the
    // host.
    freq.mouseDrag (mouseEvent (freq, centre.translated (0.0f, -40.0f), juce::ModifierKeys::ctrlModifier));
    freq.mouseUp (mouseEvent (freq, centre.translated (0.0f, -40.0f), juce::ModifierKeys::ctrlModifier));

    EXPECT_TRUE (freq.isTyping());
    EXPECT_TRUE (changed (before, everything (processor)).empty());
    EXPECT_TRUE (log.events.isEmpty()) << log.events.joinIntoString (", ");
}
