// varnox-render: runs an audio file through VARNOX offline. See usageText() or --help.

#include "CommandLine.h"
#include "PendingOutput.h"
#include "ProcessorSetup.h"
#include "RenderError.h"
#include "Renderer.h"

#include <iostream>
#include <optional>

namespace
{
// A saved state is moved into place after the audio, so that a failed render leaves neither file.
int run (const juce::StringArray& args)
{
    const auto options = parseCommandLine (args);
    VARNOXAudioProcessor processor;

    if (options.help)
    {
        std::cout << usageText (programNames (processor));
        return 0;
    }

    if (options.listParameters)
    {
        std::cout << parameterList (processor);
        return 0;
    }

    applyOptions (processor, options);
    std::optional<PendingOutput> savedState;

    if (options.saveState != juce::File())
        writeState (processor, savedState.emplace (options.saveState).getFile());

    if (options.rendersAudio())
        renderFile (processor, options);

    if (savedState)
        savedState->commit();

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree runs a timer, which needs the message manager.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        return run (juce::StringArray (argv + 1, argc - 1));
    }
    catch (const RenderError& error)
    {
        std::cerr << "varnox-render: " << error.what() << std::endl;
        return error.exitCode;
    }
}
