#pragma once
// Reading and writing the renderer's WAV files: libsndfile on Linux, a small reader and writer of
// our own on Windows (PCM 16/24/32-bit and 32-bit float in, 32-bit float out).
#include <string>
#include <vector>

// Reads a file as two channels (a mono file is doubled; further channels are dropped).
bool ReadWav(const std::string& path, std::vector<std::vector<float>>& audio, double& sampleRate, std::string& error);
// Writes 32-bit float samples, one channel per vector.
bool WriteWav(const std::string& path, const std::vector<std::vector<float>>& audio, double sampleRate);
