// The one texture table of the client: named, reference-counted entries with
// their drawing keys, flags, transparency variants and animation frames.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

class D8Texture;
struct VfsDir;

// Entry flags.
enum : uint8_t {
    TS_ENV = 0x01, TS_VARIANT = 0x02, TS_NM = 0x04, TS_TWOSIDED = 0x08, TS_MIRROR = 0x10,
    TS_NOREDUCE = 0x20, TS_COUNTED = 0x40,
};
// Key bits above the alpha and grey bytes.
enum : uint32_t { TS_ADDITIVE = 0x10000, TS_ALPHATEST = 0x20000, TS_FRAMES = 0x40000 };
enum : uint32_t { TS_DXT1 = 0x31545844, TS_DXT3 = 0x33545844 };

struct D3TextureEntry {
    char name[64];
    int32_t refs;               // 0 or less: free
    int32_t base;               // variant: index of its base; base: value from the size
    int32_t set;                // animation set, -1 when not animated
    D3TextureEntry* source;     // the entry a transparency variant was made from
    D8Texture* texture;         // shared by a base and its variants
    uint8_t flags;
    uint8_t uScroll;
    uint8_t vScroll;
    uint32_t key;
    uint8_t frameCount;
    uint8_t frame;
    uint8_t speed;
    uint32_t format;
    int32_t deviceSize;
    uint32_t size;
    int32_t emissive;
    uint32_t usage;             // device usage of a created entry
};

struct TsTable {
    D3TextureEntry* entries;
    uint32_t capacity;
    int32_t used;
    uint32_t mips;
    VfsDir* dir;
    int32_t nextSet;
    uint32_t scrollClock;
    float scroll[4][16];        // u forward, u backward, v forward, v backward
};

extern TsTable ts_Table;

typedef void (*TsProgress)(int stage, int done, int total);

void ts_Init(uint32_t capacity, uint32_t mips);
void ts_SetTextureDir(const char* path);
D3TextureEntry* ts_LoadTexture(const char* name, uint32_t key, uint32_t loadFlags, uint8_t scroll);
D3TextureEntry* ts_FindTexture(const char* name);
void ts_EnsureTexture(D3TextureEntry* entry);
void ts_ReleaseTexture(D3TextureEntry* entry);
void ts_IncRef(D3TextureEntry* entry, int allFrames);
D3TextureEntry* ts_MakeVariant(D3TextureEntry* entry, uint32_t key, int allFrames);
D3TextureEntry* ts_VariantFor(D3TextureEntry* entry, uint32_t key, int allFrames);
D3TextureEntry* ts_RevertVariant(D3TextureEntry* entry, int allFrames);
D3TextureEntry* ts_FindVariant(int index, int frame);
void ts_AnimateObjectTextures(D3SceneObject* object, uint32_t clock);
void ts_GetSelectBytes(const D3TextureEntry* entry, uint8_t* loadFlags, uint8_t* scroll);
D3TextureEntry* ts_CreateEntry(const char* name, int size, uint32_t format, uint32_t usage, uint32_t key,
                               int environment, uint8_t vScroll, int mipWish);
void ts_CreateRenderTexture(D3TextureEntry* entry, uint32_t format, uint32_t usage);
void ts_SetFormat(D3TextureEntry* entry, uint32_t format);
void ts_Recreate(D3TextureEntry* entry);
void ts_ReloadAll(TsProgress progress);
void ts_ReleaseAll();
void ts_Exit();
void ts_UpdateScroll(uint32_t clock);
const char* ts_MakePath(const char* name);
int ts_Index(const D3TextureEntry* entry);
// Memory statistics: one entry's size when not yet counted (a variant marks its base too).
int ts_MemSize(D3TextureEntry* entry);
int d3_LerpSteps(float a, float b, int steps, int step);
// The drawing library's side of the table: an entry's device texture loaded from the
// picture at path in the entry's format and size (halved by the device's reduction
// unless noReduction), made empty, released (the caller clears the pointer), and
// made resident before it is drawn.
void d3d_LoadEntryTexture(D3TextureEntry* entry, const char* path, uint8_t mips, bool noReduction);
void d3d_CreateEntryTexture(D3TextureEntry* entry, uint32_t size, uint32_t format, uint32_t usage, uint8_t mips);
void d3d_ReleaseEntryTexture(D3TextureEntry* entry);
void d3d_PreLoadTexture(const D3TextureEntry* entry);
