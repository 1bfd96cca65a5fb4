// The option screens, the in-game options menu, the pause and the end text;
// the chat console, the quick chat and the fast-forward window.
#pragma once
#include "base/hook_slots.h"
#include <cstddef>
#include <cstdint>

// What these screens ask of the tutorial; null entries: no tutorial steps in.
struct OptScreenHooks {
    void (*tutorialPause)();
    void (*tutorialResume)();
    // FTIsUiAllowed. Null: allowed.
    int (*uiAllowed)(int what);
};
inline OptScreenHooks opt_ScreenHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot opt_ScreenHooksSlots[] = {
    {"tutorialPause"},
    {"tutorialResume"},
    {"uiAllowed"},
};
static_assert(hook_Covers<OptScreenHooks>(opt_ScreenHooksSlots));

// The frame the screens' loops run; null: MASTER (tests script their input here).
typedef const void* OptLoopId;
inline int (*opt_Frame)(OptLoopId loop, uint32_t flags) = nullptr;
int opt_RunFrame(OptLoopId loop, uint32_t flags);

// The frame step's screens.
void opt_OptionsMenu();
void opt_Pause();
void main_ChatConsole();
void main_QuickChat();
void main_AdvanceGame();
// Whether the quick-chat overlay is open.
int main_QuickChatOpen();

void opt_GameMenu();
void opt_GfxMenu();
void opt_SoundMenu();
void opt_GammaMenu();
int32_t opt_AddMenuEntry(int row, const char* text, int32_t window);
void opt_LeaveGameView();
void opt_ReturnToGameView();
void opt_ShowEndScreen();

// The frames per pixel of the end text at a frame rate.
int opt_EndTextPace(float framesPerSecond);
// The sound screen's preview while a volume slider is held: the outputs from
// the sliders, each clamped to 0..127.
void opt_PreviewVolumes(int master, int sfx, int music);
// The colour screen's ramp from its twelve sliders (preview).
void opt_PreviewGamma(const int32_t sliders[12]);
// The thumbnail copy the options menu took when it opened.
extern uint16_t opt_MenuThumbnail[160 * 120];

// Peer chat text made safe for the text language: "$", "%" and "{" are
// replaced, except a line's leading "$<n>FF " and its closing "$A".
void main_SanitizeChat(const char* in, char* out, size_t size);
// The console's input room: 96 bytes of command text less "$%iFF " and "$A".
enum { MAIN_CHAT_INPUT = 88, MAIN_QUICKCHAT_TICKS = 570 };
