// Sound clock, memory, random numbers and file access for the sound modules.
#include "sound/snd_base.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace {

std::atomic<uint32_t> g_ticks{0};

bool sameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}
thread_local uint32_t g_seed = 1;

}  // namespace

uint32_t snd_Now() { return g_ticks.load(std::memory_order_relaxed) * 13u; }

void snd_SetTicks(uint32_t ticks) { g_ticks.store(ticks, std::memory_order_relaxed); }

uint32_t snd_Ticks() { return g_ticks.load(std::memory_order_relaxed); }

void* snd_Alloc(size_t size, const char*)
{
    if (size == 0)
        return nullptr;
    return std::calloc(1, size);
}

void snd_Free(void* p) { std::free(p); }

void snd_SeedRandom(uint32_t seed) { g_seed = seed; }

int snd_Random()
{
    g_seed = g_seed * 214013u + 2531011u;
    return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

std::string snd_DiskPath(const char* path)
{
    namespace fs = std::filesystem;
    std::string p(path ? path : "");
    for (char& c : p)
        if (c == '\\')
            c = '/';
    std::error_code ec;
    if (p.empty() || fs::exists(p, ec))
        return p;
    // Walk the elements and take the spelling the disk has.
    fs::path cur = p[0] == '/' ? fs::path("/") : fs::path(".");
    fs::path rel = fs::path(p).relative_path();
    bool found_all = true;
    for (const fs::path& part : rel) {
        std::string name = part.string();
        if (name.empty() || name == ".")
            continue;
        fs::path next = cur / name;
        if (found_all && !fs::exists(next, ec)) {
            bool hit = false;
            for (const auto& e : fs::directory_iterator(cur, ec)) {
                if (sameNoCase(e.path().filename().string(), name)) {
                    next = e.path();
                    hit = true;
                    break;
                }
            }
            if (!hit)
                found_all = false;
        }
        cur = next;
    }
    if (!found_all)
        return p;
    std::string out = cur.string();
    if (p[0] != '/' && out.rfind("./", 0) == 0)
        out.erase(0, 2);
    return out;
}

FILE* snd_OpenFile(const char* path, const char* mode)
{
    if (!path)
        return nullptr;
    return std::fopen(snd_DiskPath(path).c_str(), mode);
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
