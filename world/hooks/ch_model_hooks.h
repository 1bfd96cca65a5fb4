// What the game model asks of the characters. Filled by the character module when it
// opens (ch_Open); null entries mean no figures (server, model tests). Characters are
// 32-bit handles: the character's slot + 1, 0 = none. Scene nodes are the engine's
// handles (units/d3/d3_character_hooks.h); without them the node entries stay null.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct ChActionRequest;
struct ChCharacter;

struct ChModelHooks {
    // ch_New in the current universe.
    uint32_t (*create)(const char* model, const float pos[3]);
    // ch_Delete.
    void (*destroy)(uint32_t character);
    // The universe a character lives in.
    int (*universe)(uint32_t character);
    // The character's own scene node.
    uint32_t (*node)(uint32_t character);
    // ch_PreloadAnimations with one name.
    void (*preloadAnimation)(uint32_t character, const char* name);
    // ch_AttachTransport: the character pulls the mesh.
    void (*attachTransport)(uint32_t character, uint32_t mesh);
    // The transport mesh a character pulls (0 none).
    uint32_t (*transport)(uint32_t character);
    // ch_SetVisible.
    void (*setVisible)(uint32_t character, int on);
    // The building the character is in (-1 outdoors) and its target (-1 none).
    void (*setPlace)(uint32_t character, int32_t buildingId, int32_t targetId);

    // The n-th character living in a universe (0 past the last).
    uint32_t (*inUniverse)(int universe, int n);
    bool (*position)(uint32_t character, float out[3]);
    // ch_SetPosition, then kept on a walkable cell.
    void (*place)(uint32_t character, const float pos[3]);
    // Whether the character drives a cart.
    bool (*isTransporter)(uint32_t character);
    // ch_GetRandomStandDummy: a standing-place dummy node's name, or null.
    const char* (*randomStandDummy)(int universe);

    // Texture sets of the character's mesh: their count, the stored set, storing one,
    // and the n-th texture name of the current set (null past the last).
    int (*textureSetCount)(uint32_t character);
    void (*setTextureSet)(uint32_t character, int set);
    const char* (*textureName)(uint32_t character, int n);
    // The character's mesh (for SelectTextureSet, 0 none).
    uint32_t (*mesh)(uint32_t character);
    // The building the character stands in (-1 outdoors).
    int32_t (*building)(uint32_t character);
    // The building (-1 outdoors) and the room object (-1 none) the character is in.
    void (*setInside)(uint32_t character, int32_t buildingId, int32_t roomId);
    // ---- Figures of persons and their queued actions ----
    // ch_FindByName: the character of that name (0 none).
    uint32_t (*findByName)(const char* name);
    // Names a character (figures of persons are "sp_%i" with the person's identifier).
    void (*setName)(uint32_t character, const char* name);
    // ch_QueueAction: appends an action (CH_ACT_*) with its parameters and 32-byte label.
    void (*queueAction)(uint32_t character, const struct ChActionRequest* action);
    // ch_QueueWalkToObject, ch_QueuePlayAnimation (label may be null).
    void (*queueWalkToObject)(uint32_t character, uint32_t node, const char* label);
    void (*queuePlayAnimation)(uint32_t character, const char* name, int repetitions, const char* label);
    // ch_ClearActions, ch_SetPosition.
    void (*clearActions)(uint32_t character);
    void (*setPosition)(uint32_t character, const float pos[3]);
    // ch_UseGate (from-gate node, to-gate node, universe, building, room).
    void (*useGate)(uint32_t character, uint32_t fromGate, uint32_t toGate, int universe, int32_t buildingId,
                    int32_t roomId, const char* label);
    // The type of the running action (-1 none) and its waypoint array: x, y bytes per
    // point, capacity points; null when it has none.
    int (*runningAction)(uint32_t character);
    uint8_t* (*waypoints)(uint32_t character, int* capacity);
    void (*setWaypointCount)(uint32_t character, int count);
    // The room object the character stands in (-1 none) and whether it drives a cart.
    int32_t (*room)(uint32_t character);
    // The character takes a new mesh with its mesh and texture-set names.
    void (*replaceMesh)(uint32_t character, uint32_t mesh, const char* meshName, const char* textureSet);
    // Whether the character runs a script; evt_StopScript on it.
    bool (*runsScript)(uint32_t character);
    void (*stopScript)(uint32_t character);
    // ch_WritePathData: two waypoints of a peer (x, y bytes each) at index of a path of
    // count (clamped to 256) into the running waypoint walk; CH_PATHDATA_* (1 written,
    // 2 the figure walks the shared path itself, 0 no waypoint walk, -1 index, -2 a cell
    // off the walk grid; nothing written but for 1).
    int (*writePathData)(uint32_t character, int32_t index, int32_t count, const uint8_t points[4]);
};

// Action types.
enum : int {
    CH_ACT_WAITANIM = 0,        // waits for the default animation
    CH_ACT_TURN = 7,            // degrees; 0 relative, 1 absolute
    CH_ACT_PLAY0 = 23,
    CH_ACT_WALK = 45,           // cell x, y of a universe's walk grid
    CH_ACT_PLAY = 46,           // count (-1 until aborted)
    CH_ACT_SITDOWN = 47,
    CH_ACT_STANDUP = 48,
    CH_ACT_TAKE = 49,
    CH_ACT_DROP = 50,
    CH_ACT_MOVE2UNIVERSE = 51,  // universe, building, room; arrival dummy name or position
    CH_ACT_GATE = 52,
    CH_ACT_FACEOBJECT = 53,
    CH_ACT_PLAYHOLD = 54,
    CH_ACT_VISIBLE = 55,
    CH_ACT_FADE = 56,           // 0 out, 1 in
    CH_ACT_WALKRANDOM = 57,     // walk to a standing place of a universe
    CH_ACT_WALKPATH = 58,       // walk along waypoints that arrive later
    CH_ACT_WAIT = 59,           // ticks
};
enum : int { CH_WALK_SHARE_PATH = 2, CH_WALK_FOLLOW = 8 };

// An action as the figure commands ask for it.
struct ChActionRequest {
    int type = 0;
    int x = 0, y = 0;           // cell (45, 58)
    int universe = 0;           // 45, 51, 57, 58
    int32_t buildingId = -1;    // 51
    int32_t roomId = -1;        // 51
    int in = 0;                 // 56
    int flags = 0;              // 45
    bool hasPosition = false;   // 51: arrival position instead of the dummy name
    float pos[3] = {0, 0, 0};
    char dummy[32] = {};        // 51 arrival dummy name
    char follow[16] = {};       // 45 figure to follow
    char label[32] = {};
};

inline ChModelHooks ch_ModelHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ch_ModelHooksSlots[] = {
    {"create"},
    {"destroy"},
    {"universe"},
    {"node"},
    {"preloadAnimation"},
    {"attachTransport"},
    {"transport"},
    {"setVisible"},
    {"setPlace"},
    {"inUniverse"},
    {"position"},
    {"place"},
    {"isTransporter"},
    {"randomStandDummy"},
    {"textureSetCount"},
    {"setTextureSet"},
    {"textureName"},
    {"mesh"},
    {"building"},
    {"setInside"},
    {"findByName"},
    {"setName"},
    {"queueAction"},
    {"queueWalkToObject"},
    {"queuePlayAnimation"},
    {"clearActions"},
    {"setPosition"},
    {"useGate"},
    {"runningAction"},
    {"waypoints"},
    {"setWaypointCount"},
    {"room"},
    {"replaceMesh"},
    {"runsScript"},
    {"stopScript"},
    {"writePathData"},
};
static_assert(hook_Covers<ChModelHooks>(ch_ModelHooksSlots));
