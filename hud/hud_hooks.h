// Seams from the text output and the message boxes up to the frame step and
// the town view. The spine and the town view set their entries when they
// start; a null entry gives the stated fallback.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;

struct HudHooks {
    // One frame of the frame step for the loop (its identity; null a wait that
    // is no loop) with the flag word: 1 while the loop goes on, 0 when it
    // ends. Fallback: none, so a modal box cannot wait and answers 0 at once.
    int (*frame)(const void* loop, uint32_t flags);
    // The flag word of the frame in progress. Fallback: 0.
    uint32_t (*flagWord)();
    // Asks the frame step to end the calling loop at its next frame.
    // Fallback: the box loop ends by itself after that frame.
    void (*endLoop)();
    // A loop that ended without its last frame (a break, a return, a right
    // click): it leaves the loop stack if it is the top entry, as that frame
    // would have taken it off. Fallback: nothing.
    void (*leaveLoop)(const void* loop);
    // Draws the current widget's picture into a window (the note box's
    // window 0). Fallback: nothing drawn.
    void (*widget)(int32_t window);
};

inline HudHooks hud_Hooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot hud_HooksSlots[] = {
    {"frame"},
    {"flagWord"},
    {"endLoop"},
    {"leaveLoop"},
    {"widget"},
};
static_assert(hook_Covers<HudHooks>(hud_HooksSlots));

// A frame loop's own scope: however the loop ends (a break, a return, a right
// click), its entry leaves the loop stack; else the loop below it would find
// itself lower in the stack and end too. Held in the loop statement:
//   for (const HudLoopScope leaving(&s_loop); hud_Hooks.frame(&s_loop, f);) ...
struct HudLoopScope {
    const void* loop;
    explicit HudLoopScope(const void* l) : loop(l) {}
    ~HudLoopScope()
    {
        if (hud_Hooks.leaveLoop)
            hud_Hooks.leaveLoop(loop);
    }
    HudLoopScope(const HudLoopScope&) = delete;
    HudLoopScope& operator=(const HudLoopScope&) = delete;
};

// What the top panel, the tooltips and the keys need of the frame step and
// the settings. The spine fills them when it starts; a null entry gives the
// stated fallback.
enum HudSetting : int {
    HUD_SET_PANEL_MODE,     // [Game] panel_mode
    HUD_SET_PANEL_HELP,     // [Game] panel_help
    HUD_SET_SPEED,          // [Game] speed
    HUD_SET_CUR_RES,        // [Gfx] cur_res
    HUD_SET_DIFFICULTY,     // the game's difficulty
    HUD_SET_CURSOR_TEXT,    // [Game] show_cursor_txt
};
struct HudTurnHooks {
    // A setting. Fallback: 0.
    int32_t (*setting)(int which);
    // Stores the [Game] speed setting and applies it. Fallback: nothing.
    void (*setSpeed)(int32_t speed);
    // The game mode byte. Fallback: 0 (single player).
    uint8_t (*gameMode)();
    // The quick save with its status text. Fallback: nothing.
    void (*quickSave)();
    // The light and fog update. Fallback: nothing.
    void (*updateLight)(int32_t value);
    // The depth of the frame step's loop stack. Fallback: 0.
    int32_t (*loopDepth)();
    // Asks the frame step to end that many loops from the top. Fallback: nothing.
    void (*unwind)(int32_t levels);
    // Asks every loop above the town view to end. Fallback: nothing.
    void (*toTownView)();
    // The next frame skips its 3D drawing. Fallback: nothing.
    void (*skipRender)();
    // The panel-closed mark the frame step reads. Fallback: nothing.
    void (*panelClosed)();
};
inline HudTurnHooks hud_TurnHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot hud_TurnHooksSlots[] = {
    {"setting"},
    {"setSpeed"},
    {"gameMode"},
    {"quickSave"},
    {"updateLight"},
    {"loopDepth"},
    {"unwind"},
    {"toTownView"},
    {"skipRender"},
    {"panelClosed"},
};
static_assert(hook_Covers<HudTurnHooks>(hud_TurnHooksSlots));

// What the panel and the person card read of the action events: the event
// bar's entry count, window and visibility, and the proposal partner. Filled
// by the action events; null entries: no bar (count 0, window -1), no partner.
struct HudEventHooks {
    int32_t (*barCount)();
    int32_t (*barWindow)();
    void (*barSetVisible)(int visible);
    // The other person of the first proposal event (type 65) that names the
    // person, 0xffff none.
    uint16_t (*proposalPartner)(uint16_t person);
    // What the message boxes' quick jump asks of the interface: hud_GotoLocation
    // (building, room object identifier or -1, contact name or ""). Filled by the
    // HUD; null: no jump.
    void (*gotoLocation)(GebaeudeInst* building, int32_t contact, const char* contactName);
};
inline HudEventHooks hud_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot hud_EventHooksSlots[] = {
    {"barCount"},
    {"barWindow"},
    {"barSetVisible"},
    {"proposalPartner"},
    {"gotoLocation"},
};
static_assert(hook_Covers<HudEventHooks>(hud_EventHooksSlots));
