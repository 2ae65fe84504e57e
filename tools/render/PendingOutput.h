#pragma once

#include <juce_core/juce_core.h>

// A file written under a hidden temporary name beside its target and renamed over the target
// only once complete, so that a failed or interrupted run never leaves a partial file behind.
// The temporary file goes away with this object unless commit() has moved it into place.
class PendingOutput
{
public:
    // Throws a file RenderError when the target's folder is missing or the target is a folder.
    explicit PendingOutput (const juce::File& target);

    const juce::File& getTarget() const { return target; }
    const juce::File& getFile() const { return temporary.getFile(); }

    void commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
};
