#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

// Turns the mono samples of the audio thread into a smoothed magnitude spectrum for the
// graph: 4096-point Hann-windowed frames without overlap, 2048 bins of sampleRate / 4096 Hz.
//
// pushSamples and reset belong to the audio side, getSpectrum to one reader thread (the
// editor's). Finished frames cross over through a triple buffer: neither side ever waits,
// and the reader always sees one whole frame.
//
// Nobody reads the spectrum while the editor is closed, so after a few frames without a read
// the analyser stops taking samples and transforming; the next read wakes it up.
class SpectrumAnalyzer
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr int ringCapacity = 2 * fftSize;
    static constexpr float floorDb = -100.0f;

    SpectrumAnalyzer();

    // Frames computed after the last read before the analyser goes idle (about 0.7 s at 48 kHz).
    static constexpr int framesWithoutReader = 8;

    void reset();
    void pushSamples (const float* data, int numSamples);
    void getSpectrum (std::vector<float>& out);

    // Audio side: whether pushSamples would take samples now; callers can skip preparing them.
    bool wantsSamples();

    // Reader side: whether a frame newer than the last one read is waiting. Asking counts as
    // watching, so a reader that only asks keeps the analyser awake.
    bool hasNewFrame();

    juce::dsp::FFT fft { fftOrder };
    std::array<float, 2 * fftSize> fftData {};
    juce::AbstractFifo fifo { ringCapacity };
    std::vector<float> fifoBuffer;
    std::array<float, fftSize> window {};
    std::vector<float> spectrum;
    float smoothing = 0.15f;

private:
    using Frame = std::array<float, numBins>;

    void computeFrame();
    void publish();
    const Frame& latestFrame();

    // Three frames: one the writer fills, one the reader holds, one waiting in between.
    // handOver holds the index of the waiting frame, plus freshFlag when it is newer than
    // the reader's.
    static constexpr int freshFlag = 4;
    std::array<Frame, 3> frames {};
    std::atomic<int> handOver { 1 };
    int writeFrame = 0;
    int readFrame = 2;

    std::atomic<bool> watchedSinceLastFrame { false };
    int framesSinceRead = 0;
};
