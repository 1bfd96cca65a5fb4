// What the locations ask of the 3D scene, the game sound and the scripts: the walk
// over the current universe's nodes and their fields, the floor's layers and detail,
// sound sources and samples, and the purchase scripts. Filled by the town view when
// the engine runs; null entries skip their step (a headless client shows nothing).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

enum : int { LOC_NO_KIND = 0, LOC_KIND_OBJEKT = 1 };

struct TownLocHooks {
    // ---- Scene nodes of the current universe (handles, 0 none) ----
    int (*currentUniverse)();
    void (*forEach)(int typeMask, int (*callback)(uint32_t node, void* user), void* user);
    uint32_t (*find)(int typeMask, const char* name);
    const char* (*name)(uint32_t node);
    int (*type)(uint32_t node);                 // 1 hidden
    uint32_t (*parent)(uint32_t node);
    void (*show)(uint32_t node, int on);        // d3_ShowObject
    void (*showTree)(uint32_t node, int on);    // d3_ShowTree
    // Binding kind (1 object prototype) and the bound prototype; the bound thing.
    int (*bindingKind)(uint32_t node);
    int (*boundProt)(uint32_t node);
    void (*setBound)(uint32_t node, int32_t id);
    int (*klasse)(uint32_t node);
    void (*setKlasse2)(uint32_t node, int value);
    void (*clearRenderFlag40)(uint32_t node);
    float (*size)(uint32_t node);
    // Texture set n from the node's texture-set record (fromDrawing 0) or its drawing
    // record (1); false when the record is missing.
    bool (*selectTextureSet)(uint32_t node, int set, int fromDrawing);
    void (*markUsedTextures)(int flag);
    // ---- The current floor ----
    bool (*hasFloor)();
    int (*floorSize)();
    uint8_t (*floorMode)();
    void (*setFloorMode)(uint8_t mode);
    void (*setFloorDetail)(int level);          // d3fl_SetDetail (level, 1)
    const char* (*floorLayer)(int layer);       // empty: no texture
    void (*setFloorLayer)(int layer, const char* name);
    bool (*textureExists)(const char* name);    // ts_MakePath
    int (*townMapWidth)();
    // ---- Lights and engine values ----
    void (*setLighting)(const float values[11]);
    void (*setEngineValues)(int first, int second);     // -1 keeps one
    void (*setFog)(int on, float factor);
    // ---- Sound ----
    // A 3D source for a sample on a node (0 none) and playing it; detaching.
    uint32_t (*attachSample)(uint32_t node, const char* sample, int volume, int range);
    void (*playSource)(uint32_t source, int loops, int delay);
    void (*detach)(uint32_t node);
    // sb_GetSampleHandleEx (no bank, loops 0, pan 63, fade-in) and stopping with fade.
    uint32_t (*playSample)(const char* name, int volume, int delay);
    void (*stopSample)(uint32_t handle);
    // ---- Scripts ----
    bool (*fileExists)(const char* path);
    // Loads a script (-1 fails) and starts its main with the character and the
    // greeting callback; whether an id still runs; ending one.
    int32_t (*loadScript)(const char* path);
    void (*runPurchaseScript)(int32_t id, uint32_t character);
    bool (*scriptExists)(int32_t id);
    void (*stopScript)(int32_t id);
    // ---- Settings and the scene view ----
    int (*setting)(const char* section, const char* key, int fallback);
    // The persons present (sv_CollectPersonsInBuilding): their indexes, at most max.
    int (*personsPresent)(int32_t building, uint16_t* out, int max);
    int32_t (*localPlayerId)();
    // ---- The town camera, the weather light and the universe's handler ----
    void (*setCameraZoom)(float zoom);                  // sv_SetCameraZoom
    // The town camera's position and the second component of its rotation, rebuilt
    // with d3_SetRotation.
    void (*setCameraView)(const float pos[3], float rotY);
    void (*applyWeatherLight)();                        // sv_ApplyWeatherLight
    // The current universe's notification handler with a code (nothing without one).
    void (*notifyUniverse)(int code);
    // Set by every d3_SelectUniverse since the last marking of the textures.
    bool (*universeSwitched)();
    // The ground point under a node's drawing as the camera sees it, and its height;
    // false without a drawing record or when it cannot be taken (d3t_GetGroundPoint).
    bool (*groundPoint)(uint32_t node, float point[3], float* height);
    // Loads "Effekte/upgrade2.esc" and runs it with the six arguments.
    void (*runUpgradeEffect)(int x, int y, int z, int height, int height15, uint32_t node);
    // Runs frames until a script is done (sv_WaitScript).
    void (*waitScript)(int32_t id);
};

inline TownLocHooks town_LocHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot town_LocHooksSlots[] = {
    {"currentUniverse"},
    {"forEach"},
    {"find"},
    {"name"},
    {"type"},
    {"parent"},
    {"show"},
    {"showTree"},
    {"bindingKind"},
    {"boundProt"},
    {"setBound"},
    {"klasse"},
    {"setKlasse2"},
    {"clearRenderFlag40"},
    {"size"},
    {"selectTextureSet"},
    {"markUsedTextures"},
    {"hasFloor"},
    {"floorSize"},
    {"floorMode"},
    {"setFloorMode"},
    {"setFloorDetail"},
    {"floorLayer"},
    {"setFloorLayer"},
    {"textureExists"},
    {"townMapWidth"},
    {"setLighting"},
    {"setEngineValues"},
    {"setFog"},
    {"attachSample"},
    {"playSource"},
    {"detach"},
    {"playSample"},
    {"stopSample"},
    {"fileExists"},
    {"loadScript"},
    {"runPurchaseScript"},
    {"scriptExists"},
    {"stopScript"},
    {"setting"},
    {"personsPresent"},
    {"localPlayerId"},
    {"setCameraZoom"},
    {"setCameraView"},
    {"applyWeatherLight"},
    {"notifyUniverse"},
    {"universeSwitched"},
    {"groundPoint"},
    {"runUpgradeEffect"},
    {"waitScript"},
};
static_assert(hook_Covers<TownLocHooks>(town_LocHooksSlots));
