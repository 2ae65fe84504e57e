#pragma once

#include <string>
#include <vector>

// A whole file in memory, one vector per channel.
struct Audio
{
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;

    size_t numFrames() const { return channels.empty() ? 0 : channels.front().size(); }
};

Audio readAudio (const std::string& path);

// Stereo pink noise at 48 kHz, the same every time, at -20 dBFS RMS as a 32-bit float WAV.
void writePinkNoise (const std::string& path, double seconds);

// A stereo sine at 48 kHz, the same on both channels and starting at phase 0, at -20 dBFS RMS
// as a 32-bit float WAV.
void writeSine (const std::string& path, double frequency, double seconds);
