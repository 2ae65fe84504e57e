#include "ToneControl.h"

#include "NyquistLimit.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
using ShelfDesign = juce::dsp::IIR::ArrayCoefficients<double>;

// JUCE's design, { b0, b1, b2, a0, a1, a2 }, normalised to a0 = 1.
FilterDesign::BandCoefficients normalised (const std::array<double, 6>& c)
{
    return { c[4] / c[3], c[5] / c[3], c[0] / c[3], c[1] / c[3], c[2] / c[3] };
}
} // namespace

ToneControl::ToneControl()
{
    rebuildShelves();
}

void ToneControl::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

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
    const auto lowCorner = limitBelowNyquist (lowShelfFreq, sampleRate);
    const auto highCorner = limitBelowNyquist (highShelfFreq, sampleRate);

    designed = { normalised (ShelfDesign::makeLowShelf (sampleRate, lowCorner, 0.707, juce::Decibels::decibelsToGain ((double) lowShelfGainDb))),
                 normalised (ShelfDesign::makeHighShelf (sampleRate, highCorner, 0.707, juce::Decibels::decibelsToGain ((double) highShelfGainDb))) };
}
