#include "SpectrumAnalyzer.h"

SpectrumAnalyzer::SpectrumAnalyzer()
    : fifoBuffer ((size_t) ringCapacity, 0.0f),
      spectrum ((size_t) numBins, 0.0f)
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, false);
}

void SpectrumAnalyzer::reset()
{
    fifo.reset();
    fftData.fill (0.0f);
    std::fill (spectrum.begin(), spectrum.end(), 0.0f);
    publish();
}

bool SpectrumAnalyzer::wantsSamples()
{
    if (watchedSinceLastFrame.load (std::memory_order_relaxed) && watchedSinceLastFrame.exchange (false, std::memory_order_relaxed))
        framesSinceRead = 0;

    return framesSinceRead < framesWithoutReader;
}

void SpectrumAnalyzer::pushSamples (const float* data, int numSamples)
{
    // Idle: a frame started now would join samples from before and after the pause.
    if (! wantsSamples())
    {
        fifo.reset();
        return;
    }

    {
        const auto scope = fifo.write (juce::jlimit (0, fifo.getFreeSpace(), numSamples));
        std::copy (data, data + scope.blockSize1, fifoBuffer.begin() + scope.startIndex1);
        std::copy (data + scope.blockSize1, data + scope.blockSize1 + scope.blockSize2, fifoBuffer.begin() + scope.startIndex2);
    }

    if (fifo.getNumReady() < fftSize)
        return;

    computeFrame();
    publish();
    ++framesSinceRead;
}

void SpectrumAnalyzer::computeFrame()
{
    {
        const auto scope = fifo.read (fftSize);
        std::copy_n (fifoBuffer.begin() + scope.startIndex1, scope.blockSize1, fftData.begin());
        std::copy_n (fifoBuffer.begin() + scope.startIndex2, scope.blockSize2, fftData.begin() + scope.blockSize1);
    }

    juce::FloatVectorOperations::multiply (fftData.data(), window.data(), fftSize);
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    fft.performRealOnlyForwardTransform (fftData.data(), true);

    // The moduli by their definition rather than through std::abs, whose overflow-safe hypot
    // costs more than the transform.
    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        const auto re = fftData[2 * k];
        const auto im = fftData[2 * k + 1];
        spectrum[k] = (1.0f - smoothing) * std::sqrt (re * re + im * im) + smoothing * spectrum[k];
    }
}

void SpectrumAnalyzer::publish()
{
    std::copy (spectrum.begin(), spectrum.end(), frames[(size_t) writeFrame].begin());
    writeFrame = handOver.exchange (writeFrame | freshFlag, std::memory_order_acq_rel) & ~freshFlag;
}

bool SpectrumAnalyzer::hasNewFrame()
{
    watchedSinceLastFrame.store (true, std::memory_order_relaxed);
    return (handOver.load (std::memory_order_acquire) & freshFlag) != 0;
}

const SpectrumAnalyzer::Frame& SpectrumAnalyzer::latestFrame()
{
    watchedSinceLastFrame.store (true, std::memory_order_relaxed);

    if ((handOver.load (std::memory_order_relaxed) & freshFlag) != 0)
        readFrame = handOver.exchange (readFrame, std::memory_order_acq_rel) & ~freshFlag;

    return frames[(size_t) readFrame];
}

void SpectrumAnalyzer::getSpectrum (std::vector<float>& out)
{
    const auto& magnitudes = latestFrame();
    std::vector<float> decibels ((size_t) numBins);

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
