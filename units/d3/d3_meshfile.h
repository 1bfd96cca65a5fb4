// The chunk stream of .bgf mesh files: materials, one or more meshes and
// attachment points read into a buffer that the mesh conversion works on.
#pragma once
#include <cstddef>
#include <cstdint>

struct VfsFile;

// Most vertices and faces a mesh file may hold in all (16-bit vertex indices).
constexpr int D3IO_MAX_ELEMENTS = 65535;
constexpr int D3IO_MAX_POINTS = 4;

// Vertex record: position and normal.
struct D3IoVertex {
    float x, y, z;
    float nx, ny, nz;
};

// Face record: (u, v) of corners 0, 1, 2; vertex indices; texture entry index
// (-1 none); material index (-1 none); face normal.
struct D3IoFace {
    float uv[6];
    int32_t v[3];
    int32_t texture;
    int32_t material;
    float nx, ny, nz;
};

// Material as the stream gives it; compared whole, so it has no padding.
struct D3IoMaterial {
    char baseMap[64];
    char bumpMap[64];
    char envMap[64];
    uint8_t alphaType;
    uint8_t alphaValue;
    uint8_t colorKey;       // COLORKEYING bit 0
    uint8_t keyBit6;
    uint8_t noMipmap;       // NO_MIPMAP bit 0
    uint8_t keyBit1;
    uint8_t keyBits2to5;
    uint8_t noMipmapRest;   // NO_MIPMAP with bit 0 cleared
    uint8_t scrollX;
    uint8_t scrollY;
    uint8_t reserved[2];
    float uTile, vTile, uOffset, vOffset, uvwRotate;
};
static_assert(sizeof(D3IoMaterial) == 224, "material record without padding");

struct D3IoPoint {
    char name[64];
    float position[3];
    float rotation[3];
};

struct D3MeshReadBuffer {
    uint8_t localFlag;
    uint8_t animFlag;
    int32_t timeIndex;
    int32_t currentMaterial;
    int32_t materialCount;
    D3IoMaterial* materials;
    int32_t meshFaceCount;
    int32_t faceWrite;
    int32_t faceTotal;
    D3IoFace* faces;
    int32_t meshVertexCount;
    int32_t vertexWrite;
    int32_t vertexBase;
    D3IoVertex* vertices;
    int32_t pointCount;
    D3IoPoint points[D3IO_MAX_POINTS];
    // reader state
    int32_t faceCapacity;
    int32_t vertexCapacity;
    uint8_t refused;        // a count or index out of range: the file is not used
    uint8_t truncated;      // the file ends inside the stream
};

// One level's code table entry; nested != 0 opens a level with table `table`.
struct D3ChunkReader;
typedef void (*D3ChunkHandler)(D3ChunkReader* r, D3MeshReadBuffer* b);
struct D3ChunkEntry {
    int code;
    D3ChunkHandler handler;
    const D3ChunkEntry* table;
    int nested;
};

// A cursor over the bytes of a mesh file.
struct D3ChunkReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
    int eof;            // a read ran past the end
};

extern int d3io_ChunkDepth;

// Reads the header and the mesh chunk from the file's position; the file is
// left behind the stream's closing code (or at its end). Returns 0 when the
// buffer must not be used (refused or truncated; a log line says why).
int d3io_ReadBGI(VfsFile* file, D3MeshReadBuffer* buffer);
// The same over bytes in memory; *end gets the position behind the stream.
int d3io_ReadBGIMemory(const uint8_t* data, size_t size, D3MeshReadBuffer* buffer, size_t* end);
void d3io_ReadChunks(D3ChunkReader* r, const D3ChunkEntry* table, int tableSize, D3MeshReadBuffer* b);
int d3io_ReadChunkCode(D3ChunkReader* r);
int d3io_FindChunkCode(int code, const D3ChunkEntry* table);
void d3io_FreeReadBuffer(D3MeshReadBuffer* buffer);
// Reads a whole file through the virtual file system (tag given); null when it cannot.
uint8_t* d3io_ReadWholeFile(const char* path, size_t* size, const char* tag);
