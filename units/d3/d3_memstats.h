// Estimates of the 3D memory of the current universe for the debug screens:
// record counts times record sizes, shared data counted once per pass by marks.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

// Mark-clearing flags (kept marks) and object flags.
enum : uint32_t {
    D3MEM_KEEPSTOCK = 0x04, D3MEM_KEEPSTREAMS = 0x10, D3MEM_KEEPTEXTURES = 0x100,
    D3MEM_OBJECTS = 0x01, D3MEM_STOCK = 0x02, D3MEM_STREAMS = 0x08, D3MEM_OBJANIMS = 0x20, D3MEM_EVENTS = 0x40,
    D3MEM_TEXTURES = 0x80, D3MEM_FLOOR = 0x200, D3MEM_SUPERMAP = 0x400,
};

void d3_ClearMemMarks(uint32_t flags);
int d3_StockMemSize(D3StockMesh* stock);
int d3_AnimMemSize(D3AnimStream* stream);
bool d3_ObjectMemSize(D3SceneObject* object, uint32_t flags, int* out);
int d3_TotalStockMem();
int d3_TotalTextureMem();
int d3_TotalAnimMem();
int d3_MemStats(uint32_t typeMask, uint32_t flags, int keepMarks);
