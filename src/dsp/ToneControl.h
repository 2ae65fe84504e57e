#pragma once

#include "FilterDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The tilt behind the equaliser: one value from 0 (dark) through 0.5 (flat) to 1 (bright)
// moves a 250 Hz low shelf and a high shelf in opposite directions. It decides the shelves;
// the engine runs them after its high cut (EQProcessor::setOutputStage).
class ToneControl
{
public:
    // The low shelf, then the high shelf.
    using Shelves = std::array<FilterDesign::BandCoefficients, 2>;

    ToneControl();

    void prepare (double newSampleRate);
    void setTone (float tone);

    // Ends the ramp: the next block is filtered at the tone set last.
    void snapToTarget();

    // Advances the ramp over a block of numSamples and redesigns the shelves when it has moved enough.
    void updateFilters (int numSamples);

    const Shelves& shelves() const { return designed; }

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> toneSmoother { 0.5f };
    float lowShelfFreq = 250.0f;
    float lowShelfGainDb = 0.0f;
    float highShelfFreq = 8000.0f;
    float highShelfGainDb = 0.0f;
    double sampleRate = 44100.0;
    float lastAppliedTone = -1.0f;

private:
    void rebuildShelves();

    Shelves designed { FilterDesign::flatBiquad, FilterDesign::flatBiquad };
};
