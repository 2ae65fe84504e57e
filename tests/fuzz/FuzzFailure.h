#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

// A fuzz target's way out on a failed check: libFuzzer records an abort as a crash and keeps the
// input that caused it.
inline void abortOn (const juce::StringArray& problems)
{
    if (problems.isEmpty())
        return;

    std::fprintf (stderr, "%s\n", problems.joinIntoString ("\n").toRawUTF8());
    std::abort();
}
