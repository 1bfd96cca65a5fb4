// Decoding helpers shared by the sound library's files (not for other modules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A whole decoded sound: interleaved 16-bit frames.
struct SlPcm {
    std::vector<int16_t> data;
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
};

// Decodes a WAV or MP3 file image held in memory. False with a reason on failure.
bool sl_DecodeMemory(const void* data, size_t size, SlPcm* out, std::string* why);

// A sound file read piece by piece.
struct SlFileReader;
SlFileReader* sl_FileOpen(const char* path, int* channels, int* rate, int64_t* frames,
                          std::string* why);
int sl_FileRead(SlFileReader* f, int16_t* dst, int frames);  // frames read, 0 at the end
bool sl_FileSeek(SlFileReader* f, int64_t frame);
void sl_FileClose(SlFileReader* f);
