// What the production and watch events ask of subsystems that land later: the
// workers' production factors and the missions (items come through the screens'). Null until their owners fill
// them; each call below then gives the neutral answer.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct HtHooks {
    // A worker's production factor for a product.
    float (*produktionsFaktor)(int32_t worker, int prot);
    // The mission mode byte (bit 0x80: no missions).
    int (*missionMode)();
    // The first mission record in use of the person: its number, -1 none.
    int (*findMission)(uint16_t personIndex);
    int (*missionDone)(int mission);
    void (*setMissionDone)(int mission, int done);
    bool (*missionSuccess)(int mission);
    bool (*missionDialogPending)();
};

inline HtHooks ht_Hooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ht_HooksSlots[] = {
    {"produktionsFaktor"},
    {"missionMode"},
    {"findMission"},
    {"missionDone"},
    {"setMissionDone"},
    {"missionSuccess"},
    {"missionDialogPending"},
};
static_assert(hook_Covers<HtHooks>(ht_HooksSlots));

// A master's budget field (what his purchases may spend) and the goods' slot value
// that sets a storage's reserve; until their owner fills them a master has no
// budget limit of his own (the town money caps) and the slot value is 1.
struct HtBudgetHooks {
    int32_t (*budget)(int32_t master);
    void (*addBudget)(int32_t master, int32_t amount);
    int32_t (*slotValue)(int prot);
};

inline HtBudgetHooks ht_BudgetHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ht_BudgetHooksSlots[] = {
    {"budget"},
    {"addBudget"},
    {"slotValue"},
};
static_assert(hook_Covers<HtBudgetHooks>(ht_BudgetHooksSlots));

// The builder scripts, effects and roads of a construction (script engine, effects
// and roads land later). Without them no builder walks and nothing is laid.
struct D3SceneObject;
struct HeEvent;
struct HtBuildHooks {
    // Runs a builder script with a door, a figure (or a number) and the event; the
    // script's handle, -1 none.
    int32_t (*runScript)(const char* script, D3SceneObject* door, D3SceneObject* figure, int number,
                         HeEvent* event);
    void (*stopScript)(int32_t script);
    // The finish in the scene: textures, markers, effect and roads.
    void (*finishScene)(int32_t building, D3SceneObject* model);
};

inline HtBuildHooks ht_BuildHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ht_BuildHooksSlots[] = {
    {"runScript"},
    {"stopScript"},
    {"finishScene"},
};
static_assert(hook_Covers<HtBuildHooks>(ht_BuildHooksSlots));

// The cart's figure, the town's weather and the cart routes, as the transport
// reads them (characters, weather and routes fill these; null: no figure, clear
// weather, no route).
struct HtCartHooks {
    void (*setWalkSpeed)(int32_t cart, float speed);
    bool (*figureExists)(int32_t cart);
    // The figure has an action running; its walk target when that action is a walk.
    bool (*figureBusy)(int32_t cart);
    bool (*walkTarget)(int32_t cart, float out[3]);
    // The figure's world position and universe; false without a figure.
    bool (*figurePos)(int32_t cart, float out[3], int* universe);
    int (*snowFlakes)();
    int (*rainDrops)();
    // The route steps of a route cart and the building of its current route point (-1 none).
    void (*unloadAtPoint)(int32_t cart);
    void (*loadAtPoint)(int32_t cart);
    int32_t (*routePointBuilding)(int32_t cart);
    // The player is at the goal for the arrival-message rule.
    bool (*playerAtGoal)(int kind, int32_t goal);
    // The walk-grid cell under a world position of a universe; false off the grid.
    bool (*cellAt)(int universe, const float pos[3], int* x, int* y);
};

inline HtCartHooks ht_CartHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ht_CartHooksSlots[] = {
    {"setWalkSpeed"},
    {"figureExists"},
    {"figureBusy"},
    {"walkTarget"},
    {"figurePos"},
    {"snowFlakes"},
    {"rainDrops"},
    {"unloadAtPoint"},
    {"loadAtPoint"},
    {"routePointBuilding"},
    {"playerAtGoal"},
    {"cellAt"},
};
static_assert(hook_Covers<HtCartHooks>(ht_CartHooksSlots));

// Fills the entries still null from the characters, the town's weather and the cart
// routes (the game's binding; called when the base types register).
void ht_BindCartHooks();
