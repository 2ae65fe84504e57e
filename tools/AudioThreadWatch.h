#pragma once

#include "LoadedCode.h"

#include <vector>

// Counts what the thread that arms it does that an audio thread must not: allocate or free memory,
// lock a mutex, or wait (condition variables, semaphores, sleeps). The process's malloc family,
// free and those pthread and sleep functions are replaced with counting versions, so this works
// only in builds without a sanitizer, whose runtimes own the same functions.
//
// A call counts as the plug-in's own when a frame of its stack lies in the watched code; the rest
// is the format wrapper's or the host's.
namespace AudioThreadWatch
{
struct Tally
{
    int allocations = 0; // and frees
    int locks = 0;
    int waits = 0;

    bool isClean() const { return allocations == 0 && locks == 0 && waits == 0; }
};

struct Tallies
{
    Tally inWatchedCode;
    Tally elsewhere;
};

bool isAvailable();

// Set before arming; reading stacks needs the unwinder loaded, which this does too.
void watchCode (std::vector<CodeRange> ranges);

void arm();
void disarm();

// Everything counted since the last call.
Tallies takeTallies();
} // namespace AudioThreadWatch
