#include "EditorFixture.h"
#include "ParamIDs.h"
#include "ParameterDefaults.h"
#include "TestHelpers.h"

// The wheel and the right-click menu on the graph's handles: what each changes, and that each
// is one step of the undo history.
namespace
{
using test::changed;
using test::everything;

float slope (int stages)
{
    return EQProcessor::slopeCodeForStages (stages);
}

struct HandleGestureTest : test::EditorFixture
{
    EQGraphComponent& graph = editor->graph;

    void wheel (juce::Point<float> at, float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isReversed = reversed;
        graph.mouseWheelMove (mouseEvent (graph, at), details);
    }

    void wheelOn (int element, float deltaY, bool reversed = false) { wheel (graph.getBandPosition (element), deltaY, reversed); }

    // The menu's items as "Name", ticked ones as "Name*".
    static juce::StringArray itemsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                items.add (it.getItem().text + (it.getItem().isTicked ? "*" : ""));

        return items;
    }

    static bool isTicked (const juce::PopupMenu& menu, int itemId)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == itemId)
                return it.getItem().isTicked;

        return false;
    }
};
} // namespace

TEST_F (HandleGestureTest, WheelStepsAPeaksQOrACutsSlopeOnceAnEvent)
{
    const auto ratio = std::pow (2.0f, 0.25f);
    struct Case { const char* name; int element; float startQ; float deltaY; bool reversed; float expectedQ; };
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

            const auto heard = processor.elements.route();
            const auto played = c.element == 0 ? heard.lowCutQ : c.element == 7 ? heard.highCutQ : heard.bandQ[(size_t) c.element - 1];
            EXPECT_NEAR (played, c.expectedQ, 0.0006f) << name;

            auto expectedChanges = std::set<juce::String> {};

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
    processor.elements.toggle (6);
    const auto before = everything (processor);
    processor.history().clear();

    wheelOn (6, 0.2f);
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
    ASSERT_TRUE (changed (twice, third) == std::set<juce::String> { "storedQ0" });

    for (const auto* expected : { &twice, &once, &start })
    {
        ASSERT_TRUE (processor.history().undo());
        EXPECT_TRUE (changed (*expected, everything (processor)).empty());
    }

    EXPECT_FALSE (processor.history().canUndo());
    ASSERT_TRUE (processor.history().redo());
    EXPECT_TRUE (changed (once, everything (processor)).empty());
}

TEST_F (HandleGestureTest, HandleMenuOffersResetAndTheElementsSwitch)
{
    setParameter (ParamIDs::HIGHCUT_ENABLED, 1.0f);
    processor.elements.toggle (6);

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
        setParameter (ParamIDs::BAND5_GAIN, 7.0f);
        setParameter (ParamIDs::BAND5_FREQ, 3000.0f);
        processor.elements.setStoredQ (5, 3.0f);
        setParameter (ParamIDs::LOWCUT_FREQ, 300.0f);
        setParameter (ParamIDs::LOWCUT_ENABLED, 0.0f);
        setParameter (ParamIDs::HIGHCUT_ENABLED, 1.0f);
        processor.elements.setShelf (1, false);
        processor.elements.setStoredQ (6, ElementControls::shelfQ);
        processor.elements.setShelf (6, true);
        processor.history().clear();

        const auto before = everything (processor);
        const auto shelves = std::pair { processor.elements.isShelf (1), processor.elements.isShelf (6) };
        test::HostLog log (processor);

        graph.handleMenuChosen (c.element, c.item);

        EXPECT_EQ (changed (before, everything (processor)), c.changes) << c.name;
        EXPECT_TRUE (log.gesturesBalanced()) << c.name;
        ASSERT_EQ (processor.history().canUndo(), ! c.changes.empty()) << c.name;

        if (c.changes.empty())
            continue;

        if (c.item != Item::resetItem)
        {
            EXPECT_TRUE (isTicked (graph.handleMenu (c.element), c.item)) << c.name;
        }

        processor.history().undo();
        EXPECT_TRUE (changed (before, everything (processor)).empty()) << c.name;
        EXPECT_EQ ((std::pair { processor.elements.isShelf (1), processor.elements.isShelf (6) }), shelves) << c.name;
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
        const auto right = juce::ModifierKeys::rightButtonModifier;
        target.mouseDown (mouseEvent (target, from, right));
        target.mouseDrag (mouseEvent (target, from.translated (30.0f, -40.0f), right));
        target.mouseUp (mouseEvent (target, from.translated (30.0f, -40.0f), right));
    };

    rightDrag (graph, graph.getBandPosition (1));
    rightDrag (graph, graph.getBandPosition (0));

    EXPECT_EQ (processor.elements.selected(), 4);
    EXPECT_FALSE (processor.elements.isShelf (1));
    EXPECT_TRUE (changed (before, everything (processor)).empty());
    EXPECT_TRUE (log.events.isEmpty()) << log.events.joinIntoString (", ");
}
