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

// A file image in memory decoded chunk by chunk. With keep it reads from its own copy,
// made in the storage of *keep (taken over), so the caller's bytes may go; closing
// gives that storage back through back. frames is the file's count (an estimate for MP3).
enum : int { kSlDecodeChunk = 4096 };
struct SlMemDecoder;
SlMemDecoder* sl_MemOpen(const void* data, size_t size, std::vector<unsigned char>* keep, int* channels,
                         int* rate, int64_t* frames, std::string* why);
int sl_MemRead(SlMemDecoder* d, int16_t* dst, int frames);  // frames read, 0 at the end
void sl_MemClose(SlMemDecoder* d, std::vector<unsigned char>* back = nullptr);
// Appends decoded frames to out (its channels set) until it holds upTo frames or the
// file ends; true at the end.
bool sl_DecodeInto(SlMemDecoder* d, SlPcm* out, int64_t upTo);

// A sound file read chunk by chunk.
struct SlFileReader;
SlFileReader* sl_FileOpen(const char* path, int* channels, int* rate, int64_t* frames,
                          std::string* why);
int sl_FileRead(SlFileReader* f, int16_t* dst, int frames);  // frames read, 0 at the end
bool sl_FileSeek(SlFileReader* f, int64_t frame);
void sl_FileClose(SlFileReader* f);
