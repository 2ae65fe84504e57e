#pragma once

#include "RealFFT.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Turns the mono samples of the audio thread into a smoothed magnitude spectrum for the
// graph: 4096-point Hann-windowed frames without overlap, 2048 bins of sampleRate / 4096 Hz.
//
// Threading: pushSamples, pushMixOf, wantsSamples and reset belong to the audio side (one thread at a
// time, the one running processBlock or prepareToPlay); hasNewFrame, getSpectrum and
// smoothedMagnitudes belong to one reader thread (the editor's timer). The audio side only
// copies samples into a lock-free single-producer, single-consumer ring; the reader drains it
// whenever it asks and does the framing, window, transform and smoothing itself, so every
// frame the audio side took is transformed in order, however the reader's ticks fall.
// Neither side ever waits for the other.
//
// Nobody reads while the editor is closed, so once framesWithoutReader whole frames wait in the
// ring the audio side stops taking samples, always at a frame boundary so that no frame joins
// samples from before and after the pause; the next read drains the ring and wakes it. The ring
// holds those frames plus the one being written, so it never overflows: a reader that falls
// further behind finds the frames from before the pause, and the samples of the pause itself
// are never taken (the newest are dropped, the audio side never blocks).
class SpectrumAnalyzer
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr float floorDb = -100.0f;
    static constexpr float smoothing = 0.15f;

    // Frames waiting unread before the analyser goes idle (about 0.7 s at 48 kHz).
    static constexpr int framesWithoutReader = 8;
    static constexpr int ringCapacity = (framesWithoutReader + 1) * fftSize + 1;

    using Magnitudes = std::array<float, numBins>;

    SpectrumAnalyzer();

    // Audio side: the reader shows the floor after a reset, and frames start afresh with the
    // samples pushed after it.
    void reset();
    void pushSamples (const float* data, int numSamples);

    // Audio side: pushes the average of the channels, mixed straight into the ring.
    void pushMixOf (const float* const* channels, int numChannels, int numSamples);

    // Audio side: whether pushSamples would take samples now; callers can skip preparing them.
    bool wantsSamples() const;

    // Reader side: whether a frame newer than the last one read is waiting. Asking drains the
    // ring, so a reader that only asks keeps the analyser awake.
    bool hasNewFrame();

    // Reader side: the latest smoothed frame in decibels, peaks emphasised.
    void getSpectrum (std::vector<float>& out);

    // Reader side: the latest smoothed frame as linear magnitudes.
    const Magnitudes& smoothedMagnitudes();

private:
    bool isAtIdleBacklog() const;
    static void mixInto (float* destination, const float* const* channels, int numChannels, int offset, int count);
    void drainRing();
    void takeReset();
    void computeFrame();

    // Shared: the ring, and the position in the stream of samples of the latest reset.
    juce::AbstractFifo fifo { ringCapacity };
    std::vector<float> ringBuffer;
    std::atomic<std::int64_t> resetPosition { -1 };

    // Audio side.
    std::int64_t samplesWritten = 0;
    int samplesIntoFrame = 0;

    // Reader side.
    RealFFT fft { fftOrder };
    std::array<float, fftSize> window {};
    std::array<float, fftSize> fftData {};
    Magnitudes spectrum {};
    std::vector<float> decibels;
    std::int64_t samplesRead = 0;
    std::int64_t discardUntil = 0;
    std::int64_t resetTaken = -1;
    int samplesInFrame = 0;
    bool fresh = false;
};
