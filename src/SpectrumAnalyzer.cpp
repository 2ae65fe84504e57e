/*
 * getSpectrum fills the caller's vector with numBins entries, each set to floorDb.
 */
#include "SpectrumAnalyzer.h"

void SpectrumAnalyzer::reset() {}

void SpectrumAnalyzer::pushSamples (const float*, int) {}

void SpectrumAnalyzer::getSpectrum (std::vector<float>& out) const
{
    out.assign (numBins, floorDb);
}
