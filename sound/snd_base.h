// What the sound modules take from the runtime base: the sound clock, tagged memory, the
// run-time random generator and plain file access to game data (paths with '\' in any case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The sound clock in ms: the time-base tick count times 13.
uint32_t snd_Now();
// Sets the tick count the sound clock reads (until the time base drives it).
void snd_SetTicks(uint32_t ticks);
uint32_t snd_Ticks();

void* snd_Alloc(size_t size, const char* tag);  // zeroed; null for size 0
void snd_Free(void* p);

void snd_SeedRandom(uint32_t seed);
int snd_Random();  // 0..32767

// A game path ('\' or '/', any letter case) as the disk spells it; the path itself when no
// such file exists.
std::string snd_DiskPath(const char* path);
FILE* snd_OpenFile(const char* path, const char* mode);
// Size of an open file in bytes, -1 on error; the position is kept.
long snd_FileSize(FILE* f);
