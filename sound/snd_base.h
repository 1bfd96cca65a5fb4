// Small helpers of the sound modules over the runtime base.
#pragma once

#include <cstdint>
#include <cstdio>

// The sound clock in ms: the time-base tick count times 13.
uint32_t snd_Now();

// Plain file access to game data: '\' or '/' and any letter case, as the disk spells it.
FILE* snd_OpenFile(const char* path, const char* mode);
// Size of an open file in bytes, -1 on error; the position is kept.
long snd_FileSize(FILE* f);
