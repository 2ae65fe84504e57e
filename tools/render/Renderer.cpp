/*
 * Renders one input file through the processor into a temporary file that is renamed onto the
 * output only after it reads back whole. renderFile picks the output format from the extension
 * first, so a bad name fails before anything is opened. It then opens the input, checks the target
 * folder, sets the processor to the input's channels, rate and block size, and writes block by
 * block. Each block is read into one reused buffer, processed in place and written, with an
 * interrupt check before it. Any failure throws a RenderError.
 */
#include "Renderer.h"

#include "LibFlacFormat.h"
#include "ParamIDs.h"
#include "PendingOutput.h"
#include "ProgressBar.h"
#include "RenderError.h"

#include <csignal>
#include <iostream>

namespace
{
// A volatile sig_atomic_t is what a signal handler may write. Nothing here resets it, so once set,
// every later check throws.
volatile std::sig_atomic_t interruptRequested = 0;

void requestInterrupt (int)
{
    interruptRequested = 1;
}

// Ctrl-C or a kill ends the loop between two blocks, so the temporary file is still removed.
void stopCleanlyOnInterrupt()
{
    std::signal (SIGINT, requestInterrupt);
    std::signal (SIGTERM, requestInterrupt);
}

void throwIfInterrupted()
{
    if (interruptRequested != 0)
        throw RenderError (RenderError::interrupted, "interrupted; no output was written");
}

std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const juce::File& file)
{
    // A path that is not a file is reported as either a folder or missing, so the message says
    // which.
    if (! file.existsAsFile())
        throw fileError ("cannot read " + quoted (file) + ": " + (file.isDirectory() ? "it is a folder" : "no such file"));

    auto stream = file.createInputStream();

    if (stream == nullptr)
        throw fileError ("cannot read " + quoted (file) + ": it cannot be opened");

    // The manager tries each registered format in turn. The stream is moved in, so the reader owns
    // it from here.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        throw fileError ("cannot read " + quoted (file) + ": it is not a WAV or FLAC file, or it is damaged");

    if (reader->numChannels != 1 && reader->numChannels != 2)
        throw fileError (quoted (file) + " has " + juce::String (reader->numChannels)
                         + " channels; VARNOX takes mono or stereo files only");

    return reader;
}

juce::AudioFormat& outputFormat (juce::AudioFormatManager& formats, const juce::File& file)
{
    // Only the registered WAV and FLAC extensions match. Since renderFile calls this before
    // openInput, a bad output name fails before the input is read.
    if (auto* format = formats.findFormatForFileExtension (file.getFileExtension()))
        return *format;

    throw usageError ("cannot write " + quoted (file) + ": unsupported output format; the name must end in .wav or .flac");
}

// The shallowest depth the output format offers that holds the input's, else its deepest.
int outputBitDepth (juce::AudioFormat& format, const juce::AudioFormatReader& reader)
{
    const auto depths = format.getPossibleBitDepths();
    const auto inputDepth = (int) reader.bitsPerSample;

    // Depths are taken in the order the format lists them. With 16 and 24 offered, a 20-bit input
    // gets 24, while a 32-bit float input gets 24 plus the note below.
    for (const auto depth : depths)
        if (depth >= inputDepth)
            return depth;

    std::cerr << "note: the input is " << inputDepth << "-bit" << (reader.usesFloatingPointData ? " float" : "")
              << "; " << format.getFormatName() << " output here is at most " << depths.getLast() << "-bit" << std::endl;
    return depths.getLast();
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format, const PendingOutput& output,
                                                       const juce::AudioFormatReader& reader, int bitDepth)
{
    // The stream opens the hidden temporary file, never the target itself.
    auto stream = output.getFile().createOutputStream();

    if (stream == nullptr)
        throw fileError ("cannot write " + quoted (output.getTarget()) + ": no file can be created in its folder");

    // The input's rate, channel count and metadata carry over to the output, and quality option 0
    // is passed for every format.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), reader.sampleRate, reader.numChannels,
                                                                             bitDepth, reader.metadataValues, 0));

    if (writer == nullptr)
        throw fileError ("cannot write " + quoted (output.getTarget()) + ": " + format.getFormatName() + " cannot hold "
                         + juce::String (bitDepth) + "-bit audio at " + juce::String (reader.sampleRate) + " Hz");

    // The writer owns the stream only once it exists. Releasing after the null check lets the
    // unique_ptr delete the stream when creation fails.
    stream.release();
    return writer;
}

void prepare (VARNOXAudioProcessor& processor, const juce::AudioFormatReader& reader, int blockSize)
{
    // Both buses take the input's channel count, so the output has as many channels as the input;
    // openInput has already allowed only one or two.
    const auto channels = reader.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! processor.setBusesLayout (layout))
        throw fileError ("VARNOX refuses a " + channels.getDescription() + " layout");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (reader.sampleRate, blockSize);
    processor.prepareToPlay (reader.sampleRate, blockSize);
}

juce::int64 countClipped (const juce::AudioBuffer<float>& block)
{
    juce::int64 count = 0;

    // Only samples beyond ±1.0 count. They are counted in the processed block, which is what an
    // integer writer has to clip.
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        count += std::count_if (block.getReadPointer (channel), block.getReadPointer (channel) + block.getNumSamples(),
                                [] (float sample) { return std::abs (sample) > 1.0f; });

    return count;
}

// Holds references only. It lives for one renderAll call inside renderFile, where everything it
// names outlives it.
struct RenderJob
{
    VARNOXAudioProcessor& processor;
    juce::AudioFormatReader& reader;
    juce::AudioFormatWriter& writer;
    const RenderOptions& options;
};

void renderBlock (const RenderJob& job, juce::AudioBuffer<float>& block, juce::int64 position)
{
    // A fresh, empty MIDI buffer each block, since processBlock takes one even when there is no
    // MIDI.
    juce::MidiBuffer midi;

    // read() fills the block and processBlock overwrites it with the output, so the same memory
    // carries input and result.
    if (! job.reader.read (block.getArrayOfWritePointers(), block.getNumChannels(), position, block.getNumSamples()))
        throw fileError ("cannot read " + quoted (job.options.input) + " past sample " + juce::String (position)
                         + ": the file is damaged or cut short");

    job.processor.processBlock (block, midi);

    if (! job.writer.writeFromAudioSampleBuffer (block, 0, block.getNumSamples()))
        throw fileError ("cannot write " + quoted (job.options.output) + " (is the disk full?)");
}

// Returns how many samples went past full scale into an integer output.
juce::int64 renderAll (const RenderJob& job)
{
    const auto length = job.reader.lengthInSamples;
    // At 48000 Hz and a 10-second threshold, any file over 480000 samples shows the bar without
    // --progress being asked.
    const auto isLong = (double) length > progressThresholdSeconds * job.reader.sampleRate;
    const auto blockSize = job.options.blockSize;
    // Allocated once; each block below is a view onto these channel pointers, so the loop does no
    // allocation of its own.
    juce::AudioBuffer<float> buffer ((int) job.reader.numChannels, blockSize);
    ProgressBar progress (length, isLong || job.options.alwaysShowProgress);
    juce::int64 clipped = 0;

    for (juce::int64 position = 0; position < length; position += blockSize)
    {
        throwIfInterrupted();
        // The last block may be shorter. A length of 1000 with blockSize 256 gives blocks of 256,
        // 256, 256 and 232.
        const auto count = (int) std::min<juce::int64> (blockSize, length - position);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), count);
        renderBlock (job, block, position);
        // Float output keeps values above 1.0, so clipping is only counted when the writer stores
        // integers.
        clipped += job.writer.isFloatingPoint() ? 0 : countClipped (block);
        progress.update (position + count);
    }

    progress.finish();
    return clipped;
}

// Reads the finished file back: a short write (a full disk) shows up as a wrong length here.
void checkWritten (juce::AudioFormatManager& formats, const PendingOutput& output, const juce::AudioFormatReader& input)
{
    // A null reader, such as for a file whose header was never finished, fails the check just as a
    // short length does.
    const std::unique_ptr<juce::AudioFormatReader> written (formats.createReaderFor (output.getFile()));
    const auto isComplete = written != nullptr && written->lengthInSamples == input.lengthInSamples
                            && written->numChannels == input.numChannels
                            && std::abs (written->sampleRate - input.sampleRate) < 0.5;

    if (! isComplete)
        throw fileError ("cannot write " + quoted (output.getTarget()) + ": the written file does not read back whole");
}

void warnIfClipped (juce::int64 clipped, const juce::File& output)
{
    if (clipped > 0)
        std::cerr << "warning: " << clipped << " samples went past full scale and were clipped in "
                  << output.getFileName() << "; lower the input or the gains" << std::endl;
}
} // namespace

void registerRenderFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new LibFlacFormat(), false);
}

void renderFile (VARNOXAudioProcessor& processor, const RenderOptions& options)
{
    stopCleanlyOnInterrupt();
    juce::AudioFormatManager formats;
    registerRenderFormats (formats);

    auto& format = outputFormat (formats, options.output);
    const auto reader = openInput (formats, options.input);
    // Built after the input opens, so a missing input throws before any temporary file appears.
    // Built before the writer, so the writer is destroyed first and its stream is closed before
    // the temporary file is removed.
    PendingOutput output (options.output);
    prepare (processor, *reader, options.blockSize);

    auto writer = createWriter (format, output, *reader, outputBitDepth (format, *reader));
    const auto clipped = renderAll ({ processor, *reader, *writer, options });
    // Destroying the writer finishes and closes the file, which must happen before it is read back
    // and renamed.
    writer.reset();

    checkWritten (formats, output, *reader);
    output.commit();
    // The warning comes after the commit, so the file it names is already in place.
    warnIfClipped (clipped, options.output);
}
