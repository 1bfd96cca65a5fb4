// What the game model asks of the 3D engine: universes and scene nodes. The engine
// fills d3_ModelHooks when it opens; without an engine (server, model tests) every
// entry stays null and the model keeps no 3D objects. Nodes are 32-bit handles
// handed out by the engine, 0 = none.
#pragma once
#include <cstdint>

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
};

inline D3ModelHooks d3_ModelHooks{};
