// The fast-load chunk of .bgf files: the converted mesh stored behind the
// chunk stream on the first load and read back directly afterwards.
#pragma once
#include <cstddef>
#include <cstdint>

#include "units/d3/d3_meshconvert.h"

struct VfsFile;
struct D3StockMesh;

constexpr uint32_t D3IO_FASTCHUNK_TAG = 0xFAB50005;

// The file positioned behind the chunk's tag, or null; *length gets the chunk's length field.
VfsFile* d3io_OpenFastChunk(const char* path, int32_t* length = nullptr);
D3StockMesh* d3io_LoadFastChunk(const char* path, const char* stockName, char (*table)[64], int setCount,
                                int tableMaterials);
// Converts the file and stores the chunk behind its stream. 1 when the file
// now holds a chunk it did not hold before.
int d3io_AddFLChunk(const char* path, int isStatic);
int d3io_IsStaticMesh(const char* path);
int32_t d3io_FastChunkSize(const D3IoConverted* c, const D3MeshReadBuffer* b);
// Called once the new file is written, before it replaces the old one (tests).
extern void (*d3io_FastChunkWriteHook)();
