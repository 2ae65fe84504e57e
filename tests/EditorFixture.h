/*
 * Shared helpers for editor tests. everything and changed take a snapshot of every parameter in
 * its real units plus each stored Q, then name the entries that differ. HostLog records each
 * parameter notification the processor sends and checks that gestures pair up. EditorFixture
 * prepares a processor, opens its editor the way a host does and stops the editor's timers so each
 * test drives them itself.
 */
#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace test
{
using Values = std::map<juce::String, float>;

// Every parameter's value and every stored Q, by name ("storedQ3" for band 3's).
inline Values everything (VARNOXAudioProcessor& processor)
{
    Values values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());

    for (int element = 0; element < ElementControls::numElements; ++element)
        values["storedQ" + juce::String (element)] = processor.elements.storedQ (element);

    return values;
}

inline std::set<juce::String> changed (const Values& before, const Values& after)
{
    std::set<juce::String> names;

    for (const auto& [name, value] : after)
        if (before.at (name) != value)
            names.insert (name);

    return names;
}

// Everything the host hears about parameters, in order: "begin ID", "set ID", "end ID".
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog (VARNOXAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    juce::String idOf (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("set " + idOf (index)); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + idOf (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Each parameter's gestures strictly alternate begin/end and none is left open.
    bool gesturesBalanced() const
    {
        std::map<juce::String, bool> open;

        for (const auto& event : events)
        {
            // The ID is everything after the first space, e.g. "begin gain3" gives "gain3".
            const auto id = event.fromFirstOccurrenceOf (" ", false, false);

            // This fails on a begin while that parameter's gesture is already open, and on a set
            // or end while it is closed; a set outside a gesture therefore counts as unbalanced.
            if (event.startsWith ("begin") == open[id])
                return false;

            // Only begin and end change whether a gesture is open.
            if (! event.startsWith ("set"))
                open[id] = event.startsWith ("begin");
        }

        return std::none_of (open.begin(), open.end(), [] (const auto& entry) { return entry.second; });
    }

    VARNOXAudioProcessor& processor;
    juce::StringArray events;
};

// A prepared processor with its editor opened the way a host opens it, timers stopped so
// that a test drives them.
struct EditorFixture : ::testing::Test
{
    EditorFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        // The fixture owns the editor through the unique_ptr; the processor is prepared first, as
        // a host does before opening one.
        editor.reset (dynamic_cast<VARNOXAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        // With the timers stopped, a test calls timerCallback itself whenever it wants the editor
        // to sync.
        editor->stopTimer();
        editor->glowOverlay->stopTimer();
        editor->setVisible (true);
    }

    ~EditorFixture() override
    {
        // The editor member is declared after the processor, so it is deleted first; the processor
        // is told here, before that happens.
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
        // Values are given in real units and normalised first; the change notifies the host as a
        // user edit would.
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
