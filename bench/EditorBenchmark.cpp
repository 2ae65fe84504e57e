#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// An open editor at its fixed size, drawn into an offscreen image as the host's window would be.
struct OpenEditor
{
    OpenEditor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<VARNOXAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->glowOverlay->stopTimer();
        editor->stopTimer();

        for (int tick = 0; tick < 38; ++tick)
            editor->glowOverlay->timerCallback();
    }

    ~OpenEditor() { processor.editorBeingDeleted (editor.get()); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VARNOXAudioProcessor processor;
    std::unique_ptr<VARNOXAudioProcessorEditor> editor;
    juce::Image canvas { juce::Image::ARGB, 694, 606, true };
};

// Frames in which the glow's picture changes (the mouse moves), so the halo is composed again.
void paintWithMovingGlow (benchmark::State& state, bool wholeEditor)
{
    OpenEditor open;
    auto& glow = *open.editor->glowOverlay;
    juce::Component& painted = wholeEditor ? static_cast<juce::Component&> (*open.editor) : glow;
    auto x = 0.0f;

    for (auto _ : state)
    {
        x = x > 0.5f ? 0.0f : x + 0.02f;
        glow.setMousePosition (x, 0.5f);
        juce::Graphics g (open.canvas);
        painted.paintEntireComponent (g, false);
    }
}

// Frames while audio plays: the halo breathes, so it is composed again on every tick.
void breathingGlowFrame (benchmark::State& state)
{
    OpenEditor open;
    auto& glow = *open.editor->glowOverlay;
    glow.setSignalPresent (true);

    for (auto _ : state)
    {
        glow.timerCallback();
        juce::Graphics g (open.canvas);
        glow.paintEntireComponent (g, false);
    }
}

// The window's repaint on each frame while audio plays: the ring around the panel cleared, as
// the window's picture is, and painted with everything in it, the editor's background included,
// through the renderer a window paints with.
void breathingWindowRepaint (benchmark::State& state)
{
    OpenEditor open;
    auto& glow = *open.editor->glowOverlay;
    glow.setSignalPresent (true);
    open.editor->createComponentSnapshot (open.editor->getLocalBounds());

    for (auto _ : state)
    {
        glow.timerCallback();
        const auto ring = glow.getHaloArea();

        for (const auto& rectangle : ring)
            open.canvas.clear (rectangle);

        WindowPixelsRenderer window (open.canvas, {}, ring);
        juce::Graphics g (window);
        open.editor->paintEntireComponent (g, false);
    }
}

// The window's repaint of the graph on each frame while audio plays, the editor's background
// beneath it included, through the renderer a window paints with.
void graphWindowRepaint (benchmark::State& state)
{
    OpenEditor open;
    const auto area = open.editor->graph.getBounds();

    for (auto _ : state)
    {
        open.canvas.clear (area);
        WindowPixelsRenderer window (open.canvas, {}, area);
        juce::Graphics g (window);
        open.editor->paintEntireComponent (g, false);
    }
}

// A repaint while the glow has settled: its cached picture is drawn as it is.
void settledGlowPaint (benchmark::State& state)
{
    OpenEditor open;
    auto& glow = *open.editor->glowOverlay;

    for (auto _ : state)
    {
        juce::Graphics g (open.canvas);
        glow.paintEntireComponent (g, false);
    }
}
} // namespace

// One graph repaint as the editor's timer asks for it: spectra, wedge, curve and handles.
void graphPaint (benchmark::State& state, bool responseChanges)
{
    OpenEditor open;
    auto& graph = open.editor->graph;
    auto* gain = open.processor.apvts.getParameter ("band3_gain");
    auto flip = false;

    for (auto _ : state)
    {
        if (responseChanges)
            gain->setValueNotifyingHost ((flip = ! flip) ? 0.6f : 0.4f);

        juce::Graphics g (open.canvas);
        graph.paintEntireComponent (g, false);
    }
}

BENCHMARK_CAPTURE (graphPaint, steadyResponse, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (graphPaint, changedResponse, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintWithMovingGlow, glow, false)->Unit (benchmark::kMicrosecond);
BENCHMARK (settledGlowPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (breathingGlowFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (breathingWindowRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (graphWindowRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintWithMovingGlow, wholeEditor, true)->Unit (benchmark::kMicrosecond);
