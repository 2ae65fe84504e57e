#pragma once

#include "EQProcessor.h"
#include "FactoryPrograms.h"
#include "SpectrumAnalyzer.h"
#include "ToneControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The object the host talks to. It owns the parameters, the signal chain and the small
// selection state that the editor and the graph share with the signal path.
//
// Threads: processBlock runs on the audio thread and is the only code that touches
// eqProcessor, toneControl and the analysers' input side. Everything the message thread
// shares with it is a parameter (read as the tree's atomic raw values) or an atomic below.
class VARNOXAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numElements = 8; // 0 the low cut, 1 to 6 the bands, 7 the high cut
    static constexpr int noSelection = -1;
    static constexpr int lowCutElement = 0;
    static constexpr int highCutElement = 7;
    static constexpr float defaultQ = 0.707f;
    static constexpr float outputGain = 1.4125f;

    VARNOXAudioProcessor();
    ~VARNOXAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Audio thread, once per block: the shelf reset, then the routing into eqProcessor.
    void updateEQFromParameters();

    // The routing of the parameters and the selection onto an engine's settings. Also used for
    // the graph's display copy of the engine; it changes nothing in the processor.
    void writeEngineSettings (EQProcessor& engine) const;

    // Audio thread: feeds an analyser the mono average of the buffer's channels.
    void pushMonoMix (const juce::AudioBuffer<float>& buffer, SpectrumAnalyzer& analyzer);

    // Applies a factory program (on the message thread); setCurrentProgram also records it.
    void loadPreset (int index);

    // Turns the band 1 and band 6 shelves back into peaks once every control they depend on
    // is back at its initial value. Safe on any thread: it only touches the atomics below.
    void resetShelvesAtInitialSettings();

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<bool> signalPresent { false };
    EQProcessor eqProcessor;
    SpectrumAnalyzer inputAnalyzer;
    SpectrumAnalyzer outputAnalyzer;
    std::unique_ptr<ToneControl> toneControl;
    std::atomic<int> selectedBand { noSelection };
    std::atomic<bool> isPrepared { false };
    std::array<std::atomic<float>, numElements> bandQ;
    std::atomic<bool> band1IsShelf { false };
    std::atomic<bool> band6IsShelf { false };
    std::atomic<float> band1RememberedQ { defaultQ };
    std::atomic<float> band6RememberedQ { defaultQ };
    std::atomic<int> currentProgram { 0 };

private:
    // Direct pointers to the raw values the audio thread reads, looked up once.
    struct RawParameters
    {
        explicit RawParameters (juce::AudioProcessorValueTreeState& state);

        std::array<std::atomic<float>*, EQProcessor::numBands> bandGain {}, bandFreq {};
        std::atomic<float>* qGlobal;
        std::atomic<float>* gainGlobal;
        std::atomic<float>* freqGlobal;
        std::atomic<float>* tone;
        std::atomic<float>* lowCutEnabled;
        std::atomic<float>* lowCutFreq;
        std::atomic<float>* highCutEnabled;
        std::atomic<float>* highCutFreq;
    };

    void writeParameter (const juce::String& id, float value);
    void writeFlatBands();
    void loadInitProgram();
    void loadTelephoneProgram();
    void loadTonalProgram (const FactoryPrograms::TonalProgram& program);

    RawParameters raw;
    std::vector<float> monoMix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VARNOXAudioProcessor)
};
