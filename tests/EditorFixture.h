#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace test
{
// A prepared processor with its editor opened the way a host opens it, timers stopped so
// that a test drives them.
struct EditorFixture : ::testing::Test
{
    EditorFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<VARNOXAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->stopTimer();
        editor->glowOverlay->stopTimer();
        editor->setVisible (true);
    }

    ~EditorFixture() override
    {
        processor.editorBeingDeleted (editor.get());
    }

    juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {}) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &target, &target, now, position, now, 1, false };
    }

    void setParameter (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float value (const juce::String& id) const
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    VARNOXAudioProcessor processor;
    std::unique_ptr<VARNOXAudioProcessorEditor> editor;
};
} // namespace test
