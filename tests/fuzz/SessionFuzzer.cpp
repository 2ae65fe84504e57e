#include "FuzzFailure.h"
#include "SessionPlayer.h"

// libFuzzer target for whole sessions: every input is a sequence of what a host and a user do to
// one processor between and around blocks of audio (see SessionPlayer for the encoding).

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // As in the state fuzzer: a message manager for the processors, never shut down, because the
    // fuzzer leaves through exit() after JUCE's own statics are gone.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    abortOn (SessionPlayer (data, size).play());
    return 0;
}
