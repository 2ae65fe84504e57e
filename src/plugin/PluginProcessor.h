#pragma once

#include "EQProcessor.h"
#include "ElementControls.h"
#include "MessageThreadHold.h"
#include "SettingsCompare.h"
#include "SpectrumAnalyzer.h"
#include "TimerPace.h"
#include "ToneControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The object the host talks to. It owns the parameters, the element model that decides what
// the parameters play, and the signal chain.
//
// Threads: processBlock runs on the audio thread and is the only code that touches
// eqProcessor, toneControl and the analysers' input side. Everything the message thread
// shares with it is a parameter (read as the tree's atomic raw values) or an atomic.
// The hold is the first base, so that it goes last: the destructor takes it, and everything else
// is destroyed while the message thread is held.
class VARNOXAudioProcessor : private MessageThreadHold,
                             public juce::AudioProcessor,
                             private juce::Timer
{
public:
    static constexpr float outputGain = 1.4125f;

    VARNOXAudioProcessor();
    ~VARNOXAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Bypassed, the chain keeps running on the input, so that its memories are warm when the
    // bypass ends, and the output crossfades to the dry input over bypassFadeSeconds.
    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    static constexpr double bypassFadeSeconds = 0.01;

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

    // The saved form: the parameters, with the selected element's own set to what is heard.
    std::unique_ptr<juce::XmlElement> stateXml();
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Audio thread, once per block: the shelf reset, then what the element model says is heard.
    void updateEQFromParameters();

    // Audio thread: feeds an analyser the mono average of the buffer's channels.
    void pushMonoMix (const juce::AudioBuffer<float>& buffer, SpectrumAnalyzer& analyzer);
    FilterDesign::OutputStage outputStage (int numSamples);

    juce::AudioProcessorValueTreeState apvts;
    ElementControls elements;
    std::atomic<bool> signalPresent { false };
    EQProcessor eqProcessor;
    SpectrumAnalyzer inputAnalyzer;
    SpectrumAnalyzer outputAnalyzer;
    std::unique_ptr<ToneControl> toneControl;
    std::atomic<bool> isPrepared { false };
    std::atomic<int> currentProgram { 0 };

    // The editor's A/B slots and the undo history of the slot being edited (message thread).
    SettingsCompare compare { *this };
    EditHistory& history() { return compare.history(); }

    // Keeps a selected element's own controls and the globals saying the same, editor open or
    // not, on a timer that rests while no write comes. What is heard and saved never waits for
    // it (the element model routes and saves what is heard); only the host's view of the other
    // side does.
    void syncElements();
    int syncPeriodMs() const { return getTimerInterval(); }

private:
    void timerCallback() override;

    void processWithBypass (juce::AudioBuffer<float>& buffer, bool bypassed);
    void processChain (juce::AudioBuffer<float>& buffer);
    void mixInDry (juce::AudioBuffer<float>& piece, int numChannels);

    std::atomic<float>* toneValue;
    std::atomic<bool> startAtSettings { false };
    TimerPace syncPace;

    // Audio thread: how much of the output is the dry input (0 processed, 1 bypassed), and the
    // dry input of the stretch being processed.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryMix;
    juce::AudioBuffer<float> dryInput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VARNOXAudioProcessor)
};
