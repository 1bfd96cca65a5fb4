// The keys of a player's turn and small HUD services: eleven building
// hotkeys with their screen and savegame section, the system keys
// (screenshot, quick save, speed), the location request, the frames-per-
// second counter, the cursor reset and the cursor image offset.
#pragma once
#include <atomic>
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct VfsFile;

constexpr int HUD_HOTKEYS = 11;
constexpr int HUD_HOTKEY_RECORD = 9;

struct HudHotkey {
    uint8_t key;            // scan code
    int32_t building;       // identifier, -1 empty
    int32_t room;           // object identifier, -1 none
};
extern HudHotkey hud_Hotkeys[HUD_HOTKEYS];

// The one location request.
struct HudLocationRequest {
    int32_t pending;
    GebaeudeInst* building;
    ObjektInst* room;
    char name[256];
};
extern HudLocationRequest hud_Location;

// Counted once a frame by the frame step, read and reset on the timer thread.
extern std::atomic<uint32_t> hud_FrameCounter;
extern std::atomic<float> hud_FramesPerSecond;

void hud_InitHotkeys();
void hud_FillNewGameHotkeys();
void hud_SetHotkey(int n, GebaeudeInst* building);
void hud_ClearHotkey(int n);
void hud_ValidateHotkeys();
void hud_AssignHotkey(int n);
void hud_JumpToHotkey(uint32_t key);
void hud_HotkeyScreen();
// The savegame section: 1, 0 when a write or read fails. A stored count
// above 11 or a section cut short is refused (logged) with nothing changed;
// a count below 1 loads nothing and answers 1. The check reads without keeping.
int hud_SaveHotkeys(VfsFile* file);
int hud_LoadHotkeys(VfsFile* file);
int hud_CheckHotkeys(VfsFile* file);
// Registers the section with the savegame.
void hud_InstallHotkeySection();

void hud_Screenshot();
// The graphics folder (GfxPath) whose gamedata\Screenshots the screenshots go to;
// the program entry sets it when it makes that folder.
void hud_SetScreenshotFolder(const char* gfxPath);
// The next screenshot's number (the first whose file does not exist yet).
int32_t hud_NextScreenshotNumber();
void hud_GotoLocation(GebaeudeInst* building, int32_t roomId, const char* name);
// The town view takes the request it carries out (null when none is pending).
HudLocationRequest* hud_TakeLocationRequest();

void hud_StartFpsCounter();
void hud_StopFpsCounter();
void hud_FpsTick();
void hud_CountFrame();

void hud_ResetCursor();
