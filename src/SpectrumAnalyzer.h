#pragma once

#include <vector>

// Collects mono samples from the audio thread for the graph's spectrum display.
class SpectrumAnalyzer
{
public:
    static constexpr int numBins = 2048;
    static constexpr float floorDb = -100.0f;

    void reset();
    void pushSamples (const float* data, int numSamples);
    void getSpectrum (std::vector<float>& out) const;
};
