// What the game model asks of the 3D engine: universes and scene nodes. The engine
// fills d3_ModelHooks when it opens; without an engine (server, model tests) every
// entry stays null and the model keeps no 3D objects. Nodes are 32-bit handles
// handed out by the engine, 0 = none.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct VfsFile;

// The town floor as the road builder paints it: cells per side, the texture map (one
// layer number per cell, row-major), the eight layer names, the origin and cell sizes.
struct D3FloorView {
    int size;
    uint8_t* texMap;
    const char* layer[8];
    float origin[3];
    float cellX, cellZ;
};

struct D3ModelHooks {
    // d3_SelectUniverse: makes a universe current, returns the previous index.
    int (*selectUniverse)(int index, int keep);
    // d3_FindObject below root (0: the whole current universe), by name.
    uint32_t (*findObject)(uint32_t root, const char* name);
    // World and local position of a node; false when it has none.
    bool (*worldPosition)(uint32_t node, float out[3]);
    bool (*localPosition)(uint32_t node, float out[3]);
    // d3_CreateObject with a stock mesh name, in the current universe.
    uint32_t (*createMesh)(uint32_t parent, const float pos[3], const char* mesh);
    // SelectTextureSet on a mesh instance.
    void (*selectTextureSet)(uint32_t mesh, int set);
    // Binds a node to a game-model object (its owner word) and renames it (null keeps the name).
    void (*bindToObjekt)(uint32_t node, int32_t objektId, const char* name);
    // d3_SetRotation with Euler angles.
    void (*setRotation)(uint32_t node, const float rot[3]);
    // The node's two user words (a person's figure: his identifier, his index | 0x3000000).
    void (*setUserWords)(uint32_t node, int32_t first, uint32_t second);

    // Scene binding: a node's name, its type (1 while hidden), its parent (0 none) and
    // whether it has a drawing record.
    const char* (*nodeName)(uint32_t node);
    void (*setNodeName)(uint32_t node, const char* name);
    int (*nodeType)(uint32_t node);
    uint32_t (*nodeParent)(uint32_t node);
    bool (*hasDrawing)(uint32_t node);
    // The binding word (-1 unbound; kind in bits 24-31, prototype in 0-23) and kind byte.
    void (*setBinding)(uint32_t node, int32_t binding, uint8_t kind);
    int32_t (*binding)(uint32_t node);
    // The identifier of the building or object the node shows (-1 none).
    void (*setBound)(uint32_t node, int32_t id);
    int32_t (*bound)(uint32_t node);
    void (*setClass)(uint32_t node, int klasse, int klasse2);
    // Called by the engine when the node is removed.
    void (*setRemoveCallback)(uint32_t node, void (*callback)(uint32_t node));
    void (*showTree)(uint32_t node, int on);
    // d3_ForEachObjectCall over a universe (-1: the current one; subtree 0: all); a
    // callback result of 0 stops.
    void (*forEachObject)(int universe, uint32_t root, int typeMask, int (*callback)(uint32_t node, void* user),
                          void* user);

    // Universes: the first one neither used nor reserved (-1 none), clearing one,
    // reserving one for a scene without loading it, the reserved-not-loaded mark.
    int (*freeUniverse)();
    void (*clearUniverse)(int index);
    void (*reserveUniverse)(int index, const char* scene);
    bool (*isReserved)(int index);
    void (*clearReserved)(int index);
    // d3_LoadScene of a file pattern into the current universe.
    bool (*loadScene)(const char* path);
    bool (*hasFloor)(int index);
    void (*freeSuperMap)(int index);
    // Builds the universe's walk grid and its super map from it.
    void (*buildSuperMap)(int index);
    // The visibility cluster of the town: whether it exists, removing a node, freeing it.
    bool (*hasCluster)();
    void (*clusterRemove)(uint32_t node);
    void (*freeCluster)();
    // ---- Building groups and figure models ----
    // d3_LoadGroup of a file pattern into the current universe (0 when none loads).
    uint32_t (*loadGroup)(const char* path);
    // A node's position and direction, read and set.
    bool (*transform)(uint32_t node, float pos[3], float dir[3]);
    void (*setTransform)(uint32_t node, const float pos[3], const float dir[3]);
    // Removes a node with its subtree.
    void (*removeNode)(uint32_t node);
    // d3_CreateObject of a model in a universe at a position and rotation (0 fails).
    uint32_t (*createModel)(int universe, const char* model, const float pos[3], const float rot[3]);
    // The node's flags word (copied from an old figure mesh to its successor).
    uint32_t (*nodeFlags)(uint32_t node);
    void (*setNodeFlags)(uint32_t node, uint32_t flags);
    // The walk-grid cell of a universe's super map under a world position; false off the map.
    bool (*cellAt)(int universe, const float pos[3], int* x, int* y);
    // ---- Town set-up and roads ----
    // The floor of a universe; false when it has none.
    bool (*floorView)(int universe, D3FloorView* out);
    // d3fl_Refresh of a universe's floor.
    void (*refreshFloor)(int universe);
    // d3sm_Create over a universe's floor with that many cells per side (mode 2): the
    // universe's own super map when own, else a temporary one; 0 when none was made.
    uint32_t (*createSuperMap)(int universe, int cells, bool own);
    void (*deleteSuperMap)(uint32_t map);
    // The occupancy value of a super-map cell (-1 off the map) and setting it.
    int (*occupancy)(uint32_t map, int x, int y);
    void (*setOccupancy)(uint32_t map, int x, int y, int value);
    // path_FindPath mode 3 over free cells: the path as (x, y) byte pairs, at most max
    // cells; its length, -1 when none was found.
    int (*findPath)(uint32_t map, int fromX, int fromY, int toX, int toY, uint8_t* out, int max);
    // A point in a node's own coordinates in world space.
    bool (*objectToWorld)(uint32_t node, const float local[3], float out[3]);
    // The minimum and maximum corner over the 8 corner points a mesh node reports for
    // an identity transform; false without a mesh.
    bool (*meshCorners)(uint32_t node, float min[3], float max[3]);
    // A group object (type 2) of that name under the parent (0 the universe root).
    uint32_t (*createGroup)(uint32_t parent, const char* name);
    // Moves a node under another parent, keeping its local transform.
    void (*setParent)(uint32_t node, uint32_t parent);
    uint32_t (*firstChild)(uint32_t node);
    uint32_t (*nextSibling)(uint32_t node);
    // Local rotation (Euler angles) and position, read and set.
    bool (*localRotation)(uint32_t node, float out[3]);
    void (*setPosition)(uint32_t node, const float pos[3]);
    // The 8 x 14 light values of a light object (7 presets, then the current values)
    // into values; false for other nodes. setLightValues writes such a table back.
    bool (*lightValues)(uint32_t node, float values[8][14]);
    void (*setLightValues)(uint32_t node, const float values[8][14]);
    // The class value of a node (set by the scene binding).
    int (*nodeClass)(uint32_t node);
    // Bit 0 of the node's second flag byte: kept in the visibility cluster.
    void (*markForCluster)(uint32_t node);
    // d3_ClusterCreate (64, 8, 7) over the current universe.
    void (*createCluster)();
    // The universe's flag byte (flag 2: the town floor is rebuilt by the engine itself).
    int (*universeFlags)(int universe);
    // ---- Town statistics and plants ----
    // Cells per side of a universe's super map (0 without one) and the world point
    // of a cell (false off the map).
    int (*superMapSize)(int universe);
    bool (*cellToWorld)(int universe, int x, int y, float out[3]);
    // The world point of floor cell (x, y) of the current universe with its height
    // (false without a floor); a node's class value alone; showing one node's tree
    // is showTree.
    bool (*floorCellPoint)(int x, int y, float out[3]);
    void (*setClassValue)(uint32_t node, int klasse);
    // The town universe (0) as the savegame's scene section: written with each listed
    // node carrying its owner's identifier, read back (the old town dropped, the walk grid
    // made, bind called for every mesh that carries an owner), checked in a spare universe.
    int (*saveTownScene)(VfsFile* f, const uint32_t* nodes, const int32_t* owners, int count);
    int (*loadTownScene)(VfsFile* f, void (*bind)(uint32_t node, int32_t owner));
    int (*checkTownScene)(VfsFile* f);
};

inline D3ModelHooks d3_ModelHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot d3_ModelHooksSlots[] = {
    {"selectUniverse"},
    {"findObject"},
    {"worldPosition"},
    {"localPosition"},
    {"createMesh"},
    {"selectTextureSet"},
    {"bindToObjekt"},
    {"setRotation"},
    {"setUserWords"},
    {"nodeName"},
    {"setNodeName"},
    {"nodeType"},
    {"nodeParent"},
    {"hasDrawing"},
    {"setBinding"},
    {"binding"},
    {"setBound"},
    {"bound"},
    {"setClass"},
    {"setRemoveCallback"},
    {"showTree"},
    {"forEachObject"},
    {"freeUniverse"},
    {"clearUniverse"},
    {"reserveUniverse"},
    {"isReserved"},
    {"clearReserved"},
    {"loadScene"},
    {"hasFloor"},
    {"freeSuperMap"},
    {"buildSuperMap"},
    {"hasCluster"},
    {"clusterRemove"},
    {"freeCluster"},
    {"loadGroup"},
    {"transform"},
    {"setTransform"},
    {"removeNode"},
    {"createModel"},
    {"nodeFlags"},
    {"setNodeFlags"},
    {"cellAt"},
    {"floorView"},
    {"refreshFloor"},
    {"createSuperMap"},
    {"deleteSuperMap"},
    {"occupancy"},
    {"setOccupancy"},
    {"findPath"},
    {"objectToWorld"},
    {"meshCorners"},
    {"createGroup"},
    {"setParent"},
    {"firstChild"},
    {"nextSibling"},
    {"localRotation"},
    {"setPosition"},
    {"lightValues"},
    {"setLightValues"},
    {"nodeClass"},
    {"markForCluster"},
    {"createCluster"},
    {"universeFlags"},
    {"superMapSize"},
    {"cellToWorld"},
    {"floorCellPoint"},
    {"setClassValue"},
    {"saveTownScene"},
    {"loadTownScene"},
    {"checkTownScene"},
};
static_assert(hook_Covers<D3ModelHooks>(d3_ModelHooksSlots));
