// Writes small 16-bit PCM WAV files for sound tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// frames of a constant value (or a square wave of that amplitude with period > 0) per channel.
std::vector<unsigned char> wav_Make(int rate, int channels, int frames, int16_t value,
                                    int period = 0);
bool wav_Write(const std::string& path, const std::vector<unsigned char>& bytes);
bool wav_WriteFile(const std::string& path, int rate, int channels, int frames, int16_t value,
                   int period = 0);
