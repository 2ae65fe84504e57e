#pragma once

#include <array>
#include <tuple>

// Everything the equaliser is designed from, as one value: the routing produces it, the engine
// takes it, and comparing two tells whether anything audible differs. Array index i is band i + 1;
// a cut's slope travels in its Q field as a code (EQProcessor::stagesForSlopeCode).
struct EQSettings
{
    static constexpr int numBands = 6;

    std::array<float, numBands> bandGainDb { 0, 0, 0, 0, 0, 0 };
    std::array<float, numBands> bandFreq { 75, 190, 490, 1200, 2900, 7000 };
    std::array<float, numBands> bandQ { 0.707f, 0.707f, 0.707f, 0.707f, 0.707f, 0.707f };
    std::array<bool, numBands> bandShelf {};
    bool lowCutEnabled = false;
    float lowCutFreq = 33;
    float lowCutQ = 0.1f;
    bool highCutEnabled = false;
    float highCutFreq = 16000;
    float highCutQ = 0.1f;

    bool operator== (const EQSettings& other) const
    {
        const auto tied = [] (const EQSettings& s)
        {
            return std::tie (s.bandGainDb, s.bandFreq, s.bandQ, s.bandShelf, s.lowCutEnabled, s.lowCutFreq, s.lowCutQ,
                             s.highCutEnabled, s.highCutFreq, s.highCutQ);
        };

        return tied (*this) == tied (other);
    }

    bool operator!= (const EQSettings& other) const { return ! (*this == other); }
};
