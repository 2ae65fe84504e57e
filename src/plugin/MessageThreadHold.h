#pragma once

#include <juce_events/juce_events.h>

#include <optional>

// Holds JUCE's message thread still, from holdMessageThread() until this object goes, when held
// from another thread. A host may free the plug-in on a thread of its own while the message thread
// runs timers (JUCE's LV2 plug-in runs a message thread of its own): the parameter tree's timer
// and the processor's own must not fire into members that are being destroyed.
class MessageThreadHold
{
public:
    void holdMessageThread()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! juce::MessageManager::existsAndIsCurrentThread())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;
};
