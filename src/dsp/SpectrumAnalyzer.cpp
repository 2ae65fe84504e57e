#include "SpectrumAnalyzer.h"

SpectrumAnalyzer::SpectrumAnalyzer()
    : ringBuffer ((size_t) ringCapacity, 0.0f),
      decibels ((size_t) numBins, 0.0f)
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, false);
}

void SpectrumAnalyzer::reset()
{
    // The ring's read end belongs to the reader, so the audio side marks where the reset fell
    // and the reader throws away everything before that mark.
    samplesIntoFrame = 0;
    resetPosition.store (samplesWritten, std::memory_order_release);
}

bool SpectrumAnalyzer::isAtIdleBacklog() const
{
    return fifo.getNumReady() >= framesWithoutReader * fftSize;
}

bool SpectrumAnalyzer::wantsSamples() const
{
    return samplesIntoFrame != 0 || ! isAtIdleBacklog();
}

void SpectrumAnalyzer::pushSamples (const float* data, int numSamples)
{
    pushMixOf (&data, 1, numSamples);
}

// A frame is only begun below the idle backlog, which leaves room for all of it in the ring.
void SpectrumAnalyzer::pushMixOf (const float* const* channels, int numChannels, int numSamples)
{
    if (numChannels <= 0)
        return;

    for (int offset = 0; offset < numSamples && wantsSamples();)
    {
        const auto count = std::min (numSamples - offset, fftSize - samplesIntoFrame);
        const auto scope = fifo.write (count);
        jassert (scope.blockSize1 + scope.blockSize2 == count);
        mixInto (ringBuffer.data() + scope.startIndex1, channels, numChannels, offset, scope.blockSize1);
        mixInto (ringBuffer.data() + scope.startIndex2, channels, numChannels, offset + scope.blockSize1, scope.blockSize2);

        offset += count;
        samplesWritten += count;
        samplesIntoFrame = (samplesIntoFrame + count) % fftSize;
    }
}

// The sum first and one scaling after, so that a stereo mix is exactly (left + right) / 2.
void SpectrumAnalyzer::mixInto (float* destination, const float* const* channels, int numChannels, int offset, int count)
{
    if (count <= 0)
        return;

    if (numChannels == 1)
    {
        juce::FloatVectorOperations::copy (destination, channels[0] + offset, count);
        return;
    }

    const auto scale = 1.0f / (float) numChannels;

    // Stereo, the usual case, in one pass.
    if (numChannels == 2)
    {
        const auto* left = channels[0] + offset;
        const auto* right = channels[1] + offset;

        for (int n = 0; n < count; ++n)
            destination[n] = (left[n] + right[n]) * scale;

        return;
    }

    juce::FloatVectorOperations::add (destination, channels[0] + offset, channels[1] + offset, count);

    for (int channel = 2; channel < numChannels; ++channel)
        juce::FloatVectorOperations::add (destination, channels[channel] + offset, count);

    juce::FloatVectorOperations::multiply (destination, scale, count);
}

bool SpectrumAnalyzer::hasNewFrame()
{
    drainRing();
    return fresh;
}

const SpectrumAnalyzer::Magnitudes& SpectrumAnalyzer::smoothedMagnitudes()
{
    drainRing();
    return spectrum;
}

void SpectrumAnalyzer::getSpectrum (std::vector<float>& out)
{
    const auto& magnitudes = smoothedMagnitudes();
    fresh = false;

    for (size_t k = 0; k < (size_t) numBins; ++k)
        decibels[k] = magnitudes[k] > 0.0001f ? std::max (floorDb, 20.0f * std::log10 (magnitudes[k])) : floorDb;

    // Peaks stand out: a bin within 3 dB of the loudest of its seven neighbours is raised by
    // up to 6 dB, the more the closer it is to that maximum.
    out.resize ((size_t) numBins);

    for (int k = 0; k < numBins; ++k)
    {
        const auto first = decibels.begin() + std::max (0, k - 3);
        const auto last = decibels.begin() + std::min (numBins, k + 4);
        const auto below = *std::max_element (first, last) - decibels[(size_t) k];
        out[(size_t) k] = below < 3.0f ? decibels[(size_t) k] + 2.0f * (3.0f - below) : decibels[(size_t) k];
    }
}

// The count of waiting samples is taken before the reset mark, so any reset the mark does not
// show yet lies at or beyond everything drained now.
void SpectrumAnalyzer::drainRing()
{
    auto ready = fifo.getNumReady();
    takeReset();

    const auto stale = (int) juce::jlimit<std::int64_t> (0, ready, discardUntil - samplesRead);
    fifo.finishedRead (stale);
    samplesRead += stale;
    ready -= stale;

    while (ready > 0)
    {
        const auto count = std::min (ready, fftSize - samplesInFrame);

        {
            const auto scope = fifo.read (count);
            const auto destination = fftData.begin() + samplesInFrame;
            std::copy_n (ringBuffer.begin() + scope.startIndex1, scope.blockSize1, destination);
            std::copy_n (ringBuffer.begin() + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);
        }

        ready -= count;
        samplesRead += count;
        samplesInFrame += count;

        if (samplesInFrame == fftSize)
            computeFrame();
    }
}

void SpectrumAnalyzer::takeReset()
{
    const auto position = resetPosition.load (std::memory_order_acquire);

    if (position == resetTaken)
        return;

    resetTaken = position;
    discardUntil = position;
    samplesInFrame = 0;
    spectrum.fill (0.0f);
    fresh = true;
}

void SpectrumAnalyzer::computeFrame()
{
    // Digital silence, which a stopped transport or an idle input sends for as long as it lasts,
    // has no magnitudes to transform.
    if (std::all_of (fftData.begin(), fftData.end(), [] (float sample) { return sample == 0.0f; }))
    {
        juce::FloatVectorOperations::multiply (spectrum.data(), smoothing, numBins);
    }
    else
    {
        juce::FloatVectorOperations::multiply (fftData.data(), window.data(), fftSize);
        fft.perform (fftData.data());

        // The moduli by their definition rather than through std::abs, whose overflow-safe hypot
        // costs more than the transform.
        for (int k = 0; k < numBins; ++k)
            spectrum[(size_t) k] = (1.0f - smoothing) * std::sqrt (std::norm (fft.bin (k))) + smoothing * spectrum[(size_t) k];
    }

    samplesInFrame = 0;
    fresh = true;
}
