#pragma once

#include "LoadedCode.h"

#include <vector>

// Counts what the thread that arms it does that an audio thread must not: allocate or free memory,
// lock a mutex, or wait (condition variables, semaphores, sleeps). The process's malloc family,
// free and those pthread and sleep functions are replaced with counting versions, so this works
// only in builds without a sanitizer, whose runtimes own the same functions.
//
// A call counts as the plug-in's own when a frame of its stack lies in the watched code (its
// processBlock). Otherwise it is the dynamic loader's when a frame lies there (it allocates a
// module's thread-local storage on a thread's first use), the format wrapper's when a frame lies
// in the plug-in's binary, kept by its call site there (the innermost such frame), and the rest
// is the host's.
namespace AudioThreadWatch
{
struct Tally
{
    int allocations = 0; // and frees
    int locks = 0;
    int waits = 0;

    bool isClean() const { return allocations == 0 && locks == 0 && waits == 0; }
};

struct Site
{
    const void* address = nullptr;
    Tally tally;
};

struct Tallies
{
    Tally inWatchedCode;
    Tally inLoader;
    Tally inWrapper;
    Tally elsewhere;
    std::vector<Site> wrapperSites;
    int armings = 0;
    int threads = 0; // that armed the watch for the first time
};

bool isAvailable();

// Set before arming; reading stacks needs the unwinder loaded, which this does too.
void watchCode (std::vector<CodeRange> watched, std::vector<CodeRange> pluginBinary);

void arm();
void disarm();

// Everything counted since the last call (wrapper sites beyond the first 64 are left out).
Tallies takeTallies();
} // namespace AudioThreadWatch
