#include "FuzzFailure.h"
#include "StateChecks.h"

#include <cstdlib>

// libFuzzer target for the saved-state reader: every input is a block a host might hand back.
// Run with --make-seeds=DIR instead to write real saved states into DIR as a starting corpus.

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
void writeSeed (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block)
{
    folder.getChildFile (name + ".state").replaceWithData (block.getData(), block.getSize());
}

void makeSeeds (const juce::File& folder)
{
    folder.createDirectory();

    VARNOXAudioProcessor initial;
    writeSeed (folder, "default", stateCheck::save (initial));

    for (int program = 0; program < initial.getNumPrograms(); ++program)
    {
        VARNOXAudioProcessor processor;
        processor.setCurrentProgram (program);
        writeSeed (folder, "program-" + juce::String (program), stateCheck::save (processor));
    }

    for (unsigned int seed = 1; seed <= 6; ++seed)
    {
        VARNOXAudioProcessor processor;
        std::mt19937 random (seed);
        test::randomise (processor, random);
        const auto block = stateCheck::save (processor);
        writeSeed (folder, "random-" + juce::String (seed), block);

        if (seed == 1)
            writeSeed (folder, "lower-case-root", stateCheck::withLowerCaseRoot (block));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // Processors expect a message manager, as they have in a host. Never shut down again: the
    // fuzzer leaves through exit(), after JUCE's own statics are gone, and a ScopedJuceInitialiser_GUI
    // held in a static would then free them a second time.
    juce::initialiseJuce_GUI();

    const juce::String flag ("--make-seeds=");

    for (int i = 1; i < *argc; ++i)
    {
        const juce::String argument ((*argv)[i]);

        if (argument.startsWith (flag))
        {
            makeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (argument.fromFirstOccurrenceOf (flag, false, false)));
            std::exit (0);
        }
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    abortOn (stateCheck::replay (data, size));
    return 0;
}
