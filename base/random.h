// Random numbers (the C run-time's linear congruential generator, state per
// thread), CRC-32 and small path and line helpers.
#pragma once
#include <cstddef>
#include <cstdint>

struct VfsFile;

// Draws 0..32767 from the calling thread's generator.
int rnd_Draw();
// 0 when the low 16 bits of n are 0 (no draw); otherwise a draw modulo them.
int rnd_Int(int n);
// -n .. n.
int rnd_IntSigned(int n);
// 0 .. 1 inclusive.
float rnd_Float();
// x * |x| for x = 2 rnd_Float() - 1.
float rnd_FloatSignedSquare();
// rnd_Float() squared.
float rnd_FloatSquare();
void rnd_Seed(uint32_t seed);
void rnd_SeedTime();
// The calling thread's generator state (for saving and tests).
uint32_t rnd_GetState();

// The random events' own generator: 0 .. n - 1 (0 for n 0, the seed unchanged);
// it never touches rnd_Int's state.
uint32_t rnd_EventInt(uint32_t n);
void rnd_SetEventSeed(uint32_t seed);
uint32_t rnd_GetEventSeed();

// Standard CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF, complemented).
uint32_t crc32_Compute(const void* buffer, size_t length);
// Continues a CRC-32: crc32_Update(crc32_Update(0, a), b) == crc of a then b.
uint32_t crc32_Update(uint32_t crc, const void* buffer, size_t length);

// Cuts the path in place at its last dot and returns the name after the
// last backslash and then the last slash.
char* util_FileTitle(char* path);
// Next meaningful line of a text file, trimmed and upper-cased; null at the
// end. Lives until the next call on the same thread.
char* util_ReadCleanLine(VfsFile* file);
