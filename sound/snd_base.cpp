/*
 * Scales the shared tick count to milliseconds, and opens and measures files by way of the
 * resolved path and seeking.
 */
#include "sound/snd_base.h"

#include "base/timebase.h"
#include "platform/paths.h"

// 100 ticks give 1300. The 32-bit result wraps, so elapsed time should be taken as an unsigned
// difference.
uint32_t snd_Now() { return tb_Tick.load(std::memory_order_relaxed) * 13u; }

FILE* snd_OpenFile(const char* path, const char* mode)
{
    if (!path)
        return nullptr;
    return std::fopen(path_Resolve(path).c_str(), mode);
}

long snd_FileSize(FILE* f)
{
    long at = std::ftell(f);
    if (at < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    long size = std::ftell(f);
    std::fseek(f, at, SEEK_SET);
    return size;
}
