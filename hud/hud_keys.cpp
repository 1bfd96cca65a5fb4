// The building hotkeys (table, new-game defaults, jumps, the review screen and
// the savegame section), the system keys and the screenshot, the location
// request with its unwind counts, the frames-per-second counter and the cursor.
#include "hud/hud_keys.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/input.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "hud/kampf_hud_hooks.h"
#include "hud/d2_gui_pending.h"
#include "hud/hud_frame.h"
#include "hud/hud_hooks.h"
#include "hud/hud_ids.h"
#include "hud/io_text.h"
#include "platform/paths.h"
#include "hud/lc_hud_hooks.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "base/display.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_scene.h"
#include "world/save/ls_hooks.h"

// Holds the hotkey table and the one location request, and turns key presses into calls on the
// screen, turn and savegame hooks. hud_HandleHotkeys leads a key to the hotkey screen, a jump or
// an assignment; a jump checks the table first and ends in hud_GotoLocation, which fills
// hud_Location and leaves the running loops until hud_TakeLocationRequest hands the request over.
// While a request is pending, both key handlers and further requests do nothing. The table keeps
// identifiers instead of pointers, so buildings and rooms are looked up again at each use.
// Screenshots, the frame counter and the cursor reset stand beside this and share no state with
// it.
HudHotkey hud_Hotkeys[HUD_HOTKEYS];
HudLocationRequest hud_Location{};
std::atomic<uint32_t> hud_FrameCounter{0};
std::atomic<float> hud_FramesPerSecond{0.0f};

namespace {

enum : uint32_t {
    FLAG_NO_SIDE_EFFECTS = 0x10000, SCREEN_FLAGS = 0x657c7, KIND_LOCAL = 6, RIGHT_HOTKEY = 0x1,
    MODE_NETWORK = 0x04, MODE_HOST = 0x10,
};
// A speed level times SPEED_STEP is the value given to the speed hook, so levels 0 to MAX_LEVEL
// stand for 0, 40, 80, 120 and 160.
enum { FPS_DIVIDER = 71, SPEED_STEP = 40, MAX_LEVEL = 4 };

// The screen's loop identity.
char s_screenLoop;
// Bounds the search for a free screenshot number, so that its loop ends even when all the names
// are taken.
constexpr int32_t kMaxShots = 100000;

// An unset hook reads as 0, so that no flag counts as set; gameMode and depth below follow the
// same rule.
uint32_t flagWord()
{
    return hud_Hooks.flagWord ? hud_Hooks.flagWord() : 0;
}

uint8_t gameMode()
{
    return hud_TurnHooks.gameMode ? hud_TurnHooks.gameMode() : 0;
}

// Null both for an index outside SpielerTab and for a slot that holds no player, so callers have
// one test to make.
Spieler* player()
{
    if (AktSpieler >= GM_MAX_SPIELER)
        return nullptr;
    Spieler* p = &SpielerTab[AktSpieler];
    return p->index == GM_NO_SPIELER ? nullptr : p;
}

void status(const char* text)
{
    if (lc_HudHooks.statusText)
        lc_HudHooks.statusText(text);
}

GebaeudeInst* interior()
{
    return lc_HudHooks.interior ? lc_HudHooks.interior() : nullptr;
}
GebaeudeInst* locationBuilding()
{
    return lc_HudHooks.locationBuilding ? lc_HudHooks.locationBuilding() : nullptr;
}
ObjektInst* currentRoom()
{
    return lc_HudHooks.currentRoom ? lc_HudHooks.currentRoom() : nullptr;
}

int32_t depth()
{
    return hud_TurnHooks.loopDepth ? hud_TurnHooks.loopDepth() : 0;
}

// Zero and negative counts are ignored, so callers may pass a computed difference of depths
// unchecked.
void unwind(int32_t levels)
{
    if (levels > 0 && hud_TurnHooks.unwind)
        hud_TurnHooks.unwind(levels);
}

void toTownView()
{
    if (hud_TurnHooks.toTownView)
        hud_TurnHooks.toTownView();
}

// The object with the identifier below the building, null none.
ObjektInst* objectBelow(GebaeudeInst* building, int32_t id)
{
    if (id == -1 || !building)
        return nullptr;
    ObjektInst* o = gm_GetObjekt(id);
    if (!o)
        return nullptr;
    // The direct owner is compared by identifier first; an object nested deeper still counts when
    // gm_FindOwnerBuilding leads back to this building. An identifier that now belongs to an
    // object elsewhere gives null.
    return o->owner == building->id || gm_FindOwnerBuilding(o) == building ? o : nullptr;
}

GebaeudeInst* firstOfCategory(int category)
{
    return gm_FindGebaeude(1, GM_GFIND_KATEGORIE, category);
}

// Returns the caller's buffer so that the call can stand inside another one. A failed format
// leaves an empty string, never the buffer's old bytes.
const char* text(int32_t id, char* buffer, size_t n)
{
    if (io_FormatText(buffer, n, id) < 0)
        buffer[0] = 0;
    return buffer;
}

void setSpeedLevel(int level)
{
    if (hud_TurnHooks.setSpeed)
        hud_TurnHooks.setSpeed(level * SPEED_STEP);
}

std::string s_shotFolder;

// Falls back to the graphics folder as long as no folder of its own has been set.
std::string shotFolder()
{
    return s_shotFolder.empty() ? std::string(d2_State.folder) : s_shotFolder;
}

// The folder is joined without a separator, so it has to end with one. Number 7 gives
// zelme0007.bmp; numbers above 9999 simply grow longer.
std::string shotPath(int32_t n)
{
    char name[64];
    std::snprintf(name, sizeof name, "gamedata/Screenshots/zelme%04i.bmp", int(n));
    return shotFolder() + name;
}

bool fileExists(const std::string& path)
{
    FILE* f = std::fopen(path_Resolve(path.c_str()).c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// The hotkey screen's window 1, refilled after every change, with its radio
// group of the key pictures (the selected row kept).
int32_t fillScreen(int32_t form, int32_t group)
{
    const int32_t win = d2_GetFormWindow(form, 1);
    // The selection has to be read before the group is cleared, because the key pictures are
    // created anew and get a new group.
    const int32_t selected = group >= 0 ? d2_GetRadioGroupSelection(group) : -1;
    d2_ClearRadioGroup(group);
    d2_ClearWindow(win, 1);
    group = -1;
    for (int k = 0; k < HUD_HOTKEYS; ++k) {
        // Rows stand 56 pixels apart: row 0 at y 9, row 1 at 65, row 10 at 569.
        const int32_t y = 9 + 56 * k;
        const int32_t key = d2_WinAddShape(16, y - 5, HUD_G_HOTKEY_KEY + k, win);
        if (key >= 0) {
            // The first key picture opens the group and the others join it in row order.
            // hud_HotkeyScreen relies on that order, as it uses the group's selection as the index
            // into hud_Hotkeys.
            if (group < 0)
                group = d2_CreateRadioGroup(1, key);
            else
                d2_AddToRadioGroup(group, key);
        }
        GebaeudeInst* b = gm_GetGebaeude(hud_Hotkeys[k].building);
        if (b && hud_Hotkeys[k].building != -1) {
            d2_WinAddShape(96, y - 9, HUD_G_BUILDING_PIC + b->prot, win);
            char line[256];
            if (io_FormatText(line, sizeof line, "%2N8~ %1G", {io_Person(b->besitzer), b}) < 0)
                line[0] = 0;
            d2_WinAddText(156, y, line, win);
        } else {
            char line[256];
            const int32_t t = d2_WinAddText(96, y, text(HUD_T_HOTKEY_EMPTY, line, sizeof line), win);
            d2_SetObjectFont(t, HUD_FONT_83);
        }
        // b may be null here for an empty or vanished building; objectBelow then answers null and
        // the room column stays blank.
        ObjektInst* room = objectBelow(b, hud_Hotkeys[k].room);
        if (room && room->prot != HUD_PROT_NO_ROOM) {
            d2_WinAddShape(296, y - 9, HUD_G_ROOM_PIC + room->prot, win);
            char line[256];
            if (io_FormatText(line, sizeof line, "%1s", {io_Id(HUD_T_OBJECT_NAME + 2 * room->prot)}) < 0)
                line[0] = 0;
            d2_WinAddText(356, y + 9, line, win);
        }
    }
    if (selected >= 0)
        d2_SetRadioGroupSelection(group, selected);
    return group;
}

}  // namespace

// F1 to F10 have consecutive scan codes but F11 does not follow them: entry 9 gets 59 + 9 = 68,
// entry 10 gets 87. A pending location request is dropped as well.
void hud_InitHotkeys()
{
    for (int i = 0; i < HUD_HOTKEYS; ++i)
        hud_Hotkeys[i] = {uint8_t(i < 10 ? HUD_KEY_F1 + i : HUD_KEY_F11), -1, -1};
    hud_Location = HudLocationRequest{};
}

// Takes the building's default room: the one from gm_GetLager, else the one from gm_GetHauptraum,
// else none. hud_AssignHotkey differs in storing the place where the player is now.
void hud_SetHotkey(int n, GebaeudeInst* building)
{
    if (n < 0 || n >= HUD_HOTKEYS || !building)
        return;
    hud_Hotkeys[n].building = building->id;
    hud_Hotkeys[n].room = -1;
    // This prototype keeps room -1, so a jump to it names the building alone.
    if (building->prot == HUD_PROT_NO_HOTKEY_ROOM)
        return;
    ObjektInst* room = gm_GetLager(building);
    if (!room)
        room = gm_GetHauptraum(building);
    if (room)
        hud_Hotkeys[n].room = room->id;
}

// The scan code stays, so the key can be assigned again.
void hud_ClearHotkey(int n)
{
    if (n < 0 || n >= HUD_HOTKEYS)
        return;
    hud_Hotkeys[n].building = -1;
    hud_Hotkeys[n].room = -1;
}

// Empties each entry whose building is gone, whose stored room no longer lies below it, or for
// which the current player lacks the right. Without a current player all filled entries go. Room
// -1 is a valid state and is not held against the entry.
void hud_ValidateHotkeys()
{
    const Spieler* p = player();
    for (int n = 0; n < HUD_HOTKEYS; ++n) {
        HudHotkey& h = hud_Hotkeys[n];
        if (h.building == -1)
            continue;
        GebaeudeInst* b = gm_GetGebaeude(h.building);
        const bool roomGone = h.room != -1 && !objectBelow(b, h.room);
        // The order of the tests matters: b and p are known to be non-null before gm_GetRechte
        // uses them.
        if (!b || roomGone || !p || !(gm_GetRechte(p->index, b, nullptr, nullptr) & RIGHT_HOTKEY))
            hud_ClearHotkey(n);
    }
}

// Fills the table for the first local player found in SpielerTab, which need not be AktSpieler.
// The order is market, town hall, own workplace, then the player's other buildings except homes; a
// missing one leaves no gap, since next moves on only when a key is given.
void hud_FillNewGameHotkeys()
{
    const Spieler* p = nullptr;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == KIND_LOCAL) {
            p = &s;
            break;
        }
    if (!p)
        return;
    int next = 0;
    if (GebaeudeInst* market = firstOfCategory(HUD_CAT_MARKET))
        hud_SetHotkey(next++, market);
    if (GebaeudeInst* hall = firstOfCategory(HUD_CAT_TOWN_HALL))
        hud_SetHotkey(next++, hall);
    GebaeudeInst* business = gm_Arbeitsplatz(p);
    // A workplace that belongs to somebody else gets no key. An own one is remembered so that the
    // loop below does not enter it twice.
    if (business && business->besitzer == p->index)
        hud_SetHotkey(next++, business);
    else
        business = nullptr;
    // gm_FindNextGebaeude takes no arguments and goes on with the search begun here, so no other
    // building search may start inside the loop. With three keys already used, at most eight
    // buildings are added.
    for (GebaeudeInst* b = gm_FindGebaeude(1, GM_GFIND_OWNER, int(p->index)); b && next < HUD_HOTKEYS;
         b = gm_FindNextGebaeude()) {
        if (b == business || gm_GebKategorie(b->prot) == HUD_CAT_HOME)
            continue;
        hud_SetHotkey(next++, b);
    }
}

// Stores the place where the player is: the interior with its current room, else the location
// building, else the building chosen outside or, failing that, the first market without a room. An
// existing entry is overwritten and the result is shown in the status line.
void hud_AssignHotkey(int n)
{
    if (n < 0 || n >= HUD_HOTKEYS)
        return;
    GebaeudeInst* b = interior();
    ObjektInst* room = nullptr;
    if (b) {
        room = currentRoom();
    } else if ((b = locationBuilding())) {
        room = currentRoom();
        // With no room open, the building's HUD_PROT_NO_ROOM object is stored in its place; the
        // status text below leaves that one unnamed.
        if (!room)
            room = gm_FindInBaum(gm_FirstObjekt(b), HUD_PROT_NO_ROOM);
    } else {
        b = lc_HudHooks.chosenBuilding ? lc_HudHooks.chosenBuilding() : nullptr;
        if (!b)
            b = firstOfCategory(HUD_CAT_MARKET);
    }
    if (!b)
        return;
    hud_Hotkeys[n].building = b->id;
    hud_Hotkeys[n].room = room ? room->id : -1;
    char line[512];
    int len;
    if (room && room->prot != HUD_PROT_NO_ROOM)
        len = io_FormatText(line, sizeof line, "%s = %G, %s",
                            {io_Id(HUD_T_HOTKEY_NAME + n), b, io_Id(HUD_T_OBJECT_NAME + 2 * room->prot)});
    else
        len = io_FormatText(line, sizeof line, "%s = %G", {io_Id(HUD_T_HOTKEY_NAME + n), b});
    if (len >= 0)
        status(line);
}

// Looks the key up in the table and asks for the entry's location. With left shift held it does
// nothing, because that combination assigns the key in hud_HandleHotkeys.
void hud_JumpToHotkey(uint32_t key)
{
    if (in_Keys[HUD_KEY_LSHIFT])
        return;
    int n = -1;
    for (int i = 0; i < HUD_HOTKEYS && n < 0; ++i)
        if (hud_Hotkeys[i].key == key)
            n = i;
    // The check may empty the very entry that was found, so it has to run before the building is
    // tested.
    hud_ValidateHotkeys();
    if (n < 0 || hud_Hotkeys[n].building == -1)
        return;
    GebaeudeInst* b = gm_GetGebaeude(hud_Hotkeys[n].building);
    if (!b)
        return;
    hud_GotoLocation(b, objectBelow(b, hud_Hotkeys[n].room) ? hud_Hotkeys[n].room : -1, "");
}

// F12 is taken first and ends the call. For other keys both steps below run, but the state of left
// shift lets just one of them act: the jump without it, the assignment with it.
void hud_HandleHotkeys()
{
    const uint32_t key = in_Key;
    if (!key || hud_Location.pending)
        return;
    if (key == HUD_KEY_F12) {
        hud_HotkeyScreen();
        return;
    }
    hud_JumpToHotkey(key);
    if (in_Keys[HUD_KEY_LSHIFT])
        for (int i = 0; i < HUD_HOTKEYS; ++i)
            if (hud_Hotkeys[i].key == key)
                hud_AssignHotkey(i);
}

// Opens the form, fills its rows and runs frames until the frame hook answers 0. Each change to
// the table refills window 1 and yields a new radio group, so group must be replaced by what
// fillScreen returns.
void hud_HotkeyScreen()
{
    hud_ValidateHotkeys();
    const int32_t form = d2_LoadForm(0, 0, "special\\geb_hotkeys");
    if (form < 1) {
        err_Message("hud_HotkeyScreen(): form special\\geb_hotkeys not loaded");
        return;
    }
    d2_CenterForm(form);
    if (hud_Hooks.widget)
        hud_Hooks.widget(d2_GetFormWindow(form, 0));
    d2_SetCursorAnimation(0, 0);
    {
        char title[256];
        d2_CurrentWindow = d2_GetFormWindow(form, 2);
        io_Text(text(HUD_T_HOTKEY_TITLE, title, sizeof title));
    }
    if (lc_HudHooks.valueBar)
        lc_HudHooks.valueBar(d2_GetFormWindow(form, 0), d2_GetFormWindow(form, 1), 532, 360, 56);
    const int32_t texts[2] = {HUD_T_HOTKEY_ASSIGN, HUD_T_HOTKEY_CLEAR};
    const int32_t first = lc_HudHooks.listWidget ? lc_HudHooks.listWidget(d2_GetFormWindow(form, 3), texts, 2) : -1;
    // The list widget answers with the number of its first object and the second text is taken as
    // the number after it. Without the hook both stay -1.
    const int32_t assign = first, clear = first >= 0 ? first + 1 : -1;
    int32_t group = fillScreen(form, -1);
    if (hud_Hooks.frame) {
        while (hud_Hooks.frame(&s_screenLoop, SCREEN_FLAGS)) {
            const int32_t selected = d2_GetRadioGroupSelection(group);
            const bool filled = selected >= 0 && selected < HUD_HOTKEYS && hud_Hotkeys[selected].building != -1;
            d2_EnableObject(clear, filled ? 1 : 0);
            d2_EnableObject(assign, selected >= 0 ? 1 : 0);
            if (in_Mouse.rclick || in_Key == HUD_KEY_ESCAPE || in_Key == HUD_KEY_F12) {
                // endLoop asks for the end and the next call of the frame hook then decides it,
                // hence continue. Without that hook the loop is left directly.
                if (hud_Hooks.endLoop)
                    hud_Hooks.endLoop();
                else
                    break;
                continue;
            }
            const int32_t clicked = d2_ClickedObject ? d2_ClickedObject->number : -1;
            // The test for clicked >= 0 is needed because clear and assign are -1 without the list
            // widget, which would otherwise match a frame without a click.
            if (clicked >= 0 && clicked == clear && filled) {
                hud_ClearHotkey(selected);
                group = fillScreen(form, group);
            } else if (clicked >= 0 && clicked == assign && selected >= 0) {
                hud_AssignHotkey(selected);
                group = fillScreen(form, group);
            } else if (in_Key) {
                hud_JumpToHotkey(in_Key);
            }
        }
    }
    d2_ClearRadioGroup(group);
    d2_CloseForm(form);
}

// Writes the count and then eleven records of 9 bytes: the key at offset 0, the building at 1, the
// room at 5. That makes 4 + 11 x 9 = 103 bytes. Packing by hand keeps the padding of HudHotkey out
// of the file.
int hud_SaveHotkeys(VfsFile* file)
{
    uint8_t bytes[4 + HUD_HOTKEYS * HUD_HOTKEY_RECORD];
    const int32_t count = HUD_HOTKEYS;
    std::memcpy(bytes, &count, 4);
    for (int n = 0; n < HUD_HOTKEYS; ++n) {
        uint8_t* r = bytes + 4 + HUD_HOTKEY_RECORD * n;
        r[0] = hud_Hotkeys[n].key;
        gm_SetI32(r, 1, hud_Hotkeys[n].building);
        gm_SetI32(r, 5, hud_Hotkeys[n].room);
    }
    // Field by field, as the section is laid out.
    if (vfs_fwrite(bytes, 4, 1, file) != 1)
        return 0;
    for (int n = 0; n < HUD_HOTKEYS; ++n) {
        const uint8_t* r = bytes + 4 + HUD_HOTKEY_RECORD * n;
        if (vfs_fwrite(r, 1, 1, file) != 1 || vfs_fwrite(r + 1, 4, 1, file) != 1 || vfs_fwrite(r + 5, 4, 1, file) != 1)
            return 0;
    }
    return 1;
}

namespace {

// Reads the section into a table of its own; 0 (logged) when it is cut short
// or holds more entries than the table.
int readSection(VfsFile* file, const char* function, HudHotkey* out, int32_t* count)
{
    uint8_t head[4];
    if (vfs_fread(head, 4, 1, file) != 1) {
        char line[128];
        std::snprintf(line, sizeof line, "%s: hotkey section cut short", function);
        err_Message(line);
        return 0;
    }
    *count = gm_GetI32(head, 0);
    // The upper bound is checked before a record is read, since out has room for HUD_HOTKEYS
    // entries.
    if (*count > HUD_HOTKEYS) {
        char line[128];
        std::snprintf(line, sizeof line, "%s: %i hotkeys stored, at most %i, refused", function, int(*count),
                      HUD_HOTKEYS);
        err_Message(line);
        return 0;
    }
    for (int32_t n = 0; n < *count; ++n) {
        uint8_t r[HUD_HOTKEY_RECORD];
        // With an element size of 1 the result counts bytes, so a record that is only partly there
        // is noticed too.
        if (vfs_fread(r, 1, HUD_HOTKEY_RECORD, file) != HUD_HOTKEY_RECORD) {
            char line[128];
            std::snprintf(line, sizeof line, "%s: hotkey section cut short in entry %i", function, int(n));
            err_Message(line);
            return 0;
        }
        out[n] = {r[0], gm_GetI32(r, 1), gm_GetI32(r, 5)};
    }
    return 1;
}

}  // namespace

int hud_LoadHotkeys(VfsFile* file)
{
    HudHotkey read[HUD_HOTKEYS];
    int32_t count = 0;
    if (!readSection(file, "hud_LoadHotkeys()", read, &count))
        return 0;
    // Copied once the whole section has been read, so a failed load leaves the table alone. With a
    // stored count of 3, entries 3 to 10 keep what they held.
    for (int32_t n = 0; n < count; ++n)
        hud_Hotkeys[n] = read[n];
    return 1;
}

// Reads the same bytes as hud_LoadHotkeys, so the file stands behind the section afterwards in the
// same way.
int hud_CheckHotkeys(VfsFile* file)
{
    HudHotkey read[HUD_HOTKEYS];
    int32_t count = 0;
    return readSection(file, "hud_CheckHotkeys()", read, &count);
}

void hud_InstallHotkeySection()
{
    // The order is save, load, check. All three have the same signature, so the compiler would not
    // notice an exchange.
    ls_Hooks.section[LS_SEC_HOTKEYS] = LsSection{hud_SaveHotkeys, hud_LoadHotkeys, hud_CheckHotkeys};
}

void hud_HandleSystemKeys()
{
    const uint32_t key = in_Key;
    if (!key || hud_Location.pending)
        return;
    const uint32_t flags = flagWord();
    const uint8_t mode = gameMode();
    // The setting is cut down to a whole level and then clamped: 100 / 40 gives level 2, and 200 /
    // 40 = 5 becomes 4.
    int level = (hud_TurnHooks.setting ? hud_TurnHooks.setting(HUD_SET_SPEED) : 0) / SPEED_STEP;
    level = level < 0 ? 0 : level > MAX_LEVEL ? MAX_LEVEL : level;
    switch (key) {
    case HUD_KEY_S:
        hud_Screenshot();
        break;
    case HUD_KEY_Q:
        // Held back while an input field has the focus, so that typing the letter does not save
        // the game.
        if (!d2_Gui.inputFocus && !(flags & FLAG_NO_SIDE_EFFECTS) && hud_TurnHooks.quickSave)
            hud_TurnHooks.quickSave();
        break;
    case HUD_KEY_NUM_PLUS:
    case HUD_KEY_NUM_MINUS: {
        const bool up = key == HUD_KEY_NUM_PLUS;
        // In a network game the speed belongs to the host; other players just get a message.
        if ((mode & MODE_NETWORK) && !(mode & MODE_HOST)) {
            char line[256];
            status(text(HUD_T_NOT_HOST, line, sizeof line));
            break;
        }
        if (up)
            cm_RequestSpeedUp();
        else
            cm_RequestSpeedDown();
        // Outside a network game the new level is also set here at once. In a network game the
        // request above is all that this function does.
        if (!(mode & MODE_NETWORK)) {
            if (up && level < MAX_LEVEL)
                setSpeedLevel(level + 1);
            else if (!up && level > 0)
                setSpeedLevel(level - 1);
        }
        break;
    }
    default:
        break;
    }
}

// Answers the first gap, not the highest number plus one: with 0, 1 and 3 on disk the result is 2.
// When all are taken it answers kMaxShots.
int32_t hud_NextScreenshotNumber()
{
    int32_t n = 0;
    while (n < kMaxShots && fileExists(shotPath(n)))
        ++n;
    return n;
}

void hud_SetScreenshotFolder(const char* gfxPath)
{
    s_shotFolder = gfxPath ? gfxPath : "";
}

// Empties the status line and runs one more frame before saving, so that the frame is drawn after
// the old message has been withdrawn. The success message follows the save for the same reason.
void hud_Screenshot()
{
    status("");
    if (hud_Hooks.frame)
        hud_Hooks.frame(nullptr, flagWord());
    if (!d3d_Device)
        return;
    const int32_t n = hud_NextScreenshotNumber();
    const std::string path = shotPath(n);
    // The parent comes first, because the inner folder can only be made inside an existing one.
    for (const char* sub : {"gamedata", "gamedata/Screenshots"})
        path_MakeDir(path_Resolve((shotFolder() + sub).c_str()).c_str());
    const int32_t r = dd_SaveFrame(path_Resolve(path.c_str()).c_str());
    if (r == DD_FRAME_NONE) {
        err_Message("hud_Screenshot(): no back buffer");
        return;
    }
    if (r != DD_FRAME_SAVED) {
        char line[600];
        std::snprintf(line, sizeof line, "hud_Screenshot(): %s not written", path.c_str());
        err_Message(line);
        return;
    }
    status("Screenshot gespeichert...");
}

// Records the target and then leaves as many loops as needed for the request to be picked up.
// Nothing is carried out here. In two cases the player is already there, and the request is
// withdrawn.
void hud_GotoLocation(GebaeudeInst* building, int32_t roomId, const char* name)
{
    if (hud_Location.pending || !building)
        return;
    HudLocationRequest& r = hud_Location;
    r.pending = 1;
    r.building = building;
    // For this prototype roomId is ignored and the building's HUD_PROT_NO_ROOM object is the
    // target. For others a room that is not below the building becomes null, which means the
    // building as a whole.
    r.room = building->prot == HUD_PROT_SECOND_LOCATION ? gm_FindInBaum(gm_FirstObjekt(building), HUD_PROT_NO_ROOM)
                                                        : objectBelow(building, roomId);
    std::snprintf(r.name, sizeof r.name, "%s", name ? name : "");

    GebaeudeInst* in = interior();
    ObjektInst* current = currentRoom();
    const int32_t locDepth = lc_HudHooks.locationLoopDepth ? lc_HudHooks.locationLoopDepth() : -1;
    // The number of loops running on top of the location's loop: depth 5 with the location at 3
    // gives 2. Without a location loop it is 0.
    const int32_t above = locDepth >= 0 ? depth() - locDepth : 0;
    if (!r.room) {
        if (building == in && !locationBuilding())
            r.pending = 0;
        else
            toTownView();
        return;
    }
    if (r.room == current) {
        // The target is already open, so just the loops above it have to end. With none above
        // there is nothing left to do.
        if (above > 0)
            unwind(above);
        else
            r.pending = 0;
        return;
    }
    if (building == in && gm_IsAmtsgebaeude(building)) {
        // Inside the same office building one more level is left when a room is open, so that its
        // own loop ends too and the new room can follow.
        unwind(above + (current ? 1 : 0));
        return;
    }
    if (!gm_IsAmtsgebaeude(building) && !gm_IsMarktplatz(building)) {
        // The request is lowered while the scene is prepared, so that code running in the meantime
        // does not take it, and raised again before the town view is called.
        r.pending = 0;
        init_EnsureObjectScene(r.room);
        r.pending = 1;
    }
    toTownView();
}

// Lowers pending but leaves the contents in place. The pointer names the shared hud_Location, so
// its fields hold until the next hud_GotoLocation or hud_InitHotkeys.
HudLocationRequest* hud_TakeLocationRequest()
{
    if (!hud_Location.pending)
        return nullptr;
    hud_Location.pending = 0;
    return &hud_Location;
}

void hud_StartFpsCounter()
{
    tb_OpenFunction(hud_FpsTick, FPS_DIVIDER);
    if (lc_HudHooks.clearMouseState)
        lc_HudHooks.clearMouseState();
    if (kampf_HudHooks.clearBombTable)
        kampf_HudHooks.clearBombTable();
}

void hud_StopFpsCounter()
{
    tb_CloseFunction(hud_FpsTick);
}

void hud_FpsTick()
{
    // The exchange reads and resets in one step, so a frame counted by another thread at that
    // moment is not lost.
    hud_FramesPerSecond.store(float(hud_FrameCounter.exchange(0)));
}

void hud_CountFrame()
{
    hud_FrameCounter.fetch_add(1);
}

void hud_ResetCursor()
{
    d2_SetCursorAnimation(0, 0);
    d2_ClearCursorSymbols();
    in_ResetMouse();
    status("");
    d2_SetHintText("");
    d2_CursorFollow = 1;
    // The right limit is 8 pixels short of the screen: 1024 x 768 gives 0, 0, 1016, 768.
    in_MouseLimits = {0, 0, d2_State.screenWidth - 8, d2_State.screenHeight};
}

// Moves the cursor image for certain frames: 1 and 7 up by 48, 3 and 6 left by 40, 8 both ways.
// The other frames get 0, 0, which also undoes an earlier offset.
void hud_SetCursorOffset()
{
    int32_t x = 0, y = 0;
    switch (d2_Cursor.frame) {
    case 1: case 7: y = -48; break;
    case 3: case 6: x = -40; break;
    case 8: x = -40; y = -48; break;
    default: break;
    }
    d2_CursorOffsetX = x;
    d2_CursorOffsetY = y;
}
