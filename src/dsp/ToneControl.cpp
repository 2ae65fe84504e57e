#include "ToneControl.h"

#include "NyquistLimit.h"

namespace
{
using ShelfDesign = juce::dsp::IIR::ArrayCoefficients<float>;
using Coefficients = juce::dsp::IIR::Coefficients<float>;
} // namespace

// Each shelf's two filters share one second-order coefficient object made here, and rebuilds
// overwrite it in place: the audio thread never allocates, and the filters keep their memory.
ToneControl::ToneControl()
{
    const Coefficients::Ptr low { new Coefficients (ShelfDesign::makeLowShelf (sampleRate, lowShelfFreq, 0.707f, 1.0f)) };
    const Coefficients::Ptr high { new Coefficients (ShelfDesign::makeHighShelf (sampleRate, highShelfFreq, 0.707f, 1.0f)) };

    lowShelfLeft.coefficients = low;
    lowShelfRight.coefficients = low;
    highShelfLeft.coefficients = high;
    highShelfRight.coefficients = high;

    for (auto* filter : { &lowShelfLeft, &lowShelfRight, &highShelfLeft, &highShelfRight })
        filter->reset();
}

void ToneControl::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    for (auto* filter : { &lowShelfLeft, &lowShelfRight, &highShelfLeft, &highShelfRight })
        filter->reset();

    toneSmoother.reset (sampleRate, 0.05);

    // Always rebuild here, so a new sample rate never keeps shelves designed for the old one.
    lastAppliedTone = toneSmoother.getCurrentValue();
    rebuildShelves();
}

void ToneControl::setTone (float tone)
{
    // A non-finite value (a broken host or automation lane) is taken as neutral.
    const auto t = std::isfinite (tone) ? juce::jlimit (0.0f, 1.0f, tone) : 0.5f;
    toneSmoother.setTargetValue (t);

    const auto tilt = (t - 0.5f) * 2.0f;
    lowShelfGainDb = -10.0f * tilt;

    if (tilt < 0.0f)
    {
        highShelfGainDb = 12.0f * tilt;
        highShelfFreq = 3500.0f;
    }
    else
    {
        highShelfGainDb = 10.0f * tilt;
        highShelfFreq = 4500.0f;
    }
}

void ToneControl::snapToTarget()
{
    toneSmoother.setCurrentAndTargetValue (toneSmoother.getTargetValue());
    lastAppliedTone = toneSmoother.getCurrentValue();
    rebuildShelves();
}

// The smoothed value only decides when to rebuild; the gains are applied in full at once. It
// advances by the block's length so that a change is heard within the ramp's 0.05 s.
void ToneControl::updateFilters (int numSamples)
{
    const auto smoothedTone = toneSmoother.skip (numSamples);

    if (std::abs (smoothedTone - lastAppliedTone) < 0.001f)
        return;

    lastAppliedTone = smoothedTone;
    rebuildShelves();
}

void ToneControl::rebuildShelves()
{
    const auto lowCorner = (float) limitBelowNyquist (lowShelfFreq, sampleRate);
    const auto highCorner = (float) limitBelowNyquist (highShelfFreq, sampleRate);

    *lowShelfLeft.coefficients = ShelfDesign::makeLowShelf (sampleRate, lowCorner, 0.707f,
                                                            juce::Decibels::decibelsToGain (lowShelfGainDb));
    *highShelfLeft.coefficients = ShelfDesign::makeHighShelf (sampleRate, highCorner, 0.707f,
                                                              juce::Decibels::decibelsToGain (highShelfGainDb));
}

void ToneControl::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    updateFilters (numSamples);

    // The filters run a short stretch at a time, channel after channel: each call keeps its
    // filter's memory in registers, and the channels' calls overlap in the processor.
    constexpr int stretch = 16;
    const auto channels = std::min (numChannels, 2);
    Filter* const lowShelves[] { &lowShelfLeft, &lowShelfRight };
    Filter* const highShelves[] { &highShelfLeft, &highShelfRight };
    juce::dsp::AudioBlock<float> block (buffer);

    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto length = (size_t) std::min (stretch, numSamples - start);

        for (int channel = 0; channel < channels; ++channel)
        {
            auto part = block.getSingleChannelBlock ((size_t) channel).getSubBlock ((size_t) start, length);
            const juce::dsp::ProcessContextReplacing<float> context (part);
            lowShelves[channel]->process (context);
            highShelves[channel]->process (context);
        }
    }
}
