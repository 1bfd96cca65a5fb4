// Floors: the terrain grid of a universe (heights, layer numbers and water per
// vertex), its derived maps, the eight texture layers, the water regions, and
// the 8 x 8 tiles it is drawn with.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

class DxMesh;
class D8VertexBuffer;
class D8IndexBuffer;
struct VfsDir;

enum { D3FL_LAYERS = 8, D3FL_TILES = 64, D3FL_NAME = 64 };

// Floor flags.
enum : uint8_t { D3FL_CHANGED = 0x01, D3FL_SUSPENDED = 0x02, D3FL_FORCEDSTEP = 0x1c };
// Detail-map bits.
enum : uint8_t { D3FL_SPLIT = 0x80, D3FL_UNIFORM = 0x40 };

struct D3FloorWaterRegion {
    D3TextureEntry* texture;
    D3TextureEntry* frameTexture;
    uint8_t opacity;
    uint8_t emissive;
    uint8_t material;               // bit 0 additive, bit 1 alpha test
    uint8_t spare;
    float scroll[2];                // per tick
    float alphaVariation;
    float waveSpeed[4];
    float waveAmplitude[4];
    float wave[16][4];              // x, y, z, alpha
    float phase[4];
    float offset[2];
    int32_t lastTick;
    int32_t word;                   // kept in scene files: the water kind 0-5 for the ambience
};

struct D3FloorLayerEntry {
    uint32_t* blendAttributes;      // one a blend triangle, or none
    uint32_t* fullVertices;         // grid index + alpha << 24
    uint32_t* blendVertices;
    uint16_t* fullTriangles;
    uint16_t* blendTriangles;
    DxMesh* fullMesh;
    DxMesh* blendMesh;
    int32_t role;                   // 1 base, 2 overlay
    int32_t fullVertexCount, blendVertexCount;
    int32_t secondSubset;
    int32_t fullTriangleCount, blendTriangleCount;
};

struct D3FloorStrip {
    int32_t vertexStart;
    int32_t row;                    // -1 ends the list
    int32_t firstColumn;
    int32_t lastColumn;
    uint8_t region;                 // 255: none yet
};

struct D3FloorTileRegion {
    int32_t firstVertex, vertexCount, firstIndex, triangleCount;
    D3FloorWaterRegion* region;
};

struct D3FloorTile {
    D3FloorLayerEntry layers[D3FL_LAYERS];
    D8IndexBuffer* waterIndices;
    D8VertexBuffer* waterVertices;
    int32_t regionCount;
    int32_t waterVertexCount;
    int32_t waterTriangleCount;
    D3FloorTileRegion* regions;
    D3FloorStrip* strips;
    uint8_t hasWater;
    D3Vector centre;
    int32_t unnamed[2];
    float stepBias;
    float distance;
    float depth[2];
    int32_t stepHold;
    uint8_t minHeight, maxHeight;
    uint8_t drawStep;               // 255 after a reset, else 1 drawn, 0 culled
    uint8_t stepState;
    uint8_t pendingStep;
    uint8_t outcode;
};

struct D3Floor {
    int32_t size;                   // N
    int32_t tileSize;               // N / 8
    int32_t indexMask;              // N * N - 1
    int32_t coordMask;              // N - 1
    uint8_t* heights;
    uint8_t* texture;               // layer number; bit 7: not walkable
    uint8_t* water;                 // water heights, 0 dry; or none
    uint8_t* light;                 // bit 7 lamp, low 7 bits sun brightness
    float* uvs;                     // two a vertex
    uint8_t* detail[3];             // steps 1, 2 and 4
    D3TextureEntry* layerTextures[D3FL_LAYERS];
    D3Vector origin;
    D3Vector xAxis, zAxis, yAxis;
    float lightFactor[3];
    D3FloorTile tiles[D3FL_TILES];
    D3FloorWaterRegion* regions;
    char name[D3FL_NAME];
    char textureName[D3FL_NAME];
    char layerNames[D3FL_LAYERS][D3FL_NAME];
    float lodDistance[2];
    float jitter, repeat;
    uint8_t waterLayer;             // 255: none or not known
    uint8_t regionCount;
    uint8_t flags;
    uint8_t detailLevel;            // low 4 bits
};

// What the scene-file reader hands over.
struct D3FloorDesc {
    char name[D3FL_NAME];
    const uint8_t* heights;         // embedded maps of size N x N, or none
    const uint8_t* water;
    char textureName[D3FL_NAME];
    const uint8_t* texture;
    float cellSize;
    float heightScale;
    int32_t regionCount;
    int32_t size;                   // embedded N; maps count only above 0
    const D3FloorWaterRegion* regions;
    char layerNames[D3FL_LAYERS][D3FL_NAME];
};

extern uint8_t d3fl_DetailOption;   // detail level of new floors
extern uint8_t d3fl_StartOption;    // the floors' start-up option byte
extern VfsDir* d3fl_SceneDir;       // folder whose boden/ holds the floor maps; null: the root

void d3_SetDetailOption(uint8_t detail);

// Loading and the maps (d3_floor.cpp). The floor takes over the texture references of the
// description's region records, also when it refuses the maps.
D3Floor* d3fl_Load(const D3FloorDesc* desc);
void d3fl_Free(D3Floor* floor);
// Memory statistics of the floor; clearTextures first clears the texture marks.
int d3fl_MemSize(D3Floor* floor, int clearTextures);
void d3fl_Exit();
void d3fl_AllocMaps(D3Floor* floor);
void d3fl_Update(D3Floor* floor);
int d3fl_LoadLayerTexture(D3Floor* floor, const char* name, int layer);
int d3fl_SetLayer(D3Floor* floor, const char* name, int layer);
void d3fl_ReloadLayers(D3Floor* floor);
void d3fl_RefreshLayers(D3Floor* floor);
void d3fl_InvalidateTiles(D3Floor* floor);
void d3fl_SetDetail(D3Floor* floor, int detail, int rebuild);
// Column, row and height may be null.
bool d3fl_GetHeight(const D3Floor* floor, const D3Vector* point, int tileDetail, int* column, int* row,
                    float* height);
int d3fl_GetRegion(const D3Floor* floor, int column, int row);
void d3fl_FloodFill(uint8_t* map, int n, int column, int row, uint8_t from, uint8_t to);
void d3fl_FillRamp(uint8_t* bytes, int first, int last, int a, int b);
bool d3fl_IsUniformBlock(const D3Floor* floor, int x, int z, int step);

// Water (d3_floorwater.cpp).
void PrepareFloorWater(D3Floor* floor);
void d3fl_AnimateWater(uint32_t tick, int count, D3FloorWaterRegion* regions);
void d3fl_FreeRegions(D3Floor* floor);
void d3fl_FreeTileWater(D3FloorTile* tile);
void d3fl_DrawWater(D3Floor* floor, int animate);
void d3fl_DrawTileWater(D3Floor* floor, int tile);

// Tiles and their drawing (d3_floordraw.cpp).
void d3fl_ResetTile(D3FloorTile* tile);
// The world transform of the floor's meshes: its origin relative to the active camera.
void d3fl_SetFloorWorld(const D3Floor* floor);
// Colour of grid vertex index with the given alpha, from the light map.
uint32_t d3fl_VertexColour(const D3Floor* floor, int index, uint32_t alpha);
void d3fl_BuildBlends(D3Floor* floor);
void d3fl_FreeTileLists(D3FloorTile* tile);
void d3fl_RestoreBuffers(D3Floor* floor);
void d3fl_ReleaseBuffers(D3Floor* floor);
// Relights the floor and fills its tiles.
void d3fl_BuildTiles(D3Floor* floor);
int d3fl_CullTiles(D3Floor* floor);
void d3fl_TileBoxToView(const D3Floor* floor, int tile, int column, int row, D3Vector* corners);
void d3fl_Draw(D3Floor* floor);
int d3fl_PickPoint(D3Floor* floor, float screenX, float screenY, float radius, D3Vector* world);
// Distance at which the view leaves the drawn floor.
float d3fl_ViewDistance(D3Floor* floor, const D3Vector* cameraPosition, const D3Matrix* cameraMatrix);
int d3fl_ChooseTileStep(D3Floor* floor, int tile, int detail);
// Universe suspension and resumption: nothing to do in this renderer.
void d3fl_Suspend(D3Floor* floor);
void d3fl_Resume(D3Floor* floor);
