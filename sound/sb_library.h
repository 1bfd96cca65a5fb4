// Sample banks in memory and play handles: sound effects and voices played by entry name from
// loaded bank files, with lazily loaded entry data under a memory budget and a fixed pool of
// play handles. While the library is closed every call is a no-op and lookups return shared
// dummy records.
#pragma once

#include <cstddef>
#include <cstdint>

struct SlSample;

constexpr int SB_NAME_LEN = 50;
constexpr int SB_PATH_LEN = 256;
constexpr int SB_HEADER_SIZE = 324;
constexpr int SB_ENTRY_SIZE = 64;

enum : uint32_t {
    SB_FADE_IN = 0x01,
    SB_FADE_OUT = 0x02,
    SB_FIXED_VARIATION = 0x04,
    SB_STOPPED = 0x08,
    SB_RESERVED = 0x10
};

struct SbItem {
    int32_t format;  // 1 WAV, 2 MP3
    uint32_t size;
    const unsigned char* bytes;
};

// Loaded data of an entry: one item for a single sample, C items for a group.
struct SbData {
    uint32_t count;
    uint32_t total;  // accounted size minus 12
    SbItem* items;
};

struct SbEntry {
    uint32_t offset;  // of the data block in the bank file
    char name[SB_NAME_LEN];
    uint8_t kind;  // 1 single sample, 2 variation group
    SbData* data;  // null while not loaded
    uint32_t last_used;
};

struct SbBank {
    char name[SB_NAME_LEN];
    char path[SB_PATH_LEN];
    int32_t count;
    SbEntry* entries;
    SbBank* next;
    int32_t refs;
    int64_t file_size;
    unsigned char* image;  // a bank held in memory (the bank tool's compile), or null
};

// A play handle as its holder keeps it: slot and generation. A handle that was given to another
// holder since is refused by every call.
struct SbHandle {
    uint32_t id = 0;
    constexpr SbHandle() = default;
    constexpr SbHandle(std::nullptr_t) {}
    explicit constexpr operator bool() const { return id != 0; }
    friend constexpr bool operator==(SbHandle a, SbHandle b) { return a.id == b.id; }
};

using SbCallback = void (*)(SbHandle);

// 0..32767 from the sound's own generator (variations, random samples of a group);
// never from the general generator that the game's commands share.
int sb_Draw();
int sb_Init(int32_t budget, int handles, int channels, int bits, int rate);
void sb_Exit();
int sb_IsOpen();
void sb_SetPath(const char* folder);
SbBank* sb_LoadSampleBank(const char* name, int preload);
int sb_UnloadSampleBank(SbBank* bank);
void sb_UnloadAll();
SbBank* sb_FindSampleBank(const char* name);
SbEntry* sb_FindEntry(SbBank* bank, const char* name);
int sb_IsVariationGroup(SbBank* bank, const char* name);
int sb_LoadEntry(SbBank* bank, SbEntry* entry);
SbHandle sb_GetSampleHandle(SbBank* bank, const char* name);
SbHandle sb_GetSampleHandleEx(SbBank* bank, const char* name, int loops, int pan, int volume,
                              int fade_in, int delay);
SbHandle sb_GetSampleHandleVar(SbBank* bank, const char* name, int member, int loops, int pan,
                               int volume, int fade_in);
SbHandle sb_PrepareVariation(SbBank* bank, const char* name, int member);
int sb_PlaySampleHandle(SbHandle h, int fade_in, int delay);
void sb_StopSampleHandle(SbHandle h, int fade);
void sb_FreeSampleHandle(SbHandle h);
void sb_ResumeSampleHandle(SbHandle h);
int sb_IsSamplePlaying(SbHandle h);
void sb_SetSampleVolume(SbHandle h, int volume);
void sb_SetSamplePan(SbHandle h, int pan);
int sb_SetSampleLoopCount(SbHandle h, int loops);
void sb_SetSampleCallback(SbHandle h, SbCallback cb);
// The repeat delay of a handle's delayed repeats (0 ends them after the current playback).
void sb_SetSampleDelay(SbHandle h, uint32_t ms);
void sb_MarkSample3D(SbHandle h, int on);
int sb_SetMasterVolume(int volume);
void sb_SetFadeTime(uint32_t ms);
void sb_FadeOutAll(uint32_t ms);
int sb_CountBusyHandles();
int sb_Count3DHandles();
void sb_Update();

// Handle details for the positional sound and for tests.
const char* sb_GetHandleEntryName(SbHandle h);  // null without an entry
int sb_GetSampleVolume(SbHandle h);             // stored volume, -1 for a refused handle
int sb_GetSamplePan(SbHandle h);
uint32_t sb_GetHandleFlags(SbHandle h);
void sb_SetHandleStopped(SbHandle h, int on);   // flag SB_STOPPED
SlSample* sb_GetHandleSample(SbHandle h);
SbHandle sb_DummyHandle();
int32_t sb_MemoryUsed();
int32_t sb_MemoryBudget();

// A bank image in memory (the bank tool's compile): copied, put first in the loaded-bank list
// and every entry loaded. Null when the image is not a valid bank.
SbBank* sb_AddImageBank(const unsigned char* image, uint32_t size);
bool sb_IsBankLoaded(const SbBank* bank);
SlSample* sb_PreviewSample();  // the bank tool's preview handle, allocated on first use
void sb_ReleasePreviewSample();
