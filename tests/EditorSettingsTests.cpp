#include "EditorFixture.h"
#include "EditorLayout.h"
#include "GlowOverlay.h"
#include "ParamIDs.h"
#include "WindowPixelsRenderer.h"

#include <BinaryData.h>

#include <cmath>

// The editor's own settings: its size and pixel density, its undo and redo, and A/B.
namespace
{
using EditorSettingsTest = test::EditorFixture;

// The mean difference of two pictures' brightness over an area, in 8-bit levels.
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness());

    return 255.0 * sum / (double) (area.getWidth() * area.getHeight());
}

const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        if (items.getItem().text == text)
            return &items.getItem();

    return nullptr;
}

void choose (VARNOXAudioProcessorEditor& editor, const juce::String& text)
{
    const auto menu = editor.settingsMenu();
    const auto* item = findItem (menu, text);
    ASSERT_NE (item, nullptr) << text;
    ASSERT_TRUE (item->isEnabled) << text;
    item->action();
}

// The editor as a window paints it: into a cleared picture whose edge is the next whole pixel.
juce::Image paintWindow (juce::Component& editor, float density)
{
    juce::Image picture (juce::Image::ARGB, (int) std::ceil ((float) editor.getWidth() * density),
                         (int) std::ceil ((float) editor.getHeight() * density), true);
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (density));
    editor.paintEntireComponent (g, true);
    return picture;
}

// A repaint of `area` (in the window's pixels) as a window paints it: into a cleared picture of
// the area's size, through the renderer windows use, with the window's origin moved and a clip of
// two rectangles. The clip leaves out a band across, which stays clear.
juce::Image paintWindowArea (juce::Component& editor, float density, juce::Rectangle<int> area, juce::Range<int> bandLeftOut)
{
    juce::Image picture (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::RectangleList<int> clip (picture.getBounds().withBottom (bandLeftOut.getStart() - area.getY()));
    clip.add (picture.getBounds().withTop (bandLeftOut.getEnd() - area.getY()));
    WindowPixelsRenderer renderer (picture, -area.getPosition(), clip);
    renderer.addTransform (juce::AffineTransform::scale (density));
    juce::Graphics g (renderer);

    // The glow writes its ring straight into such a picture.
    const auto target = WindowPixelsRenderer::targetOf (g, density);
    const auto sameArea = [] (juce::RectangleList<int> a, const juce::RectangleList<int>& b)
    {
        auto beyond = b;
        beyond.subtract (a);
        a.subtract (b);
        return a.isEmpty() && beyond.isEmpty();
    };
    EXPECT_TRUE (target.has_value() && target->origin == -area.getPosition() && sameArea (target->clip, clip)) << density;

    editor.paintEntireComponent (g, true);
    return picture;
}

// The largest difference of two pictures in any channel, in 8-bit levels, `b` lying at `offset`
// in `a`.
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Point<int> offset = {})
{
    auto largest = 0;

    for (int y = 0; y < b.getHeight(); ++y)
    {
        for (int x = 0; x < b.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x + offset.x, y + offset.y);
            const auto q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    }

    return largest;
}

float scaleOf (const juce::Component& component)
{
    return std::sqrt (std::abs (component.getTransform().getDeterminant()));
}
} // namespace

TEST_F (EditorSettingsTest, ShowsTheArtworksFullDetailOnADenseScreen)
{
    editor->glowOverlay->setVisible (false);
    const auto logo = EditorLayout::logoBounds (editor->getWidth(), editor->getHeight());
    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    const auto& artwork = editor->currentBackground();
    ASSERT_EQ (picture.getWidth(), artwork.getWidth());

    const auto area = (logo * 2).getIntersection (picture.getBounds());
    EXPECT_LT (meanDifference (picture, artwork, area), 0.5) << "the emblem pixel for pixel";
}

// The editor tells JUCE it is opaque, so nothing is painted beneath it: it and the glow must cover
// every pixel, also where the window's size at the screen's density is not a whole number of
// pixels, and where the glow paints the picture beneath itself.
TEST_F (EditorSettingsTest, PaintsEveryPixelAtAnyDensity)
{
    ASSERT_TRUE (editor->isOpaque());

    for (const auto density : { 0.75f, 1.0f, 1.1f, 1.25f, 1.5f, 2.0f })
    {
        const auto picture = paintWindow (*editor, density);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        auto uncovered = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                uncovered += pixels.getPixelColour (x, y).getAlpha() != 255 ? 1 : 0;

        EXPECT_EQ (uncovered, 0) << "at density " << density;

        // A window's repaint is the same picture, the background's rows copied straight into it
        // (JUCE's own drawing differs by a level here and there at the clip's edges).
        const auto repainted = paintWindowArea (*editor, density, picture.getBounds(), {});
        EXPECT_LE (largestDifference (picture, repainted), 1) << "at density " << density;
    }
}

// At whole densities the glow paints the ring around the panel itself, the editor's picture and
// the halo in one copy; the window must look as when JUCE draws the picture and blends the halo
// over it, the mouse's spot over both, with a component in the ring under the glow shown too,
// and the preset menu's list when it is open (closed, it draws nothing, and the glow composes
// over its place as well).
TEST_F (EditorSettingsTest, TheGlowsOnePassPictureIsTheBlendOfPictureAndHalo)
{
    struct Patch : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    } patch;

    auto& glow = *editor->glowOverlay;
    editor->addAndMakeVisible (patch);
    patch.setBounds (6, 300, 20, 20);
    glow.toFront (false);

    GlowOverlay alone;
    alone.stopTimer();
    alone.setBounds (glow.getBounds());
    alone.setImage (juce::ImageCache::getFromMemory (BinaryData::glow_silhouette_png, BinaryData::glow_silhouette_pngSize));

    // The mouse's spot of light over the ring's left side, where it meets the panel's edge.
    glow.setMousePosition (0.06f, 0.5f);
    alone.setMousePosition (0.06f, 0.5f);

    auto& menu = editor->presetMenu;
    const auto closedMenu = menu.getBounds();

    for (const auto menuOpen : { false, true })
    {
        if (menuOpen)
        {
            menu.mouseDown (mouseEvent (menu, menu.buttonBounds.getCentre().toFloat()));
            menu.hover (PresetMenuComponent::numRows - 1);
        }

        ASSERT_EQ (menu.isOpen, menuOpen);

        for (const auto density : { 1.0f, 2.0f })
        {
            for (const auto& [level, ambient] : { std::pair { 0.0f, 0.0f }, { 0.4f, 0.2f }, { 0.85f, 0.0f } })
            {
                glow.currentGlow = alone.currentGlow = level;
                glow.currentAmbient = alone.currentAmbient = ambient;
                paintWindow (*editor, density);
                const auto composedArea = glow.composedArea (density);
                const auto list = menu.listArea().getSmallestIntegerContainer() + menu.getPosition();
                EXPECT_TRUE (composedArea.intersects (closedMenu)) << "the menu's place beyond what it draws";
                EXPECT_FALSE (menuOpen && composedArea.intersects (list)) << "the open list is left alone";
                EXPECT_TRUE (composedArea.intersects (glow.getLocalBounds().removeFromBottom (20))) << "the bottom of the ring";
                const auto composed = paintWindow (*editor, density);

                glow.setVisible (false);
                auto blended = paintWindow (*editor, density);
                glow.setVisible (true);
                {
                    juce::Graphics g (blended);
                    g.addTransform (juce::AffineTransform::scale (density));
                    alone.paintEntireComponent (g, false);
                }

                EXPECT_LE (largestDifference (composed, blended), 2)
                    << "density " << density << ", level " << level << ", spot " << ambient << ", menu open " << menuOpen;

                // A window's repaint of part of it, the ring's left and top sides and the panel's
                // corner, is the same picture there (JUCE's own drawing differs by a level here
                // and there at the clip's edges), and leaves alone what its clip leaves out.
                const auto area = juce::Rectangle<int> (5, 7, 300, 250) * (int) density;
                const auto band = juce::Range<int> (120 * (int) density, 130 * (int) density);
                auto repainted = paintWindowArea (*editor, density, area, band);
                EXPECT_EQ (largestDifference (repainted, juce::Image (juce::Image::ARGB, area.getWidth(), band.getLength(), true),
                                              { 0, band.getStart() - area.getY() }),
                           0)
                    << "density " << density << ": painted outside its clip";

                for (int y = band.getStart() - area.getY(); y < band.getEnd() - area.getY(); ++y)
                    for (int x = 0; x < area.getWidth(); ++x)
                        repainted.setPixelAt (x, y, composed.getPixelAt (x + area.getX(), y + area.getY()));

                EXPECT_LE (largestDifference (composed, repainted, area.getPosition()), 1)
                    << "density " << density << ", level " << level << ", spot " << ambient << ", menu open " << menuOpen;
            }
        }
    }

    editor->removeChildComponent (&patch);
}

TEST_F (EditorSettingsTest, SizesScaleTheWholeEditorAndAreRememberedForTheUser)
{
    const std::pair<int, float> sizes[] { { 75, 0.75f }, { 150, 1.5f }, { 200, 2.0f }, { 130, 2.0f } };

    for (const auto& [percent, scale] : sizes)
    {
        editor->setSizePercent (percent);
        EXPECT_FLOAT_EQ (scaleOf (*editor), scale) << percent << " (130 is not offered and changes nothing)";
    }

    editor->setScaleFactor (1.5f);
    EXPECT_FLOAT_EQ (scaleOf (*editor), 3.0f) << "a dense screen's scale times the user's size";
    EXPECT_EQ (editor->getWidth(), 694) << "the layout stays the same";

    processor.editorBeingDeleted (editor.get());
    editor.reset (dynamic_cast<VARNOXAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    EXPECT_EQ (editor->sizePercent(), 200);
    EXPECT_FLOAT_EQ (scaleOf (*editor), 2.0f);

    choose (*editor, "100 %");
    EXPECT_FLOAT_EQ (scaleOf (*editor), 1.0f);
}

TEST_F (EditorSettingsTest, EachGestureIsOneStepOfUndo)
{
    const auto gain = [this] { return value (ParamIDs::bandGain (3)); };
    processor.elements.select (3);
    editor->timerCallback();

    auto& knob = editor->gainKnob;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseEvent (knob, centre));

    for (int pixels = 10; pixels <= 60; pixels += 10)
        knob.mouseDrag (mouseEvent (knob, centre.translated (0.0f, (float) -pixels)));

    knob.mouseUp (mouseEvent (knob, centre.translated (0.0f, -60.0f)));
    const auto turned = gain();
    ASSERT_GT (turned, 1.0f);

    auto& graph = editor->graph;
    const auto handle = graph.getBandPosition (3);
    graph.mouseDown (mouseEvent (graph, handle));
    graph.mouseDrag (mouseEvent (graph, handle.translated (0.0f, 40.0f)));
    graph.mouseUp (mouseEvent (graph, handle.translated (0.0f, 40.0f)));
    const auto dragged = gain();
    ASSERT_LT (dragged, turned);

    const auto command = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', command, 0)));
    EXPECT_FLOAT_EQ (gain(), turned) << "the drag undone";
    choose (*editor, "Undo");
    EXPECT_FLOAT_EQ (gain(), 0.0f) << "the turn undone";
    EXPECT_FALSE (findItem (editor->settingsMenu(), "Undo")->isEnabled);

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FLOAT_EQ (gain(), turned);
    choose (*editor, "Redo");
    EXPECT_FLOAT_EQ (gain(), dragged);
}

TEST_F (EditorSettingsTest, ABFromTheMenu)
{
    choose (*editor, "B");
    processor.setCurrentProgram (5);
    choose (*editor, "A");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (findItem (editor->settingsMenu(), "A")->isTicked);

    choose (*editor, "Copy A to B");
    choose (*editor, "B");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_NE (findItem (editor->settingsMenu(), "Copy B to A"), nullptr);
}
