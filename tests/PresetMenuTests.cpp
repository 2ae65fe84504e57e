/*
 * Tests the preset menu inside an editor created as a host would create one. Closed, the menu sits
 * in a fixed rectangle and takes presses only on its key. Open, it grows to cover the whole
 * editor, so any press reaches it. Presses and moves go straight to the component's mouse handlers
 * as synthetic events. While open, the row under the pointer is hovered and highlighted, and a
 * press on a row loads that row's program and closes the menu. Any other press closes it with
 * every parameter unchanged.
 */
#include "ParamIDs.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The closed menu's bounds in editor coordinates. Every close is expected to return to this
// rectangle.
const juce::Rectangle<int> closedMenu { 528, 4, 181, 201 };
// The colour the tests expect a hovered row's highlight to lay over the plain picture.
const juce::Colour highlightColour { 0x595A3C28 };

// A press or a move as the mouse source would deliver it to `component`.
juce::MouseEvent eventAt (juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    const auto where = position.toFloat();

    // The same point serves as the event position and the mouse-down position, with one click and
    // no long press, and with `component` as both event and original component.
    return { juce::Desktop::getInstance().getMainMouseSource(), where, {},
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, where, now, 1, false };
}

void press (PresetMenuComponent& menu, juce::Point<int> position)
{
    menu.mouseDown (eventAt (menu, position));
}

void move (PresetMenuComponent& menu, juce::Point<int> position)
{
    menu.mouseMove (eventAt (menu, position));
}

// A point in the middle of a row's hit band, in the open menu's coordinates.
juce::Point<int> onRow (const PresetMenuComponent& menu, int row)
{
    const auto area = menu.hitArea();
    // Rows are 31.5 pixels tall from the hit area's top, and the point is a row's vertical middle.
    // For example, row 1 is at 7.75 + 1.5 × 31.5 = 55.
    return { juce::roundToInt (area.getCentreX()), juce::roundToInt (area.getY() + 31.5f * ((float) row + 0.5f)) };
}

std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

bool isNear (juce::Colour expected, juce::Colour actual, int tolerance)
{
    // Every channel, alpha included, must lie within the tolerance.
    return std::abs (expected.getRed() - actual.getRed()) <= tolerance
        && std::abs (expected.getGreen() - actual.getGreen()) <= tolerance
        && std::abs (expected.getBlue() - actual.getBlue()) <= tolerance
        && std::abs (expected.getAlpha() - actual.getAlpha()) <= tolerance;
}

int countDrawnPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return count;
}

// The menu inside an editor opened the way a host does it, visible so that hit tests work.
struct PresetMenuTest : ::testing::Test
{
    PresetMenuTest()
        : editor (dynamic_cast<VARNOXAudioProcessorEditor*> (processor.createEditorIfNeeded())),
          menu (editor->presetMenu)
    {
        editor->setVisible (true);
    }

    ~PresetMenuTest() override
    {
        // Tells the processor its editor is going away before the `unique_ptr` destroys it.
        processor.editorBeingDeleted (editor.get());
    }

    void openMenu()
    {
        press (menu, menu.buttonBounds.getCentre());
        ASSERT_TRUE (menu.isOpen);
    }

    void expectClosed()
    {
        EXPECT_FALSE (menu.isOpen);
        EXPECT_EQ (menu.hoveredItem, PresetMenuComponent::noRow);
        // Closing must restore the closed bounds as well as clear the open and hover state.
        EXPECT_EQ (menu.getBounds(), closedMenu);
    }

    VARNOXAudioProcessor processor;
    std::unique_ptr<VARNOXAudioProcessorEditor> editor;
    PresetMenuComponent& menu;
};
} // namespace

TEST_F (PresetMenuTest, OpensOnTheKeyAndCoversTheWholeEditor)
{
    ASSERT_EQ (menu.getBounds(), closedMenu);
    openMenu();

    // Open, the menu fills the editor, while `closedBounds` remembers the rectangle to shrink back
    // to.
    EXPECT_EQ (menu.getBounds(), editor->getLocalBounds());
    EXPECT_EQ (menu.closedBounds, closedMenu);
    EXPECT_EQ (menu.hoveredItem, PresetMenuComponent::noRow);

    // The knob, the graph, a bare corner and the far edge of the list all go to the open menu.
    for (const auto point : { juce::Point<int> (200, 223), { 300, 400 }, { 5, 600 }, { 693, 200 } })
        EXPECT_EQ (editor->getComponentAt (point), &menu) << point.toString();
}

TEST_F (PresetMenuTest, TheClosedMenuTakesOnlyPressesOnTheKey)
{
    // Editor coordinates; the key spans x 604 to 690 and y 7 to 94 there.
    const std::pair<juce::Point<int>, bool> cases[] {
        { { 604, 7 }, true },    { { 690, 94 }, true },   { { 647, 51 }, true },
        { { 603, 50 }, false },  { { 691, 50 }, false },  { { 647, 6 }, false },
        { { 647, 95 }, false },  { { 540, 150 }, false }, { { 650, 190 }, false },
    };

    for (const auto& [point, onKey] : cases)
    {
        // Each point lies inside the closed menu, so a false result tests the key's own hit test
        // rather than the menu's bounds.
        ASSERT_TRUE (closedMenu.contains (point));
        EXPECT_EQ (editor->getComponentAt (point) == &menu, onKey) << point.toString();

        // Subtracting the closed menu's position converts editor to menu coordinates, so (604, 7)
        // becomes (76, 3), the key's top-left corner.
        press (menu, point - closedMenu.getPosition());
        EXPECT_EQ (menu.isOpen, onKey) << point.toString();

        // A press at the open menu's origin, outside the list, closes the menu again before the
        // next case.
        if (menu.isOpen)
            press (menu, {});
    }
}

TEST_F (PresetMenuTest, PlacesTheOpenListWhereTheArtworkExpectsIt)
{
    openMenu();

    EXPECT_EQ (menu.listArea(), juce::Rectangle<float> (530.0f, 4.0f, 181.0f, 201.0f));
    // The hit area is 157.5 pixels high, five rows of 31.5.
    EXPECT_EQ (menu.hitArea(), juce::Rectangle<float> (558.75f, 7.75f, 112.5f, 157.5f));

    const float highlightTops[] { 15.0f, 45.5f, 74.0f, 102.5f, 132.0f };

    for (int row = 0; row < PresetMenuComponent::numRows; ++row)
        EXPECT_EQ (menu.highlightArea (row), juce::Rectangle<float> (557.25f, highlightTops[row], 116.5f, 28.5f)) << row;
}

TEST_F (PresetMenuTest, FindsTheRowUnderThePointer)
{
    openMenu();

    // Row 0 starts at 7.75 and row 1 at 39.25, so 39 falls in row 0 and 40 in row 1. The bottom
    // edge is 165.25, and the right edge, 671.25, is excluded.
    const std::pair<juce::Point<float>, int> cases[] {
        { { 615.0f, 7.75f }, 0 },   { { 615.0f, 7.7f }, -1 },   { { 615.0f, 39.0f }, 0 },
        { { 615.0f, 40.0f }, 1 },   { { 615.0f, 165.0f }, 4 },  { { 615.0f, 166.0f }, -1 },
        { { 558.75f, 50.0f }, 1 },  { { 558.7f, 50.0f }, -1 },
        { { 671.2f, 50.0f }, 1 },   { { 558.75f + 112.5f, 50.0f }, -1 },
    };

    for (const auto& [point, row] : cases)
        EXPECT_EQ (menu.rowAt (point), row) << point.toString();
}

TEST_F (PresetMenuTest, HoverFollowsThePointerOnlyWhileOpen)
{
    // While the menu is closed, moves leave the hover empty.
    move (menu, { 119, 47 });
    EXPECT_EQ (menu.hoveredItem, PresetMenuComponent::noRow);

    openMenu();

    // Pointer positions arrive as whole pixels.
    const std::pair<juce::Point<int>, int> cases[] {
        { { 615, 39 }, 0 },  { { 615, 40 }, 1 },  { { 615, 118 }, 3 }, { { 615, 165 }, 4 },
        { { 615, 166 }, -1 }, { { 558, 50 }, -1 }, { { 559, 50 }, 1 },  { { 671, 50 }, 1 },
        { { 672, 50 }, -1 }, { { 100, 100 }, -1 },
    };

    for (const auto& [point, row] : cases)
    {
        move (menu, point);
        EXPECT_EQ (menu.hoveredItem, row) << point.toString();
    }
}

TEST_F (PresetMenuTest, ARowSelectsItsProgramAndClosesTheList)
{
    // Band 3's frequency differs from each program to the next, so every press must land.
    // Row 3 is Low, program 4.
    struct Case { int row; int program; float band3Freq; };
    // Row r loads program r + 1. Each case's band 3 frequency differs from the previous case's, so
    // a press that failed to load would show.
    const Case cases[] { { 0, 1, 550.0f }, { 1, 2, 425.0f }, { 2, 3, 260.0f }, { 3, 4, 250.0f }, { 4, 5, 381.0f } };

    for (const auto& c : cases)
    {
        openMenu();
        press (menu, onRow (menu, c.row));

        EXPECT_EQ (processor.getCurrentProgram(), c.program) << c.row;
        // Half a hertz of tolerance allows for rounding of the stored frequency.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (ParamIDs::BAND3_FREQ)->load(), c.band3Freq, 0.5f) << c.row;
        expectClosed();
    }
}

TEST_F (PresetMenuTest, AnyOtherPressClosesWithoutChangingTheProgram)
{
    // A non-default program is loaded first, so a press that reloaded or reset the program would
    // be caught.
    processor.setCurrentProgram (2);
    const auto before = parameterValues (processor);

    // Beside and below the rows on the list, on the key again, on a knob, on the graph.
    for (const auto point : { juce::Point<int> (545, 100), { 615, 166 }, { 615, 200 }, { 680, 50 },
                              { 200, 223 }, { 300, 400 } })
    {
        openMenu();
        press (menu, point);

        EXPECT_EQ (processor.getCurrentProgram(), 2) << point.toString();
        EXPECT_EQ (parameterValues (processor), before) << point.toString();
        expectClosed();
    }
}

TEST (PresetMenu, WithoutAParentOpensAndClosesInPlace)
{
    VARNOXAudioProcessor processor;
    PresetMenuComponent menu (processor);
    // Without a parent there is no editor to grow into, so the bounds, key and list are set by
    // hand.
    menu.setBounds (10, 20, 181, 201);
    menu.buttonBounds = { 76, 3, 87, 88 };
    menu.menuBounds = { 0, 0, 181, 201 };

    // (100, 40) lies inside the key rectangle that starts at (76, 3) and is 87 by 88.
    press (menu, { 100, 40 });
    EXPECT_TRUE (menu.isOpen);
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (10, 20, 181, 201));
    // `closedBounds` stays empty because the menu never resized.
    EXPECT_TRUE (menu.closedBounds.isEmpty());

    // A press in the lower-left corner is off every row, so the menu closes and program 0 stays.
    press (menu, { 5, 195 });
    EXPECT_FALSE (menu.isOpen);
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (10, 20, 181, 201));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (PresetMenuTest, HighlightsOnlyTheHoveredRowWithTheOuterCornersRounded)
{
    openMenu();
    const auto plain = menu.createComponentSnapshot (menu.getLocalBounds());

    for (int hovered = 0; hovered < PresetMenuComponent::numRows; ++hovered)
    {
        move (menu, onRow (menu, hovered));
        ASSERT_EQ (menu.hoveredItem, hovered);
        const auto shown = menu.createComponentSnapshot (menu.getLocalBounds());

        for (int row = 0; row < PresetMenuComponent::numRows; ++row)
        {
            const auto area = menu.highlightArea (row);
            // Rounding inward gives the outermost whole pixels fully inside the highlight, so
            // partly covered edge pixels do not blur the check.
            const auto left = (int) std::ceil (area.getX());
            const auto right = (int) area.getRight() - 1;
            const auto top = (int) std::ceil (area.getY());
            const auto bottom = (int) area.getBottom() - 1;

            // The first row rounds its top corners, the last its bottom ones: a pixel one in
            // from such a corner lies outside the radius-8 curve.
            const bool isHovered = row == hovered;
            const std::pair<juce::Point<int>, bool> samples[] {
                { area.getCentre().toInt(), isHovered },
                { { left, top }, isHovered && row != 0 },     { { right, top }, isHovered && row != 0 },
                { { left, bottom }, isHovered && row != 4 },  { { right, bottom }, isHovered && row != 4 },
            };

            for (const auto& [pixel, highlighted] : samples)
            {
                const auto before = plain.getPixelAt (pixel.x, pixel.y);
                // Only a highlighted pixel should differ from the plain picture, and it must equal
                // the plain pixel overlaid with the highlight colour.
                const auto expected = highlighted ? before.overlaidWith (highlightColour) : before;
                // A tolerance of 3 per channel absorbs blending rounding.
                EXPECT_TRUE (isNear (expected, shown.getPixelAt (pixel.x, pixel.y), 3))
                    << "hovered " << hovered << ", row " << row << " at " << pixel.toString();
            }
        }
    }
}

TEST_F (PresetMenuTest, TheClosedMenuDrawsTheKeyOnlyWhenAsked)
{
    EXPECT_FALSE (menu.showButtonImage);

    for (const auto showKey : { false, true })
    {
        menu.showButtonImage = showKey;
        const auto image = menu.createComponentSnapshot (menu.getLocalBounds());
        const auto keyPixels = countDrawnPixels (image, menu.buttonBounds);

        // All drawn pixels must lie within the key's bounds, so nothing else is painted while the
        // menu is closed.
        EXPECT_EQ (countDrawnPixels (image, image.getBounds()), keyPixels) << showKey;

        if (showKey)
            EXPECT_GT (keyPixels, menu.buttonBounds.getWidth() * menu.buttonBounds.getHeight() / 4);
        else
            EXPECT_EQ (keyPixels, 0);
    }
}
