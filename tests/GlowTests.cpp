/*
 * Drives GlowOverlay tick by tick with its timer stopped, calling timerCallback directly and
 * reading its glow, ambient, breath and pulse state. This checks the opening pulse, breathing
 * while audio plays, mouse-move filtering and when the timer stops and wakes. The drawing tests
 * snapshot the component at the editor's size with the panel silhouette loaded and compare it with
 * an unmasked overlay or with JUCE's own gradient fill. They check that nothing is drawn over the
 * panel, that the edge fades over a few pixels and that settled frames do not rebuild the layer.
 */
#include "GlowOverlay.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
// Each call advances the animation by one frame and records the glow level after it, so index i
// holds the level after i + 1 ticks.
std::vector<float> ticks (GlowOverlay& glow, int count)
{
    std::vector<float> levels;

    for (int i = 0; i < count; ++i)
    {
        glow.timerCallback();
        levels.push_back (glow.currentGlow);
    }

    return levels;
}

juce::Image silhouette()
{
    return juce::ImageCache::getFromMemory (BinaryData::glow_silhouette_png, BinaryData::glow_silhouette_pngSize);
}

// The overlay at the editor's size with the panel silhouette, settled at full ambient light.
struct MaskedGlow
{
    MaskedGlow()
    {
        // The timer is stopped so only explicit timerCallback calls advance the state, which keeps
        // tick counts exact.
        glow.stopTimer();
        glow.setBounds (0, 0, 694, 606);
        glow.setImage (silhouette());
        // Full glow with ambient at 0.2 draws the strongest halo to test the mask against.
        glow.currentGlow = 1.0f;
        glow.currentAmbient = 0.2f;
    }

    juce::Image render() { return glow.createComponentSnapshot (glow.getLocalBounds(), false); }

    GlowOverlay glow;
};
} // namespace

TEST (GlowOverlay, OpeningPulseRisesFallsAndFadesOutWithoutAudio)
{
    GlowOverlay glow;
    glow.stopTimer();
    glow.triggerPulse();
    const auto levels = ticks (glow, 200);

    // The pulse must peak above 0.5 between the 12th and 53rd tick. By tick 200 it must have
    // ended, with glow below 0.001 and ambient back at 0.2.
    const auto peak = std::max_element (levels.begin(), levels.end());
    EXPECT_GT (*peak, 0.5f);
    EXPECT_GT (peak - levels.begin(), 10);
    EXPECT_LT (peak - levels.begin(), 53);
    EXPECT_FALSE (glow.pulseActive);
    EXPECT_LT (levels.back(), 0.001f);
    EXPECT_NEAR (glow.currentAmbient, 0.2f, 0.001f);
}

TEST (GlowOverlay, BreathesBetweenItsLimitsWhileAudioPlays)
{
    GlowOverlay glow;
    glow.stopTimer();
    glow.setSignalPresent (true);
    auto levels = ticks (glow, 300);
    // The first 100 ticks are dropped so the rise from silence does not count toward the breathing
    // range.
    levels.erase (levels.begin(), levels.begin() + 100);

    EXPECT_GT (*std::max_element (levels.begin(), levels.end()), 0.4f);
    EXPECT_LE (*std::max_element (levels.begin(), levels.end()), 0.85f);
    EXPECT_LT (*std::min_element (levels.begin(), levels.end()), 0.05f);

    // When the audio stops the halo falls at the faster rate: a quarter of the way per tick.
    glow.setSignalPresent (false);
    const auto before = glow.currentGlow;
    glow.timerCallback();
    // No audio means the level keeps 0.75 of its previous value on each tick.
    EXPECT_NEAR (glow.currentGlow, before * 0.75f, 1e-6f);
}

TEST (GlowOverlay, APulseOverridesTheBreathWhichKeepsItsPace)
{
    GlowOverlay glow;
    glow.stopTimer();
    glow.setSignalPresent (true);
    ticks (glow, 7);
    const auto phase = glow.breathPhase;

    glow.triggerPulse();
    glow.currentGlow = 0.0f;
    glow.timerCallback();

    // With a pulse active and glow forced to zero, one tick yields exactly 0.05 * sin(0.06), while
    // the breath phase still advances by its usual 0.14.
    EXPECT_NEAR (glow.currentGlow, 0.05f * std::sin (0.06f), 1e-6f);
    EXPECT_NEAR (glow.breathPhase, phase + 0.14f, 1e-6f);
}

TEST (GlowOverlay, IgnoresMouseMovesOfOnePercentOrLess)
{
    GlowOverlay glow;
    glow.stopTimer();
    // A move of 0.01 on both axes from the default centre is ignored, but 0.02 on one axis is
    // taken.
    glow.setMousePosition (0.51f, 0.49f);
    EXPECT_EQ (glow.mousePosition, juce::Point<float> (0.5f, 0.5f));

    glow.setMousePosition (0.52f, 0.5f);
    EXPECT_EQ (glow.mousePosition, juce::Point<float> (0.52f, 0.5f));
}

TEST (GlowOverlay, NeverCoversThePanelAndIsFullStrengthEightPixelsOut)
{
    MaskedGlow masked;
    const auto picture = masked.render();
    const auto shape = silhouette();
    // The silhouette sits at this offset inside the overlay. The loop counts visible overlay
    // pixels that lie over any non-transparent silhouette pixel.
    const juce::Point<int> offset { 42, 33 };

    auto coveredPixels = 0;

    for (int y = 0; y < shape.getHeight(); ++y)
        for (int x = 0; x < shape.getWidth(); ++x)
            if (shape.getPixelAt (x, y).getAlpha() != 0)
                coveredPixels += picture.getPixelAt (x + offset.x, y + offset.y).getAlpha() != 0 ? 1 : 0;

    EXPECT_EQ (coveredPixels, 0);

    // Along the middle row: dark over the panel, rising over 8 px past its edge, then the full halo.
    const auto row = offset.y + shape.getHeight() / 2;
    auto edge = offset.x;

    // Scanning right along the middle row finds the first panel pixel. The mask must be zero
    // there, partial 4 px outside it and fully open 9 px outside it.
    while (shape.getPixelAt (edge - offset.x, row - offset.y).getAlpha() == 0)
        ++edge;

    const auto mask = masked.glow.getMask();
    EXPECT_EQ (mask.getPixelAt (edge, row).getAlpha(), 0);
    EXPECT_GT (mask.getPixelAt (edge - 4, row).getAlpha(), 0);
    EXPECT_LT (mask.getPixelAt (edge - 4, row).getAlpha(), 255);
    EXPECT_EQ (mask.getPixelAt (edge - 9, row).getAlpha(), 255);

    GlowOverlay unmasked;
    unmasked.stopTimer();
    unmasked.setBounds (masked.glow.getLocalBounds());
    unmasked.currentGlow = masked.glow.currentGlow;
    unmasked.currentAmbient = masked.glow.currentAmbient;
    const auto plain = unmasked.createComponentSnapshot (unmasked.getLocalBounds(), false);
    // Past the fade the masked and unmasked pictures must match exactly, while inside the fade the
    // masked one is fainter.
    EXPECT_EQ (picture.getPixelAt (edge - 9, row), plain.getPixelAt (edge - 9, row));
    EXPECT_LT (picture.getPixelAt (edge - 4, row).getAlpha(), plain.getPixelAt (edge - 4, row).getAlpha());
}

// The spot following the mouse fades into the panel's edge like the halo.
TEST (GlowOverlay, TheSpotIsMaskedToo)
{
    MaskedGlow masked;
    GlowOverlay unmasked;
    unmasked.stopTimer();
    unmasked.setBounds (masked.glow.getLocalBounds());

    for (auto* glow : { &masked.glow, &unmasked })
    {
        // Glow is zeroed so only the mouse spot is drawn, placed at 8% of the width near the
        // panel's left edge.
        glow->currentGlow = 0.0f;
        glow->currentAmbient = 0.2f;
        glow->setMousePosition (0.08f, 0.5f); // over the panel's left edge
    }

    const auto picture = masked.render();
    const auto plain = unmasked.createComponentSnapshot (unmasked.getLocalBounds(), false);
    const auto row = 33 + 539 / 2;
    auto edge = 0;

    // Walks right from the left border to the first pixel where the mask is closed.
    while (masked.glow.getMask().getPixelAt (edge, row).getAlpha() != 0)
        ++edge;

    // 12 px outside the edge the spot is untouched by the mask, and 4 px outside it is dimmed but
    // present. Just inside the panel it vanishes, although the unmasked spot still draws there.
    EXPECT_EQ (picture.getPixelAt (edge - 12, row), plain.getPixelAt (edge - 12, row));
    EXPECT_GT (picture.getPixelAt (edge - 4, row).getAlpha(), 0);
    EXPECT_LT (picture.getPixelAt (edge - 4, row).getAlpha(), plain.getPixelAt (edge - 4, row).getAlpha());
    EXPECT_EQ (picture.getPixelAt (edge + 1, row).getAlpha(), 0);
    EXPECT_GT (plain.getPixelAt (edge + 1, row).getAlpha(), 0);
}

TEST (GlowOverlay, WithoutASilhouetteTheHaloCoversEverything)
{
    GlowOverlay glow;
    glow.stopTimer();
    glow.setBounds (0, 0, 200, 100);
    glow.currentGlow = 1.0f;
    const auto picture = glow.createComponentSnapshot (glow.getLocalBounds(), false);

    // Without setImage no mask is applied, so the centre of the full-strength halo is well above
    // 200 alpha.
    EXPECT_GT (picture.getPixelAt (100, 50).getAlpha(), 200);
}

TEST (GlowOverlay, RedrawsNothingOnceSettled)
{
    MaskedGlow masked;
    masked.glow.currentGlow = 0.0f;
    masked.glow.currentAmbient = 0.0f;
    // 300 ticks from zero let glow and ambient settle. The render after them may still rebuild the
    // layer, so the count is taken only after it.
    ticks (masked.glow, 300);
    masked.render();
    const auto renders = masked.glow.layerRenders;

    ticks (masked.glow, 30);
    masked.render();
    masked.render();
    // Further ticks and repeated renders must not rebuild the layer, while a mouse move must
    // rebuild it exactly once.
    EXPECT_EQ (masked.glow.layerRenders, renders);

    masked.glow.setMousePosition (0.1f, 0.1f);
    masked.render();
    EXPECT_EQ (masked.glow.layerRenders, renders + 1);
}

TEST (GlowOverlay, ItsTimerRestsOnceSettledAndWakesForAudioTheMouseOrAPulse)
{
    MaskedGlow masked;
    auto& glow = masked.glow;
    glow.startTimerHz (glow.frameRate);

    // Ticks until the overlay stops its own timer, capped at 300; the render after each tick
    // mirrors a normal paint.
    for (int tick = 0; tick < 300 && glow.isTimerRunning(); ++tick)
    {
        glow.timerCallback();
        masked.render();
    }

    ASSERT_FALSE (glow.isTimerRunning());
    EXPECT_LT (glow.currentGlow, 0.001f);
    EXPECT_NEAR (glow.currentAmbient, glow.ambientLevel, 0.001f);

    const std::function<void()> wakers[] { [&] { glow.setSignalPresent (true); },
                                           [&] { glow.setMousePosition (0.1f, 0.9f); },
                                           [&] { glow.triggerPulse(); } };

    for (const auto& wake : wakers)
    {
        // Stopping the timer before each waker tests each one on its own, so one waker's restart
        // cannot hide another's failure.
        glow.stopTimer();
        wake();
        EXPECT_TRUE (glow.isTimerRunning());
    }
}

// Breathing draws the full-strength halo at the level's opacity: within two steps of what JUCE's own
// gradient fill draws at that level.
TEST (GlowOverlay, TheHaloIsJucesGradientFillAtItsLevel)
{
    GlowOverlay glow;
    glow.stopTimer();
    glow.setBounds (0, 0, 694, 606);
    // Ambient at zero leaves only the halo, so the picture can be compared with the gradient
    // alone.
    glow.currentAmbient = 0.0f;

    for (auto level : { 1.0f, 0.37f, 0.0125f })
    {
        glow.currentGlow = level;
        const auto picture = glow.createComponentSnapshot (glow.getLocalBounds(), false);

        juce::Image expected (juce::Image::ARGB, 694, 606, true);
        {
            juce::Graphics g (expected);
            g.setGradientFill (glow.haloGradient (level));
            g.fillAll();
        }

        // Premultiplied, as drawn: unpremultiplying would magnify the faint pixels' rounding.
        const juce::Image::BitmapData drawnPixels (picture, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData wantedPixels (expected, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < 606; ++y)
        {
            for (int x = 0; x < 694; ++x)
            {
                const auto* drawn = drawnPixels.getPixelPointer (x, y);
                const auto* wanted = wantedPixels.getPixelPointer (x, y);

                // Each of the four bytes of every pixel may differ from the reference by at most
                // 2.
                for (int channel = 0; channel < 4; ++channel)
                    ASSERT_LE (std::abs (drawn[channel] - wanted[channel]), 2) << level << " at " << x << ", " << y;
            }
        }
    }
}
