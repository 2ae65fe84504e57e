/*
 * Turns user EQ settings into filtered audio one block at a time. setSettings only stores a copy;
 * each process() call moves every smoother toward that copy by the block length, builds filter
 * coefficients from the smoothed values when they differ from the last design, and runs the
 * kernels on the buffer in place. prepare() sets the ramp length from the sample rate, so it must
 * precede processing. reset() and snapToSettings() make the next design take effect at once
 * instead of gliding.
 */
#include "EQProcessor.h"

#include <algorithm>
#include <cmath>

template <typename Fn>
void EQProcessor::forEachSmoother (Fn&& fn)
{
    for (size_t i = 0; i < numBands; ++i)
    {
        // Each smoother is paired with the settings field it follows, so every caller of this walk
        // touches the same pairs.
        fn (gainSmoothers[i], settings.bandGainDb[i]);
        fn (freqSmoothers[i], settings.bandFreq[i]);
        fn (qSmoothers[i], settings.bandQ[i]);
    }

    fn (lowCutFreqSmoother, settings.lowCutFreq);
    fn (highCutFreqSmoother, settings.highCutFreq);
}

void EQProcessor::prepare (double newSampleRate, int)
{
    // A host that prepares at 0 Hz (or worse) keeps the previous rate rather than dividing by it.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = (float) newSampleRate;

    // Ramps last about 20 ms of samples, rounded down, so smoothing time stays constant across
    // sample rates.
    const auto rampSteps = (int) std::floor ((double) sampleRate * (double) 0.02f);

    forEachSmoother ([rampSteps] (Smoother& smoother, float setting)
    {
        smoother.reset (rampSteps);
        smoother.setCurrentAndTargetValue (setting);
    });
}

void EQProcessor::setSettings (const EQSettings& newSettings)
{
    settings = newSettings;
}

const EQSettings& EQProcessor::getSettings() const
{
    return settings;
}

void EQProcessor::snapToSettings()
{
    forEachSmoother ([] (Smoother& smoother, float setting) { smoother.setCurrentAndTargetValue (setting); });
    designIsCurrent = false;
}

void EQProcessor::setOutputStage (const FilterDesign::OutputStage& stage)
{
    outputStage = stage;
}

void EQProcessor::reset()
{
    // Clearing the chain also drops filter memory and any glide in progress.
    chain = {};
    designIsCurrent = false;
}

void EQProcessor::setInstructionSet (InstructionSet set)
{
    // A set the processor lacks would stop the process on an illegal instruction.
    jassert ([set]
    {
        const auto supported = supportedInstructionSets();
        return std::find (supported.begin(), supported.end(), set) != supported.end();
    }());
    instructionSet = set;
}

const FilterDesign::Filters& EQProcessor::designedFilters() const
{
    return chain.filters;
}

const std::array<EQKernels::ChannelMemory, 2>& EQProcessor::filterMemory() const
{
    return chain.memory;
}

bool EQProcessor::isGliding() const
{
    return EQKernels::isGliding (chain.glides);
}

void EQProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

    // An empty block would ask the smoothers to skip -1 steps.
    if (numSamples == 0)
        return;

    // Recursive filter tails decay into denormals, which would make the arithmetic very slow.
    juce::ScopedNoDenormals noDenormals;

    advanceSmoothers (numSamples);
    designFilters();
    EQKernels::run (chain, instructionSet, buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
}

// Settled settings give the same coefficients block after block, so they are designed again only
// when something they depend on has changed. The first design after reset() or snapToSettings()
// is put in place at once; later ones glide where they cannot ramp.
void EQProcessor::designFilters()
{
    const auto inputs = smoothedSettings();
    // The output stage is applied even when redesign is skipped, so changing it never forces new
    // coefficients.
    chain.filters.output = outputStage;

    // Comparing the rate catches a prepare() at a new sample rate while the settings themselves
    // are unchanged.
    if (designIsCurrent && inputs == designedFor && designedForRate == sampleRate)
        return;

    auto next = FilterDesign::design (inputs, sampleRate);
    next.output = outputStage;

    if (designIsCurrent)
        EQKernels::changeFilters (chain, next, 1.0 / (transitionSeconds * (double) sampleRate));
    else
        EQKernels::setFilters (chain, next);

    designedFor = inputs;
    designedForRate = sampleRate;
    designIsCurrent = true;
}

EQSettings EQProcessor::smoothedSettings() const
{
    auto smoothed = settings;

    for (size_t i = 0; i < numBands; ++i)
    {
        smoothed.bandGainDb[i] = gainSmoothers[i].getCurrentValue();
        smoothed.bandFreq[i] = freqSmoothers[i].getCurrentValue();
        smoothed.bandQ[i] = qSmoothers[i].getCurrentValue();
    }

    smoothed.lowCutFreq = lowCutFreqSmoother.getCurrentValue();
    smoothed.highCutFreq = highCutFreqSmoother.getCurrentValue();
    return smoothed;
}

void EQProcessor::advanceSmoothers (int numSamples)
{
    forEachSmoother ([numSamples] (Smoother& smoother, float setting)
    {
        smoother.setTargetValue (setting);
        // Skipping n-1 values and then taking one advances exactly n steps, e.g. 511 + 1 for a
        // 512-sample block, leaving the end-of-block value current.
        smoother.skip (numSamples - 1);
        smoother.getNextValue();
    });
}
