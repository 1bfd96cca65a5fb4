// Records of the 3D engine shared by all its modules: vectors and matrices,
// scene objects, their light records and draw data, mesh instances, universes.
#pragma once
#include <cstdint>

struct D3Vector {
    float x, y, z;
};

// 4 x 4 floats, row-vector convention: p' = p x M, row 3 is the translation.
struct D3Matrix {
    // Indexed as m[row][column], so the translation is m[3][0] to m[3][2]. With unit rotation and
    // m[3][0] = 5, the point (1, 2, 3) becomes (6, 2, 3).
    float m[4][4];
};

struct D3SceneObject;
struct D3Universe;
struct D3TextureEntry;
struct D3StockMesh;
struct D3AnimStream;
struct D3ObjAnim;
struct D3EventTable;
struct D3ParticleSystem;
struct D3Floor;
struct D3Sky;
struct D3SuperMap;
struct D3ShadowCacheSlot;
struct D3sndSource;

// Object types and their type-mask bits.
enum : int32_t {
    // The numbers here are not bit positions of the mask enum below: D3_CAMERA is 3 but D3M_CAMERA
    // is 0x1, and D3_MESH is 4 but D3M_MESH is 0x40. A mask must be chosen by name, not by
    // shifting 1 by the type.
    D3_POINT = 0, D3_HIDDEN = 1, D3_GROUP = 2, D3_CAMERA = 3, D3_MESH = 4,
    D3_LIGHT = 5, D3_FLICKER = 6, D3_DIRLIGHT = 7, D3_SHADOWLIGHT = 8,
};
enum : uint32_t {
    D3M_CAMERA = 0x1, D3M_LIGHT = 0x2, D3M_FLICKER = 0x4, D3M_DIRLIGHT = 0x8,
    D3M_SHADOWLIGHT = 0x10, D3M_POINT = 0x20, D3M_MESH = 0x40, D3M_HIDDEN = 0x80,
    D3M_GROUP = 0x100, D3M_ONLY = 0x200,
    // D3M_MESHES joins mesh, hidden and group (0x40 + 0x80 + 0x100 = 0x1c0). D3M_ALL covers the
    // nine type bits and leaves out D3M_ONLY.
    D3M_LIGHTS = 0x1e, D3M_MESHES = 0x1c0, D3M_ALL = 0x1ff,
};

// Flags A.
enum : uint8_t {
    // D3A_DIRTY asks d3_PrepareMesh for a new cull test. That call clears it and records it in
    // D3A_WASDIRTY, which lasts until the next call.
    D3A_ROOT = 0x01, D3A_LINKED = 0x02, D3A_DIRTY = 0x04, D3A_WASDIRTY = 0x08,
    D3A_LODCHANGED = 0x10, D3A_CAMSPACE = 0x20, D3A_EXTRAS = 0x40, D3A_SAVED = 0x80,
};
// Flags B.
enum : uint8_t {
    D3B_SHADOW = 0x01, D3B_FIXEDSHADOW = 0x02, D3B_STORED = 0x04, D3B_NOCULL = 0x10,
    D3B_ALPHA = 0x20,
};
// Flags C.
enum : uint8_t { D3C_WORLDOK = 0x20, D3C_RELOK = 0x40, D3C_SHADOWDRAWN = 0x80 };
// Flags D.
enum : uint8_t { D3D_CLUSTER = 0x01, D3D_SENTINEL = 0x02, D3D_FIXEDLOD = 0x0c };

struct D3AnimSlot {
    int32_t cur;
    int32_t next;
    int32_t time;
    int32_t rootRef;
    int32_t rootTime;
    int32_t carryFirst, carryEnd, carryPoint;
    D3Vector carryStart;
    D3SceneObject* carried;
    uint32_t fadeStart, fadeEnd;
    int32_t user;
    float weight;
    float fadeFrom, fadeTo;
    D3Vector target;
    float targetTolerance;
    float speed;
    float carry;
    D3AnimStream* stream;
    int32_t playFlags;
    int32_t rootMode;
    int32_t state;
    uint8_t points[4];
};

// One drawable form of an object. The draw data embeds three for detail levels and one for the
// shadow, so an instance lives exactly as long as its D3DrawData.
struct D3MeshInstance {
    int32_t vertexCount;
    int32_t faceCount;
    D3StockMesh* stock;
    D3TextureEntry** textures;      // two rows of the stock's material count
    D3SceneObject* owner;
    uint32_t tint;
    D3AnimSlot slots[3];
    // Replaces the texture's key for translucent materials when the object has D3B_ALPHA set.
    uint32_t alpha;                 // transparency word, a texture key
    uint8_t animated;
    uint8_t textureSet;
    D3Vector corners[8];            // box corners written by d3_GetWorldBox
    // d3_PrepareMesh fills the first eight from the corners and the ninth with their mean, then
    // light selection reads them.
    D3Vector samples[9];            // light sample points in camera space
};

struct D3ShadowEntry {
    D3TextureEntry* texture;
    uint32_t colour;
    D3SceneObject* light;
    D3ShadowCacheSlot* slot;
    uint8_t* heights;
    int32_t limit;
    int32_t step;
    D3Vector lightDir;
    D3Vector gridStep;
    D3Vector gridOrigin;
    float extent[4];
    float planeHeight;
    int32_t cells[4];
    int32_t tiles[4];
    void* vertexBuffer;
    void* indexBuffer;
    int32_t vertexCapacity, triangleCapacity;
    int32_t triangleCount, vertexCount;
    uint8_t fixed;
};

typedef void (*D3DisposeProc)(D3SceneObject* object);

// Reached through D3SceneObject::draw, which may be null; code that draws or culls has to test it
// first.
struct D3DrawData {
    D3DisposeProc dispose;
    // The camera that the relative matrix was built for. A different camera makes the cached
    // matrix stale even while D3C_RELOK is set.
    D3SceneObject* matrixCamera;
    D3Matrix world;
    D3Matrix relative;
    // Both depths are written by a cull test that the box passes. After a culled result they still
    // hold older values.
    float nearDepth;
    float farDepth;
    D3Vector boxMin;
    D3Vector boxMax;
    // Equal to the current frame counter when the object's cluster was culled in this frame, which
    // makes d3_PrepareMesh skip the box test.
    int32_t classFrame;
    char attachment[64];
    D3MeshInstance lod[3];
    D3MeshInstance shadow;
    D3ShadowEntry shadows[4];
    float shadowOffset;
    float lightFactor;
    D3Matrix mirror;
    // Number of lod entries in use, counted from lod[0] and at most 3. Zero means that no level
    // can be selected.
    uint8_t levels;
    // The last cull result. It is reused in later frames for as long as the object is neither
    // dirty nor at a new detail level.
    uint8_t outcode;
};

struct D3LightPresetSlot {
    D3Vector position;
    D3Vector rotation;
    D3Vector colour;
    float intensity;
    float radius;
    float falloff;
    float flickerAmount;
    int32_t flickerPeriod;
};

struct D3LightInfo {
    D3LightPresetSlot presets[7];
    int32_t lastFlicker;
    float flickerAmount;
    int32_t flickerPeriod;
    float flickerFactor;
    float phaseOffset;
};

struct D3SceneObject {
    char name[64];
    int32_t timeWord;
    uint32_t ownerWord;
    D3Vector position;
    D3Vector extra1;
    float radius;
    D3Vector pivot;
    D3Vector offset;
    D3Vector rotation;
    D3Vector extra2;
    D3Vector pairs[10][2];
    D3Matrix matrix;
    // Points into the lod array of the object's own draw data, so it must not outlive that data.
    // It is null or old until d3_PrepareMesh has accepted a level.
    D3MeshInstance* chosen;
    D3ObjAnim* anim;
    D3EventTable* events;
    float lightView[4];
    D3LightInfo* light;
    D3DrawData* draw;
    // Chains the objects drawn in one frame. It is separate from next and prev, so building a draw
    // list leaves the universe's own order alone.
    D3SceneObject* frameLink;
    D3SceneObject* next;
    D3SceneObject* prev;
    D3SceneObject* parent;
    D3SceneObject* child;
    void* ownerRef;             // the game record bound to the object (memory only)
    uint32_t ownerWord2;
    D3Universe* universe;
    D3sndSource* sound;
    uint8_t flagsA, flagsB, flagsC, flagsD;
    int32_t type;
    int32_t realType;
    int32_t ownerKind;
    int32_t ownerState;
    int32_t ownerId;            // the owner reference as scene files store it
    uint32_t serial;            // stable number of the object, counted from 1 per engine start
};

struct D3FogEntry {
    uint32_t colour;
    float start;
    float end;
};

struct D3LightPreset {
    float ambient[3];
    float second[3];
    D3FogEntry fog[6];
};

struct D3Universe {
    char sceneFile[128];
    D3SceneObject* first;
    D3SceneObject* last;
    D3SceneObject* megaCam;
    D3Vector camPosition;
    D3Vector camRotation;
    D3ParticleSystem* firstSystem;
    D3ParticleSystem* lastSystem;
    D3Floor* floor;
    D3SuperMap* superMap;
    int32_t sceneValue;
    D3Sky* sky;
    float ambient[3];
    float second[3];
    uint32_t fogColour;
    float fogStart;
    float fogEnd;
    D3FogEntry fog[6];
    D3LightPreset presets[7];
    D3EventTable* events;
    uint8_t loaded;
    uint8_t inUse;
    int32_t suspend;
};

struct D3Settings {
    uint32_t d3_screen_res_x;
    uint32_t d3_screen_res_y;
    uint32_t d3_screen_res_depth;
    uint32_t d3d_use_triple;
    uint32_t d3d_windowed;
    uint32_t d3_max_polys;
    uint32_t d3_max_textures;
    uint32_t d3_max_mipmaps;
    uint32_t d3d_z_buffer_depth;
    uint32_t d3d_static_texture_fourcc;
    uint32_t floorStartup;          // low byte used
    uint32_t d3d_floortex_divider;
    uint32_t floorDetail;           // low byte used
    uint32_t textureReduction;      // low byte used
    uint32_t shadowSize;
    float d3_window_width;
    float d3_window_height;
    float d3_window_x_offset;
    float d3_window_y_offset;
    float d3_window_near_z;
    float d3_window_far_z;
    float d3_window_viewdistance;
};
// The 15 integers and 7 floats are 4 bytes each, 88 bytes together. A field of another size, or
// one added without changing the count, stops the build here.
static_assert(sizeof(D3Settings) == 22 * 4, "settings are 22 words");

#define D3_UNIVERSES 64
