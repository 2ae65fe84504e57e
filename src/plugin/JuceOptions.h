#pragma once

// Forced ahead of every source file by the build: JUCE options that a compile definition
// cannot carry.

// JUCE's filters zero any memory below 1e-8 at the end of each block they process, so the
// tone's output would depend on where its blocks are cut. Denormals are flushed on every
// audio-thread entry point instead, as JUCE itself leaves it on processors other than Intel's.
#define JUCE_SNAP_TO_ZERO(n) (void) (n)
