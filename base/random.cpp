/*
 * Two separate linear congruential generators, a table-driven CRC-32 and two text helpers. The
 * integer, float and squared draws all go through rnd_Draw, so a seed replays a sequence only when
 * the same calls follow in the same order. The event generator keeps one seed for the whole
 * process, while g_state starts at 1 in each thread.
 */
#include "base/random.h"

#include <cctype>
#include <cstring>

#include "base/vfs.h"
#include "platform/timer.h"

namespace {

thread_local uint32_t g_state = 1;
uint32_t g_eventSeed = 0;

uint32_t g_crcTable[256];
bool g_crcReady = false;

void crcInit() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // For i = 128, seven shifts leave 1 and the eighth step gives 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        g_crcTable[i] = c;
    }
    g_crcReady = true;
}

struct CrcInit {
    CrcInit() { crcInit(); }
} g_crcInit;

}  // namespace

int rnd_Draw() {
    // Wraps modulo 2^32. From state 1 the new state is 2745024, whose bits 16 to 30 give 41.
    g_state = g_state * 214013u + 2531011u;
    return int((g_state >> 16) & 0x7FFF);
}

int rnd_Int(int n) {
    unsigned m = unsigned(n) & 0xFFFFu;
    if (m == 0) return 0;
    return int(unsigned(rnd_Draw()) % m);
}

// For n = 3 this is a draw modulo 7, 0..6, less 3.
int rnd_IntSigned(int n) { return rnd_Int(int(2u * unsigned(n) + 1u)) - n; }

float rnd_Float() {
    // The float nearest to 1/32767; the product is formed in double.
    const float scale = 1.0f / 32767.0f;
    return float(double(rnd_Draw()) * double(scale));
}

float rnd_FloatSignedSquare() {
    float x = 2.0f * rnd_Float() - 1.0f;
    return x >= 0.0f ? x * x : -(x * x);
}

float rnd_FloatSquare() {
    float x = rnd_Float();
    return x * x;
}

void rnd_Seed(uint32_t seed) { g_state = seed; }

void rnd_SeedTime() {
    rnd_Seed(tmr_Milliseconds());
}

uint32_t rnd_GetState() { return g_state; }

uint32_t rnd_EventInt(uint32_t n) {
    if (n == 0) return 0;
    g_eventSeed = g_eventSeed * 1103515245u + 12345u;
    // The first modulo limits the value to 0..32766, so a larger n does not widen the range.
    return ((g_eventSeed >> 16) % 0x7FFFu) % n;
}

void rnd_SetEventSeed(uint32_t seed) { g_eventSeed = seed; }

uint32_t rnd_GetEventSeed() { return g_eventSeed; }

uint32_t crc32_Update(uint32_t crc, const void* buffer, size_t length) {
    // A static initialiser elsewhere may ask for a CRC before g_crcInit has been constructed.
    if (!g_crcReady) crcInit();
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    // Undoes the final complement of the previous call; a crc of 0 becomes the start value
    // 0xFFFFFFFF. A null buffer returns crc unchanged.
    uint32_t c = ~crc;
    if (p) {
        for (size_t i = 0; i < length; ++i) c = g_crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    }
    return ~c;
}

uint32_t crc32_Compute(const void* buffer, size_t length) { return crc32_Update(0, buffer, length); }

char* util_FileTitle(char* path) {
    if (!path) return nullptr;
    char* dot = std::strrchr(path, '.');
    char* name = path;
    if (char* bs = std::strrchr(name, '\\')) name = bs + 1;
    if (char* sl = std::strrchr(name, '/')) name = sl + 1;
    if (dot) *dot = 0;
    return name;
}

char* util_ReadCleanLine(VfsFile* file) {
    static thread_local char line[256];
    if (!file) return nullptr;
    for (;;) {
        if (!vfs_fgets(line, sizeof line, file)) return nullptr;
        size_t n = strlen(line);
        while (n && (line[n - 1] == '\t' || line[n - 1] == '\n' || line[n - 1] == '\r' ||
                     line[n - 1] == ' '))
            line[--n] = 0;
        // Past this point the line holds a non-blank character, so the skip of leading blanks must
        // stop.
        if (!n) continue;
        char* p = line;
        while (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ') ++p;
        if (*p == ';') continue;
        for (char* q = p; *q; ++q) *q = char(toupper(static_cast<unsigned char>(*q)));
        return p;
    }
}
