#pragma once

#include "EQKernels.h"
#include "EQSettings.h"
#include "FilterDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Six parallel bands framed by a low-cut and a high-cut cascade, then an output stage (a gain
// and two shelves), for up to two channels.
// Callers hand over the settings, then call process(); settings reach the filters through
// 0.02 s ramps advanced once per block, and what cannot ramp (a cut switching on or off or
// changing its slope, a band changing shape) glides over transitionSeconds, sample by sample.
class EQProcessor
{
public:
    static constexpr int numBands = FilterDesign::numBands;
    static constexpr int maxCutStages = FilterDesign::maxCutStages;
    static constexpr double transitionSeconds = 0.01;

    // SSE2, AVX or AVX-512; see EQKernels.
    using InstructionSet = EQKernels::InstructionSet;

    // The instruction sets this processor can run, SSE2 first; the last is the default.
    static std::vector<InstructionSet> supportedInstructionSets() { return EQKernels::supportedInstructionSets(); }

    // A cut's slope code (its Q field) to and from its number of 12 dB/oct sections, 1 to maxCutStages.
    static float slopeCodeForStages (int stages) { return FilterDesign::slopeCodeForStages (stages); }
    static int stagesForSlopeCode (float code) { return FilterDesign::stagesForSlopeCode (code); }

    // Takes the rate (a rate that is not positive and finite keeps the last) and ends the ramps
    // at the current settings; the filters' memory is kept.
    void prepare (double newSampleRate, int maximumBlockSize);

    // The settings the ramps head for; snapToSettings() ends the ramps and glides there at once.
    void setSettings (const EQSettings& newSettings);
    const EQSettings& getSettings() const;
    void snapToSettings();

    // What follows the high cut from the next block on; the shelves change at once, keeping
    // their memory. Flat until set.
    void setOutputStage (const FilterDesign::OutputStage& stage);

    // Clears the filters' memory; the next block designs the filters afresh.
    void reset();

    // Filters the first one or two channels in place; an empty buffer leaves everything as it was.
    void process (juce::AudioBuffer<float>& buffer);

    // Runs the filters on another of supportedInstructionSets().
    void setInstructionSet (InstructionSet set);

    // The settings as the ramps stand: what the last block's filters were designed from.
    EQSettings smoothedSettings() const;

    // The filters the last block ran (after reset(), empty with one section per cut until a block runs).
    const FilterDesign::Filters& designedFilters() const;

    // What each channel's filters carry into the next block.
    const std::array<EQKernels::ChannelMemory, 2>& filterMemory() const;

    // Whether a cut or a band is still gliding into what was designed last.
    bool isGliding() const;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    template <typename Fn>
    void forEachSmoother (Fn&& fn);

    void advanceSmoothers (int numSamples);
    void designFilters();

    EQSettings settings;
    float sampleRate = 44100;
    InstructionSet instructionSet = EQKernels::bestInstructionSet();

    std::array<Smoother, numBands> gainSmoothers, freqSmoothers, qSmoothers;
    Smoother lowCutFreqSmoother, highCutFreqSmoother;

    EQKernels::Chain chain;
    FilterDesign::OutputStage outputStage;

    // The smoothed settings and rate the filters were last designed for.
    EQSettings designedFor;
    float designedForRate = 0;
    bool designIsCurrent = false;
};
