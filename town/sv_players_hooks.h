// What the player-creation screens ask of the scene view: hover texts of scene
// objects, the label and status tables, the clicked scene object and the
// window widget. Filled by the scene view when it starts; a null entry gives
// the fallback stated with it.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct D3SceneObject;

struct SvPlayersHooks {
    // RegisterStatusText (object, text, 0): the hover text of a scene object.
    // Fallback: no hover text.
    void (*registerStatusText)(D3SceneObject* object, const char* text, int flags);
    // sv_ClearObjectLabels () and sv_ClearStatusObjects (). Fallback: nothing.
    void (*clearObjectLabels)();
    void (*clearStatusObjects)();
    // The scene object the scene view took as clicked in this frame while a turn
    // runs, null for none. Fallback (also for null): the mesh under the mouse when
    // the left button went down in this frame.
    D3SceneObject* (*clickedObject)();
    // sv_UpdateWidget (window). Fallback: the text output's widget hook.
    void (*updateWidget)(int32_t window);
};

inline SvPlayersHooks sv_PlayersHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot sv_PlayersHooksSlots[] = {
    {"registerStatusText"},
    {"clearObjectLabels"},
    {"clearStatusObjects"},
    {"clickedObject"},
    {"updateWidget"},
};
static_assert(hook_Covers<SvPlayersHooks>(sv_PlayersHooksSlots));
