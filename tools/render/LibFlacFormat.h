#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// FLAC through the system's libFLAC, as a juce::AudioFormat so that it sits in an
// AudioFormatManager beside JUCE's WAV format. The plug-in's shared code carries JUCE's audio
// formats built without FLAC, and a second copy of that module in the same program would clash,
// so the renderer brings its own small adapter instead.
//
// Samples travel as JUCE expects from integer formats: 32-bit full-scale integers, whatever the
// file's own depth.
class LibFlacFormat : public juce::AudioFormat
{
public:
    LibFlacFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRate,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues, int qualityOptionIndex) override;
};
