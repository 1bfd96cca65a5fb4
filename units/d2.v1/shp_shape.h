// Shapes (rows of skip-and-copy runs) and shape banks: grabbing, banks with
// a capacity, checks of banks read from files, conversion to 16 bits and the
// software drawer.
#pragma once
#include <cstdint>

#include "platform/bytes.h"

struct GfxSurface;

// Shape header offsets.
enum : uint32_t {
    SHP_SIZE = 0, SHP_LEFT = 4, SHP_WIDTH = 6, SHP_TOP = 8, SHP_HEIGHT = 10, SHP_KIND = 12, SHP_MODE = 13,
    SHP_BOX2 = 14, SHP_MARKA = 22, SHP_MARKB = 26, SHP_RUNS = 38, SHP_ROWTABLE = 42, SHP_PIXELS = 46,
    SHP_DATA = 50,
};
// Bank header offsets.
enum : uint32_t {
    BANK_VERSION = 8, BANK_HINT = 9, BANK_NAME = 10, BANK_COUNT = 42, BANK_MAXW = 44, BANK_MAXH = 46,
    BANK_TOTAL = 48, BANK_KIND = 52, BANK_FRAMES = 62, BANK_ANIM = 66, BANK_FRAMECOUNT = 67, BANK_OFFSETS = 69,
    BANK_PALETTE = 1093, BANK_HEADER = 2117,
};
constexpr uint32_t SHP_NORUNS = 0xFFFFFFFFu;
constexpr int SHP_MAX_SHAPES = 255;

// Little-endian fields of shapes and banks.
inline uint32_t shp_U16(const uint8_t* p, uint32_t o) { return by_GetU16(p + o); }
inline uint32_t shp_U32(const uint8_t* p, uint32_t o) { return by_GetU32(p + o); }
inline void shp_Put16(uint8_t* p, uint32_t o, uint32_t v) { by_PutU16(p + o, (uint16_t)v); }
inline void shp_Put32(uint8_t* p, uint32_t o, uint32_t v) { by_PutU32(p + o, v); }

struct ShpClip { int32_t left, top, right, bottom; };
extern ShpClip shp_Clip;
extern uint8_t shp_KeyColor[3];
extern uint32_t shp_SolidColor[4]; // r, g, b, the packed pixel twice
extern uint16_t shp_LastDrawn[2];  // size of the last shape drawn in software

uint8_t* shp_GrabShape(int32_t x, int32_t y, int32_t w, int32_t h, GfxSurface* s, uint8_t mode, int withRuns);
uint8_t* shp_GrabBit8(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, uint8_t mode, int32_t pitch);
uint8_t* shp_GrabBit16(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, uint8_t mode, int32_t pitch);
uint8_t* shp_GrabBit16NoRS(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, uint8_t mode,
                           int32_t pitch);
uint8_t* shp_GrabBit24(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, uint8_t mode, int32_t pitch);
uint8_t* shp_GrabBit24NoRS(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, uint8_t mode,
                           int32_t pitch);
uint32_t shp_SetRowTable(const uint32_t* offsets, uint8_t* shape);

// A zeroed bank block of capacity bytes (at least the header).
uint8_t* shp_NewBank(uint32_t capacity, const char* tag);
// 1 when appended; 0 for a full bank, another pixel kind, or a shape that
// does not fit into the bank's capacity.
int shp_AddToBank(const uint8_t* shape, uint8_t* bank, uint32_t capacity);
uint8_t* shp_GetShape(uint8_t* bank, int n);
// 1 when a bank block of size bytes is whole: header, offsets, every
// shape's runs and row table, frame table. Reports what is wrong.
int shp_CheckBank(const uint8_t* bank, uint32_t size, const char* who);
int shp_SetPalette(const uint8_t* palette);
int shp_SetBankPalette(uint8_t* bank, const uint8_t* palette);
uint8_t* shp_ConvertShape(const uint8_t* shape, int kind);
uint8_t* shp_Convert8To16(const uint8_t* shape);
uint8_t* shp_Convert24To16(const uint8_t* shape);
uint8_t* shp_ResizeBank(uint8_t* bank, int kind, int keep);
void shp_SetSolidColor(uint8_t r, uint8_t g, uint8_t b);
void d2_SetClip(int32_t left, int32_t top, int32_t right, int32_t bottom);
void shp_InitDrawer(int suppress, int spanMode);
int shp_DrawShape(int32_t x, int32_t y, GfxSurface* s, const uint8_t* shape);
