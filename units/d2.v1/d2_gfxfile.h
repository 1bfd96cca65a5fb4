// The packed graphics file and its cache, and the start and end of the 2D
// interface.
#pragma once
#include <cstdint>

struct GfxSurface;
struct PlyBank;
struct PlWindow;
struct D3TextureEntry;

constexpr int D2_MAX_ENTRIES = 2048;
constexpr int32_t D2_BUDGET = 10000000;
constexpr int D2_ENTRY_BYTES = 84;

enum : uint32_t { GFX_KEEP = 1, GFX_VARIANTS = 2 };

struct GfxEntry {
    char name[48];
    uint32_t offset;
    void* data;        // a converted bank (type below 16) or the raw block
    int32_t size;
    int32_t type;
    int32_t refs;
    uint32_t flags;
    int32_t lastUse;
    int32_t parent;
    int16_t width, height;
};

// Named interface graphics (entry numbers, -1 when missing), in this order:
// _WIN_ICONS, _SLIDER_INPUT, _FONT, _BUTTON_PULLDOWN, _WIN_BORDER,
// _WIN_BORDER_PERGA, _MISC, _MOUSE_CURSOR, _EXTRA_SYMBOLS, _HEADLINE_GOLD_BIG.
enum { D2G_WIN_ICONS, D2G_SLIDER_INPUT, D2G_FONT, D2G_BUTTON_PULLDOWN, D2G_WIN_BORDER, D2G_WIN_BORDER_PERGA,
       D2G_MISC, D2G_MOUSE_CURSOR, D2G_EXTRA_SYMBOLS, D2G_HEADLINE_GOLD_BIG, D2G_COUNT };

struct D2State {
    int32_t open;
    GfxEntry* entries;
    int32_t count;
    char path[512];
    char folder[512];
    int32_t loadedBytes;
    char (*noCompress)[48];
    int32_t noCompressCount;
    int32_t shapeIndex;
    int32_t variant;
    float scale;
    int32_t screenWidth, screenHeight;
    int32_t centreX, centreY;
    int32_t named[D2G_COUNT];
    GfxSurface* screen;
    GfxSurface* white;
    D3TextureEntry* black;
};
extern D2State d2_State;

int d2_Open(PlWindow* window, int32_t width, int32_t height, const char* gameFolder, const char* fileName);
void d2_Close();
int d2_FindObject(const char* name);
int d2_Show(int entry, const char* path);
void* d2_GetGraphic(int entry);
int d2_ResolveGraphic(int entry, void** data, int* used);
void d2_AddRefcount(int entry);
void d2_SubRefcount(int entry);
uint8_t* d2_ReadGraphicData(int entry, const char* path);
int d2_EvictObject();
void d2_ReleaseScreen();
void d2_RestoreScreen();
