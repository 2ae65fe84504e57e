#pragma once

#include <juce_core/juce_core.h>

// A one-line bar on stderr, redrawn only when the whole percentage moves on.
class ProgressBar
{
public:
    ProgressBar (juce::int64 total, bool visible);

    void update (juce::int64 done);
    void finish();

private:
    juce::int64 total;
    bool visible;
    int shownPercent = -1;
};
