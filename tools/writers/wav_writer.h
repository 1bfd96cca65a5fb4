// Writes small 16-bit PCM WAV files for sound tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// frames of a constant value (or a square wave of that amplitude with period > 0) per channel.
std::vector<unsigned char> wav_Make(int rate, int channels, int frames, int16_t value,
                                    int period = 0);
// A mono tune: each note (Hz, 0 a rest) noteMs long with a short fade in and out,
// the notes repeated until the length is filled.
std::vector<unsigned char> wav_MakeTune(int rate, int lengthMs, int noteMs, int16_t amplitude,
                                        const std::vector<int>& notes);
bool wav_Write(const std::string& path, const std::vector<unsigned char>& bytes);
bool wav_WriteFile(const std::string& path, int rate, int channels, int frames, int16_t value,
                   int period = 0);
