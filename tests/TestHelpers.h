/*
 * Numeric helpers shared by the tests. Biquad holds unnormalised second-order coefficients from
 * the two cookbook designs and evaluates their complex response, which gives reference curves.
 * amplitudeAt measures one frequency component with a single-bin DFT. measuredGainDb uses it to
 * compare a processor's output with a generated sine fed in block by block, which gives the
 * measured gain. setParameter, randomise and rawValue set and read a VARNOXAudioProcessor through
 * its apvts and elements.
 */
#pragma once

#include "PluginProcessor.h"

#include <complex>
#include <functional>
#include <random>
#include <vector>

namespace test
{
constexpr double pi = 3.14159265358979323846;

// Second-order filter coefficients in the form the Audio EQ Cookbook gives them.
struct Biquad
{
    double b0, b1, b2, a0, a1, a2;

    std::complex<double> response (double frequency, double sampleRate) const
    {
        // z1 stands for z^-1 on the unit circle at angle 2πf/fs. Dividing by the full denominator,
        // a0 included, means the coefficients never need normalising.
        const auto z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
        const auto z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
    }

    double magnitudeDb (double frequency, double sampleRate) const
    {
        return 20.0 * std::log10 (std::abs (response (frequency, sampleRate)));
    }
};

inline Biquad cookbookPeak (double f0, double gainDb, double q, double fs)
{
    // A is 10^(gain/40), so A² is the linear gain at f0. For example, 6 dB gives A ≈ 1.41.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto w0 = 2.0 * pi * f0 / fs;
    const auto alpha = std::sin (w0) / (2.0 * q);
    return { 1 + alpha * A, -2 * std::cos (w0), 1 - alpha * A, 1 + alpha / A, -2 * std::cos (w0), 1 - alpha / A };
}

inline Biquad cookbookShelf (bool low, double f0, double gainDb, double q, double fs)
{
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto w0 = 2.0 * pi * f0 / fs;
    const auto c = std::cos (w0);
    // beta is 2·√A·alpha, with alpha = sin(w0)/(2q) as in the peak design.
    const auto beta = 2.0 * std::sqrt (A) * std::sin (w0) / (2.0 * q);

    if (low)
        return { A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - beta),
                 (A + 1) + (A - 1) * c + beta, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta };

    // The high shelf mirrors the low shelf by flipping the signs of the cosine terms.
    return { A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta),
             (A + 1) - (A - 1) * c + beta, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta };
}

// Amplitude of the component at `frequency`, by a single-bin DFT over `length` samples from
// `start`; exact when the span holds whole cycles (one second at an integer frequency).
inline double amplitudeAt (const std::vector<float>& signal, double frequency, double sampleRate, size_t start, size_t length)
{
    // There is no bounds check, so start + length must not exceed the signal's size.
    std::complex<double> sum;

    for (size_t n = 0; n < length; ++n)
        sum += (double) signal[start + n] * std::polar (1.0, -2.0 * pi * frequency * (double) n / sampleRate);

    // Scaling by 2/length turns the bin sum into peak amplitude. A sine of amplitude 0.25 spanning
    // whole cycles reads back as 0.25.
    return 2.0 * std::abs (sum) / (double) length;
}

inline std::vector<float> sine (double frequency, double sampleRate, size_t length, double amplitude = 0.25)
{
    std::vector<float> out (length);

    for (size_t n = 0; n < length; ++n)
        out[n] = (float) (amplitude * std::sin (2.0 * pi * frequency * (double) n / sampleRate));

    return out;
}

using BlockProcessor = std::function<void (juce::AudioBuffer<float>&)>;

// Plays a sine through `process` in blocks (the same signal on every channel), lets it settle
// for half a second and returns the gain at that frequency over the next second, in dB.
inline double measuredGainDb (const BlockProcessor& process, double frequency, double sampleRate,
                              int numChannels = 1, int blockSize = 512)
{
    // At 44100 Hz, settle is 22050 and span is 44100, so the input has 66150 samples. Blocks of
    // 512 leave a last block of 102 samples.
    const auto settle = (size_t) (sampleRate / 2);
    const auto span = (size_t) sampleRate;
    const auto input = sine (frequency, sampleRate, settle + span);
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto count = (int) std::min ((size_t) blockSize, input.size() - start);
        // setSize keeps the allocation and only shrinks the buffer for the short last block.
        buffer.setSize (numChannels, count, false, false, true);

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.copyFrom (channel, 0, input.data() + start, count);

        process (buffer);
        // Only channel 0 is collected. Any other channels are processed but not measured.
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + count, output.begin() + (long) start);
    }

    return 20.0 * std::log10 (amplitudeAt (output, frequency, sampleRate, settle, span)
                              / amplitudeAt (input, frequency, sampleRate, settle, span));
}

inline void setParameter (VARNOXAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    // The value is in the parameter's own units and is converted to 0 to 1 before setting. The id
    // must name a parameter in apvts, because the pointer is used without a check.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Every parameter at a random position, and random Q and shelf state.
inline void randomise (VARNOXAudioProcessor& processor, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (unit (random));

    // Qs are drawn from 0.03 to 20, inside the range a restore clamps to, so randomised states
    // round-trip unchanged.
    for (int element = 0; element < ElementControls::numElements; ++element)
        processor.elements.setStoredQ (element, 0.03f + unit (random) * 19.97f);

    processor.elements.setShelf (1, unit (random) > 0.5f);
    processor.elements.setShelf (6, unit (random) > 0.5f);
    processor.elements.setRememberedQ (1, 0.03f + unit (random) * 19.97f);
    processor.elements.setRememberedQ (6, 0.03f + unit (random) * 19.97f);
}

inline float rawValue (VARNOXAudioProcessor& processor, const juce::String& id)
{
    // This reads the apvts raw value, which is in the parameter's own units rather than
    // normalised.
    return processor.apvts.getRawParameterValue (id)->load();
}
} // namespace test
