/*
 * Writes the benchmark's test signals, seeded stereo pink noise and a stereo sine, as 32-bit float
 * WAV files at 48 kHz and a fixed RMS, and reads any sound file back into per-channel vectors.
 * Both writers build left and right vectors that writeStereo interleaves for libsndfile; readAudio
 * reads interleaved frames and splits them by channel. A failed open, or a short read or write,
 * throws std::runtime_error naming the path.
 */
#include "AudioFiles.h"

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>

namespace
{
constexpr int sampleRate = 48000;

// -20 dBFS leaves room for boosts: the 6 dB of the benchmark, the 15 dB of the level checks.
constexpr double signalRms = 0.1;

using SoundFile = std::unique_ptr<SNDFILE, decltype (&sf_close)>;

SoundFile openSoundFile (const std::string& path, int mode, SF_INFO& info)
{
    // The deleter closes the file on every way out, throws included; sf_strerror (nullptr) reports
    // why the last open failed.
    SoundFile file (sf_open (path.c_str(), mode, &info), &sf_close);

    if (file == nullptr)
        throw std::runtime_error (path + ": " + sf_strerror (nullptr));

    return file;
}

// Paul Kellet's refined pink filter: white noise through parallel one-pole sections, within
// 0.05 dB of -3 dB per octave above about 10 Hz.
class PinkFilter
{
public:
    double process (double white)
    {
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const auto pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        // Updated only after the sum, so pink uses the previous sample's b6, a one-sample delay
        // that would vanish if this line moved above the sum.
        b6 = white * 0.115926;
        return pink;
    }

private:
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

// Scaled to the wanted RMS after the fact, since the filter's gain is only roughly known.
std::vector<float> pinkNoise (std::mt19937& random, size_t numFrames)
{
    PinkFilter filter;
    std::vector<double> pink (numFrames);
    double sumOfSquares = 0;

    for (auto& sample : pink)
    {
        // Maps the generator's full 32-bit output onto [-1, 1) as the white input.
        sample = filter.process ((double) random() / 2147483648.0 - 1.0);
        sumOfSquares += sample * sample;
    }

    // Divides the target by the measured RMS: were the noise at 0.4 RMS, the gain would be 0.1 /
    // 0.4 = 0.25. With zero frames this is NaN, but no sample then uses it.
    const auto gain = signalRms / std::sqrt (sumOfSquares / (double) numFrames);
    std::vector<float> samples (numFrames);

    for (size_t i = 0; i < numFrames; ++i)
        samples[i] = (float) (pink[i] * gain);

    return samples;
}

void writeStereo (const std::string& path, const std::vector<float>& left, const std::vector<float>& right)
{
    const auto numFrames = left.size();
    std::vector<float> interleaved (numFrames * 2);

    for (size_t frame = 0; frame < numFrames; ++frame)
    {
        interleaved[frame * 2] = left[frame];
        interleaved[frame * 2 + 1] = right[frame];
    }

    SF_INFO info { 0, sampleRate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0 };
    const auto file = openSoundFile (path, SFM_WRITE, info);

    if (sf_writef_float (file.get(), interleaved.data(), (sf_count_t) numFrames) != (sf_count_t) numFrames)
        throw std::runtime_error (path + ": " + sf_strerror (file.get()));
}
} // namespace

Audio readAudio (const std::string& path)
{
    SF_INFO info {};
    const auto file = openSoundFile (path, SFM_READ, info);
    // The file's channel count and rate are taken as they stand; nothing is resampled.
    const auto numFrames = (size_t) info.frames;
    const auto numChannels = (size_t) info.channels;
    std::vector<float> interleaved (numFrames * numChannels);

    if (sf_readf_float (file.get(), interleaved.data(), info.frames) != info.frames)
        throw std::runtime_error (path + ": " + sf_strerror (file.get()));

    Audio audio { (double) info.samplerate, std::vector<std::vector<float>> (numChannels, std::vector<float> (numFrames)) };

    for (size_t frame = 0; frame < numFrames; ++frame)
        for (size_t channel = 0; channel < numChannels; ++channel)
            audio.channels[channel][frame] = interleaved[frame * numChannels + channel];

    return audio;
}

void writePinkNoise (const std::string& path, double seconds)
{
    const auto numFrames = (size_t) std::lround (seconds * sampleRate);
    // Seed 1 makes every file identical from run to run; right draws after left from the same
    // generator, so the two channels differ.
    std::mt19937 random (1);
    const auto left = pinkNoise (random, numFrames);
    const auto right = pinkNoise (random, numFrames);
    writeStereo (path, left, right);
}

// The phase is worked out from the frame number in double precision, so it does not drift.
void writeSine (const std::string& path, double frequency, double seconds)
{
    const auto numFrames = (size_t) std::lround (seconds * sampleRate);
    // A sine's RMS is its peak over the square root of two, so a peak of about 0.1414 gives 0.1
    // RMS.
    const auto amplitude = signalRms * std::sqrt (2.0);
    const auto twoPi = 2.0 * std::acos (-1.0);
    std::vector<float> samples (numFrames);

    for (size_t frame = 0; frame < numFrames; ++frame)
        samples[frame] = (float) (amplitude * std::sin (twoPi * frequency * (double) frame / sampleRate));

    writeStereo (path, samples, samples);
}
