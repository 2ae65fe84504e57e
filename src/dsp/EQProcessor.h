#pragma once

#include "EQSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Six parallel bands framed by a low-cut and a high-cut cascade, for up to two channels.
// Callers hand over the settings, then call process(); settings reach the filters through
// 0.02 s ramps advanced once per block.
class EQProcessor
{
public:
    static constexpr int numBands = EQSettings::numBands;
    static constexpr int maxCutStages = 6;

    struct BiquadState
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    struct BandCoefficients
    {
        double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
    };

    struct CutCoefficients
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    struct CutState
    {
        std::array<double, maxCutStages> x1 {}, x2 {}, y1 {}, y2 {};
    };

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // The instructions the filters run on: SSE2 (two doubles per register, every x86-64 has it),
    // AVX (four, so two bands' channels at once) or AVX with AVX-512's extra registers. Every
    // set gives the same output bit for bit; the best the processor supports is the default.
    enum class InstructionSet { sse2, avx, avx512 };
    static std::vector<InstructionSet> supportedInstructionSets();
    static InstructionSet bestInstructionSet();

    // A cut's slope travels in its Q field as a code; these convert between the code and the
    // number of second-order sections (12 dB/oct each). Every reader of a slope uses them.
    static float slopeCodeForStages (int stages);
    static int stagesForSlopeCode (float code);

    void prepare (double newSampleRate, int maximumBlockSize);

    // The settings the ramps head for; snapToSettings() ends the ramps there at once.
    void setSettings (const EQSettings& newSettings);
    const EQSettings& getSettings() const;
    void snapToSettings();
    void reset();
    void process (juce::AudioBuffer<float>& buffer);

    float sampleRate = 44100;

    std::array<Smoother, numBands> gainSmoothers, freqSmoothers, qSmoothers;
    Smoother lowCutFreqSmoother, highCutFreqSmoother;

    std::array<std::array<BiquadState, numBands>, 2> bandState {};
    std::array<CutState, 2> lowCutState {}, highCutState {};
    int lowCutStages = 1;
    int highCutStages = 1;
    std::array<BandCoefficients, numBands> bandCoeffs {};
    CutCoefficients lowCutCoeffs {}, highCutCoeffs {};
    std::array<double, numBands> bandWeights { 1, 1, 1, 1, 1, 1 };
    InstructionSet instructionSet = bestInstructionSet();

private:
    EQSettings settings;

    template <typename Fn>
    void forEachSmoother (Fn&& fn);

    void advanceSmoothers (int numSamples);
    void designFilters();
    void designBands();
    void designCuts();
    void computeBandWeights();
    template <size_t NumChannels>
    void processChannels (juce::AudioBuffer<float>& buffer);

    // The smoothed settings, switches, slope codes and rate the coefficients were last designed for.
    EQSettings smoothedSettings() const;
    EQSettings designedFor;
    float designedForRate = 0;
    bool designIsCurrent = false;
};
