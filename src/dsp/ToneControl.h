#pragma once

#include <juce_dsp/juce_dsp.h>

// The tilt behind the equaliser: one value from 0 (dark) through 0.5 (flat) to 1 (bright)
// moves a 250 Hz low shelf and a high shelf in opposite directions.
class ToneControl
{
public:
    using Filter = juce::dsp::IIR::Filter<float>;

    ToneControl();

    void prepare (double newSampleRate);
    void setTone (float tone);

    // Ends the ramp: the next block is filtered at the tone set last.
    void snapToTarget();
    void process (juce::AudioBuffer<float>& buffer);
    void updateFilters (int numSamples);

    Filter lowShelfLeft, lowShelfRight;
    Filter highShelfLeft, highShelfRight;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> toneSmoother { 0.5f };
    float lowShelfFreq = 250.0f;
    float lowShelfGainDb = 0.0f;
    float highShelfFreq = 8000.0f;
    float highShelfGainDb = 0.0f;
    double sampleRate = 44100.0;
    float lastAppliedTone = -1.0f;

private:
    void rebuildShelves();
};
