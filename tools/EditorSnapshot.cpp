// Renders the editor to a PNG without a display, so anyone can look at the window.
//
// Usage: varnox-editor-snapshot <out.png> [--program N] [--selected N] [--wide] [--glow-ticks N] [--size PERCENT]

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <iostream>

namespace
{
// A program or selected value of -1 leaves the processor's own choice in place.
struct Options
{
    juce::File output;
    int program = -1;
    int selected = -1;
    bool wide = false;
    int glowTicks = 38; // about the top of the opening pulse
    float scale = 1.0f;
};

// args[0] is the output path, relative to the working directory. A flag that takes a value reads
// the next argument; past the end, StringArray gives an empty string, which reads as 0. Unknown
// arguments are ignored, and --size 150 gives a scale of 1.5.
Options parse (const juce::StringArray& args)
{
    Options options;
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--program")
            options.program = args[++i].getIntValue();
        else if (args[i] == "--selected")
            options.selected = args[++i].getIntValue();
        else if (args[i] == "--wide")
            options.wide = true;
        else if (args[i] == "--glow-ticks")
            options.glowTicks = args[++i].getIntValue();
        else if (args[i] == "--size")
            options.scale = (float) args[++i].getIntValue() / 100.0f;
    }

    return options;
}

// A second of noise, so that the analysers and the signal flag have something to show.
void playNoise (VARNOXAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (1);

    // 94 blocks of 512 samples make 48128 samples, just over a second at 48 kHz; the noise stays
    // within ±0.25.
    for (int block = 0; block < 94; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < 512; ++n)
                buffer.setSample (channel, n, (random.nextFloat() - 0.5f) * 0.5f);

        processor.processBlock (buffer, midi);
    }
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "Usage: varnox-editor-snapshot <out.png> [--program N] [--selected N] [--wide] [--glow-ticks N] [--size PERCENT]" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto options = parse (juce::StringArray (argv + 1, argc - 1));

    VARNOXAudioProcessor processor;

    if (options.program >= 0)
        processor.setCurrentProgram (options.program);

    if (options.selected != -1)
        processor.elements.select (options.selected);

    playNoise (processor);

    std::unique_ptr<VARNOXAudioProcessorEditor> editor (dynamic_cast<VARNOXAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    editor->wideRange = options.wide;
    // The timer is stopped and its callback run by hand, so the glow shows exactly the requested
    // number of ticks.
    editor->glowOverlay->stopTimer();

    for (int tick = 0; tick < options.glowTicks; ++tick)
        editor->glowOverlay->timerCallback();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, options.scale);
    // The processor is told before the editor is destroyed, so it drops its pointer to the editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    // FileOutputStream appends to an existing file, so any old file is deleted first.
    options.output.deleteFile();
    juce::FileOutputStream stream (options.output);
    const auto written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);

    std::cout << (written ? "Wrote " : "Could not write ") << options.output.getFullPathName() << std::endl;
    // The exit code is 0 when the file is written, 1 when it is not, and 2 when arguments are
    // missing.
    return written ? 0 : 1;
}
