/*
 * Checks the plugin editor's fixed size, child layout, background choice, the link between knobs
 * and parameters, and hit testing through the glow overlay. It also checks how the look-and-feel
 * places and draws the knob pointer. Each EditorTest builds its own processor and editor through
 * the fixture, so no state carries from one test to the next. The two NeomorphicLookAndFeel tests
 * need no processor and build only the look-and-feel and a bare slider.
 */
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// An editor opened and closed the way a host does it.
struct EditorTest : ::testing::Test
{
    // If the editor the processor creates is not a VARNOXAudioProcessorEditor, the cast gives
    // null; OpensAtAFixedSizeThatCannotBeChanged asserts against that.
    EditorTest()
        : editor (dynamic_cast<VARNOXAudioProcessorEditor*> (processor.createEditorIfNeeded()))
    {
    }

    ~EditorTest() override
    {
        // The processor is told first, while the editor still exists; the unique_ptr then deletes
        // the editor after this body runs.
        processor.editorBeingDeleted (editor.get());
    }

    // Declared before editor, so members are destroyed in reverse order: the editor goes first,
    // while the processor it came from is still alive.
    VARNOXAudioProcessor processor;
    std::unique_ptr<VARNOXAudioProcessorEditor> editor;
};

// For a rotate-then-scale transform, mat00 = s·cos θ and mat10 = s·sin θ, so the uniform scale
// cancels. A 90° turn at scale 0.75 gives atan2(0.75, 0) = π/2. The result lies in (−π, π], which
// is why the end angle below is checked as 261 − 360.
float rotationOf (const juce::AffineTransform& t)
{
    return std::atan2 (t.mat10, t.mat00);
}
} // namespace

TEST_F (EditorTest, OpensAtAFixedSizeThatCannotBeChanged)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 694);
    EXPECT_EQ (editor->getHeight(), 606);
    EXPECT_FALSE (editor->isResizable());

    // The glow lies over everything but the tooltips, which the mouse brings up.
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), editor->glowOverlay.get());
    // A hand-built mouse-move over the gain knob, passed straight to the editor's pointer handler;
    // no window or desktop event is involved.
    const auto now = juce::Time::getCurrentTime();
    editor->pointer.mouseMove ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &editor->gainKnob, &editor->gainKnob, now, {}, now, 1, false });
    // After the move a TooltipWindow is the topmost child and the glow is one below it, so the
    // tooltip window is added on top of the overlay.
    const auto children = editor->getNumChildComponents();
    EXPECT_EQ (editor->getChildComponent (children - 2), editor->glowOverlay.get());
    EXPECT_NE (dynamic_cast<juce::TooltipWindow*> (editor->getChildComponent (children - 1)), nullptr);

    for (auto* knob : std::initializer_list<juce::Slider*> { &editor->gainKnob, &editor->freqKnob, &editor->qKnob, &editor->toneKnob })
        EXPECT_TRUE (knob->getTooltip().containsIgnoreCase (knob->getName())) << knob->getName();
}

TEST_F (EditorTest, ShowsTheBackgroundForTheRangeAndSelection)
{
    struct Case { bool wide; int selected; const juce::Image* expected; };
    // Elements 0 and 7 use the slope pictures and every other selection, including none (−1), uses
    // the Q pictures; wideRange picks the 30 version over the 18 one.
    const Case cases[] {
        { false, -1, &editor->backgroundQ18 },     { false, 3, &editor->backgroundQ18 },
        { false, 0, &editor->backgroundSlope18 },  { false, 7, &editor->backgroundSlope18 },
        { true, 6, &editor->backgroundQ30 },       { true, -1, &editor->backgroundQ30 },
        { true, 0, &editor->backgroundSlope30 },   { true, 7, &editor->backgroundSlope30 },
    };

    for (const auto& c : cases)
    {
        editor->wideRange = c.wide;
        processor.elements.select (c.selected);
        EXPECT_EQ (&editor->currentBackground(), c.expected) << c.wide << ", " << c.selected;
        EXPECT_TRUE (c.expected->isValid());
    }

    // 1388 × 1212 is exactly twice the 694 × 606 editor.
    EXPECT_EQ (editor->backgroundQ18.getBounds(), juce::Rectangle<int> (1388, 1212));
}

TEST_F (EditorTest, PlacesEveryChildAtItsFixedPosition)
{
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] {
        { &editor->gainKnob, { 155, 178, 90, 90 } },  { &editor->freqKnob, { 251, 178, 90, 90 } },
        { &editor->qKnob, { 347, 178, 90, 90 } },     { &editor->toneKnob, { 443, 178, 90, 90 } },
        { &editor->graph, { 108, 288, 485, 217 } },   { &editor->presetMenu, { 528, 4, 181, 201 } },
        { &editor->logoLink, { 330, 30, 33, 85 } },   { editor->glowOverlay.get(), { 0, 0, 694, 606 } },
    };

    for (const auto& [child, bounds] : layout)
    {
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();
        EXPECT_TRUE (child->isVisible()) << child->getName();
    }

    // buttonBounds is checked as its own rectangle, separate from the menu's bounds above.
    EXPECT_EQ (editor->presetMenu.buttonBounds, juce::Rectangle<int> (76, 3, 87, 88));
    EXPECT_FALSE (editor->presetMenu.showButtonImage);

    for (auto* label : { &editor->graphHoverLabel, &editor->gainValueLabel, &editor->freqValueLabel,
                         &editor->qValueLabel, &editor->toneValueLabel })
    {
        EXPECT_FALSE (label->isVisible());
        // Both flags start true, so a label only passes if getInterceptsMouseClicks writes false
        // into both.
        bool clicks = true, childClicks = true;
        label->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks || childClicks);
    }
}

TEST_F (EditorTest, KnobsFollowTheirParameters)
{
    const std::pair<juce::Slider*, const char*> knobs[] { { &editor->gainKnob, "gain_global" }, { &editor->freqKnob, "freq_global" },
                                                          { &editor->qKnob, "q_global" }, { &editor->toneKnob, "tone" } };

    for (const auto& [knob, id] : knobs)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // The knob is read straight after the write with no timer tick, so it must follow its
        // parameter during this call. convertFrom0to1 maps normalised 0.8 into each parameter's
        // own range, so one check fits gain, frequency, Q and tone alike.
        parameter->setValueNotifyingHost (0.8f);
        EXPECT_NEAR (knob->getValue(), parameter->convertFrom0to1 (0.8f), 1e-3) << id;
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    }
}

TEST_F (EditorTest, PressesOnTheEmblemReachTheLogoLinkThroughTheGlow)
{
    // The editor is made visible because getComponentAt finds nothing in a component that is not
    // visible.
    editor->setVisible (true);
    // (346, 70) lies inside logoLink's 330–363 × 30–115. The full-size glow overlay sits on top
    // there, so it must let the press through. (200, 223) is the gain knob's centre, 155 + 45 and
    // 178 + 45.
    EXPECT_EQ (editor->getComponentAt (346, 70), &editor->logoLink);
    EXPECT_EQ (editor->getComponentAt (200, 223), &editor->gainKnob);
    EXPECT_TRUE (editor->logoLink.url.startsWith ("https://"));
    EXPECT_TRUE (editor->logoLink.url.endsWith ("/all-plugins"));
}

TEST (NeomorphicLookAndFeel, TurnsThePointerThrough260Degrees)
{
    NeomorphicLookAndFeel lookAndFeel;
    ASSERT_TRUE (lookAndFeel.pointerImage.isValid());
    EXPECT_EQ (lookAndFeel.pointerImage.getBounds(), juce::Rectangle<int> (111, 111));

    const juce::Rectangle<float> knob { 155.0f, 178.0f, 90.0f, 90.0f };
    const auto atStart = lookAndFeel.pointerTransform (knob, 0.0f);
    const auto atEnd = lookAndFeel.pointerTransform (knob, 1.0f);

    EXPECT_NEAR (juce::radiansToDegrees (rotationOf (atStart)), 1.0f, 1e-3f);
    EXPECT_NEAR (juce::radiansToDegrees (rotationOf (atEnd)), 261.0f - 360.0f, 1e-3f);

    // The picture's centre lands on the knob's centre, at three quarters of its size.
    juce::Point<float> centre { 55.5f, 55.5f };
    centre.applyTransform (atEnd);
    EXPECT_NEAR (centre.x, 200.0f, 1e-3f);
    EXPECT_NEAR (centre.y, 223.0f, 1e-3f);
    // The length of the transform's first column is its scale.
    EXPECT_NEAR (std::hypot (atStart.mat00, atStart.mat10), 0.75f, 1e-6f);
}

// The knob draws only the mark of its pointer picture, which must look as the whole picture does
// where pointerTransform puts it, at any turn and at 1x and 2x.
TEST (NeomorphicLookAndFeel, DrawsThePointerPictureWhereItsTransformPutsIt)
{
    NeomorphicLookAndFeel lookAndFeel;
    // This slider is passed to drawRotarySlider as the knob; only its bounds are set.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setBounds (0, 0, 90, 90);

    // At 2x the 90-pixel knob fills the whole 180-pixel image.
    for (const auto scale : { 1.0f, 2.0f })
    {
        for (const auto position : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            // true clears both images to transparent, so any alpha comes from drawing alone.
            juce::Image drawn (juce::Image::ARGB, 180, 180, true), whole (juce::Image::ARGB, 180, 180, true);
            {
                juce::Graphics g (drawn);
                g.addTransform (juce::AffineTransform::scale (scale));
                lookAndFeel.drawRotarySlider (g, 0, 0, 90, 90, position, 0.0f, 1.0f, knob);
            }
            {
                juce::Graphics g (whole);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.drawImageTransformed (lookAndFeel.pointerImage, lookAndFeel.pointerTransform ({ 0.0f, 0.0f, 90.0f, 90.0f }, position));
            }

            auto largest = 0;

            // Only alpha is compared: the largest absolute difference over all 180 × 180 pixels.
            for (int y = 0; y < 180; ++y)
                for (int x = 0; x < 180; ++x)
                    largest = std::max (largest, std::abs ((int) drawn.getPixelAt (x, y).getAlpha() - (int) whole.getPixelAt (x, y).getAlpha()));

            // JUCE's turned fill steps through the picture from its origin, which the mark moves:
            // a level or two of rounding here and there; a mark cut short shows as much more.
            EXPECT_LE (largest, 2) << "scale " << scale << ", position " << position;
        }
    }
}
