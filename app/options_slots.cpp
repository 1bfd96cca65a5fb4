/*
 * Lists savegames in slots, lets the player pick one to load or save, and writes saves and their
 * thumbnails. opt_FillSlots reads the headers of a folder into a slot array; the menus map a click
 * to a slot and hand it to the choose functions. Loading only records a path or name for others to
 * act on. A local save is written at once, while a network save goes out as a request and is
 * carried out by ls_PrepareNetworkGame when it comes back. These steps share main_Thumbnail, so
 * the order of reading, clearing and saving matters.
 */
#include "app/options_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "app/options_screens.h"
#include "app/spine.h"
#include "app/spine_pending.h"
#include "app/spine_waits.h"
#include "base/screen.h"
#include "base/error.h"
#include "base/input.h"
#include "base/random.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "hud/hud_box.h"
#include "hud/io_text.h"
#include "hud/lc_hud_hooks.h"
#include "town/sv_frame.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/main_savestate.h"

// An alias, not a copy: a path written here is the one main_SaveGamePath holds.
char (&opt_ChosenSavePath)[260] = main_SaveGamePath;
char opt_ChosenNetworkName[OPT_FILE_NAME];

namespace {

constexpr int kSlotHeight = 130;
constexpr int kTitleFont = 83;
constexpr int kEmptyGraphic = 1275;
constexpr int kKeyEnter = 28;
constexpr int kKeyEscape = 1;
constexpr uint32_t kAskFlags = 257;
constexpr uint32_t kQuickSaveFrame = 0x657c7;
constexpr uint8_t kModeLoad = 0x0a;

const char* const kSaveFolder = "gamedata/saves";
const char* const kNetFolder = "gamedata/network";

int s_questionOpen = 0;

const char* label(const char* name)
{
    const int id = txt_FindLabel(name);
    return id >= 0 ? main_Text(id) : "";
}

void status(const char* text)
{
    sv_SetStatusText(text);
}

int saveGame(const char* path, const char* title, int mode)
{
    return opt_SaveHooks.saveGame ? opt_SaveHooks.saveGame(path, title, mode) : ls_SaveGame(path, title, mode);
}

int ask(const char* text, uint32_t flags)
{
    return opt_SaveHooks.question ? opt_SaveHooks.question(text, flags) : opt_QuestionBox(text, flags);
}

int editName(int32_t x, int32_t y, char* title)
{
    return opt_SaveHooks.editName ? opt_SaveHooks.editName(x, y, title) : opt_EditSlotName(x, y, title);
}

bool network()
{
    return (main_Spine.modeByte & MODE_NETWORK) != 0;
}

bool tutorial()
{
    return (main_Spine.modeByte & MODE_TUTORIAL) != 0;
}

bool host()
{
    return (cm_NetFlags & CM_NET_SENDS_GAME) != 0;
}

bool human(const Spieler& s)
{
    return s.index != GM_NO_SPIELER && (s.art == REMOTE_PLAYER || s.art == RELATIVE_PLAYER) && s.lebt;
}

// A failed save keeps the menus' way out but says so.
void saveFailed(const char* path)
{
    char line[320];
    std::snprintf(line, sizeof line, "opt: the savegame %s could not be written", path);
    err_LogText(line);
    status(label("opt_save_failed"));
}

// Draws one slot as a window of its own inside the list; a null header draws an empty slot. For a
// save, main_Thumbnail must still hold the picture that came with this header, so this has to run
// before the next header is read.
void slotWindow(int32_t window, OptSaveSlot& slot, const SaveHeaderInfo* h)
{
    D2Window* list = d2_Win(window);
    if (!list)
        return;
    const int32_t y = slot.number * kSlotHeight;
    const int32_t w = d2_WinAddWindow(0, y, list->w - 16, h ? kSlotHeight : kSlotHeight - 10, 0, window);
    if (w < 0)
        return;
    slot.window = w;
    slot.titleObject = d2_WinAddText(168, h ? -2 : 0, slot.title, w);
    if (slot.titleObject >= 0)
        d2_SetObjectFont(slot.titleObject, kTitleFont);
    static uint16_t black[MAIN_THUMB_PIXELS];
    if (h && h->version >= 65576) {
        // The black border is drawn into a copy, so the shared thumbnail stays as loaded.
        static uint16_t framed[MAIN_THUMB_PIXELS];
        std::memcpy(framed, main_Thumbnail, sizeof framed);
        for (int x = 0; x < LS_THUMB_W; ++x)
            framed[x] = framed[(LS_THUMB_H - 1) * LS_THUMB_W + x] = 0;
        for (int r = 0; r < LS_THUMB_H; ++r)
            framed[r * LS_THUMB_W] = framed[r * LS_THUMB_W + LS_THUMB_W - 1] = 0;
        d2_WinAddBitmap(0, 0, LS_THUMB_W, LS_THUMB_H, framed, w);
    } else if (!h) {
        d2_WinAddBitmap(0, 0, LS_THUMB_W, LS_THUMB_H, black, w);
        d2_WinAddShape(60, 32, kEmptyGraphic, w);
    }
    const int32_t text = d2_WinAddWindow(164, h ? 18 : 24, list->w - 176, h ? 110 : 96, D2W_TEXT, w);
    if (text < 0)
        return;
    const int32_t keep = d2_CurrentWindow;
    d2_CurrentWindow = text;
    if (!h) {
        io_Text(7367);
    } else {
        const bool female = h->geschlecht != 0;
        // Names from the file are shown as they stand, not read as text codes.
        char stadt[64], vorname[32];
        main_SanitizeChat(h->stadt, stadt, sizeof stadt);
        main_SanitizeChat(h->vorname, vorname, sizeof vorname);
        // zeit.tag is shown with 1400 added, so 25 reads 1425, and the minute is reduced to 0..59.
        io_Text(7365, {stadt, int(h->zeit.tag) + 1400, int(h->zeit.stunde), int(h->zeit.minute) % 60});
        char money[24];
        std::snprintf(money, sizeof money, "%i%c", h->vermoegen, 17);
        // Text numbers are a base for the gender plus the value in the header: a stand of 3 picks
        // 279, or 289 when female. The index into txt_Label is clamped, since the value comes from
        // a file.
        io_Text(7366, {io_Id((female ? 286 : 276) + h->stand), vorname, io_Id((female ? 399 : 304) + h->beruf),
                       io_Id((female ? 635 : 595) + h->amt), money,
                       txt_Label[std::clamp(h->schwierigkeit + 2, 0, TXT_MAX_TEXTS - 1)]});
    }
    d2_CurrentWindow = keep;
}

bool inside(const D2Window* w, int32_t x, int32_t y)
{
    return w && x >= w->x && x < w->x + w->w && y >= w->y && y < w->y + w->h;
}

// The slot whose window (or title) holds the clicked object, or null. Titles
// and slot windows take no press of their own: then the slot window under the
// mouse, inside the visible list.
OptSaveSlot* clickedSlot(OptSaveSlot* slots, int32_t list)
{
    const D2Object* o = d2_ClickedObject;
    if (!o) {
        // Slots scrolled out of view still have windows with coordinates; testing the list first
        // keeps a click above or below it from hitting one of them.
        if (!inside(d2_Win(list), d2_MouseX, d2_MouseY))
            return nullptr;
        for (int i = 0; i < OPT_SLOTS; ++i)
            if (slots[i].window >= 0 && inside(d2_Win(slots[i].window), d2_MouseX, d2_MouseY))
                return &slots[i];
        return nullptr;
    }
    for (int i = 0; i < OPT_SLOTS; ++i) {
        OptSaveSlot& s = slots[i];
        if (s.window < 0)
            continue;
        if (s.titleObject >= 0 && o == d2_Obj(s.titleObject))
            return &s;
        // The clicked object may lie deep inside a slot, so the search climbs from window to
        // parent window through the object that holds each one. The test wo->window != w ends the
        // climb at a window that would be its own parent.
        for (const D2Window* w = o->window; w;) {
            if (w->number == s.window)
                return &s;
            const D2Object* wo = d2_Obj(w->object);
            w = wo && wo->window != w ? wo->window : nullptr;
        }
    }
    return nullptr;
}

// The caller must close the form unless the result is -1. A form without a list window still gets
// its slots filled, only nothing is drawn.
int32_t openSlotForm(int textId, const char* folder, OptSaveSlot* slots)
{
    const int32_t form = d2_LoadForm(0, 0, "menu\\loadgame_new");
    if (form <= 0) {
        err_LogText("opt: no form menu\\loadgame_new");
        return -1;
    }
    d2_SetFormPosition(form, 2);
    const int32_t text = d2_GetFormWindow(form, 2);
    if (text >= 0) {
        const int32_t keep = d2_CurrentWindow;
        d2_CurrentWindow = text;
        io_Text(textId);
        d2_CurrentWindow = keep;
    }
    const int32_t list = d2_GetFormWindow(form, 1);
    if (lc_HudHooks.valueBar && list >= 0)
        lc_HudHooks.valueBar(list, list, 532, 360, kSlotHeight);
    opt_FillSlots(form, list, slots, OPT_LIST_ROOM, folder);
    return form;
}

// The static array keeps the last listing until opt_FillSlots resets it. A refusal in
// opt_ChooseLoadSlot, such as an empty slot or a no to the question, leaves the menu open.
int loadMenu(int network)
{
    static OptSaveSlot slots[OPT_SLOTS];
    const int32_t form = openSlotForm(7255, network ? kNetFolder : kSaveFolder, slots);
    if (form < 0)
        return 0;
    int result = 0;
    while (opt_RunFrame(master_Loop(opt_LoadGameMenu), main_Master.flagWord)) {
        if (in_Mouse.rclick || in_Key == kKeyEscape) {
            main_Master.unwindCount = 1;
        } else if (in_Mouse.lclick || in_Mouse.lpressed) {
            // A title takes the press; a slot window gets the release.
            const OptSaveSlot* s = clickedSlot(slots, d2_GetFormWindow(form, 1));
            if (s && opt_ChooseLoadSlot(s, network)) {
                result = 1;
                main_Master.unwindCount = 1;
            }
        }
    }
    d2_CloseForm(form);
    return result;
}

// The result is 0 in every case, so callers cannot tell from it whether something was saved.
int saveMenu(const uint16_t* thumbnail, int network)
{
    static OptSaveSlot slots[OPT_SLOTS];
    const int32_t form = openSlotForm(7256, network ? kNetFolder : kSaveFolder, slots);
    if (form < 0)
        return 0;
    for (int i = 0; i < (network ? 1 : 2); ++i)
        if (slots[i].titleObject >= 0)
            d2_EnableObject(slots[i].titleObject, 0);
    while (opt_RunFrame(master_Loop(opt_SaveGameMenu), main_Master.flagWord)) {
        if (in_Mouse.rclick || in_Key == kKeyEscape) {
            main_Master.unwindCount = 1;
        } else if ((in_Mouse.lclick && !in_Mouse.lheld) || in_Mouse.lpressed) {
            OptSaveSlot* s = clickedSlot(slots, d2_GetFormWindow(form, 1));
            // Slots 0 and 1 belong to the automatic and the quick save and are turned away here in
            // both modes, whatever the state of their titles.
            if (s && s->number >= 2 && opt_ChooseSaveSlot(s, thumbnail, network))
                main_Master.unwindCount = 1;
        }
    }
    d2_CloseForm(form);
    return 0;
}

// AUTOSAVE gives 0 and QUICKSAVE 1 in any letter case; ZELME_SAVEGAME_7 gives 7. A number below 2
// gives -1, so a numbered name cannot claim a reserved slot.
int slotOfName(const char* name)
{
    if (!strcasecmp(name, "AUTOSAVE"))
        return 0;
    if (!strcasecmp(name, "QUICKSAVE"))
        return 1;
    int n = -1;
    if (std::sscanf(name, "ZELME_SAVEGAME_%d", &n) == 1 && n >= 2 && n < OPT_SLOTS)
        return n;
    return -1;
}

}  // namespace

// For the two named files the name decides and the given number is ignored: AUTOSAVE with number 5
// goes to slot 0. hasSave is set later by the caller; the stored file name alone already marks the
// slot as taken.
int opt_PlaceSlot(int count, OptSaveSlot* slots, int number, const OptFileEntry* file)
{
    if (!slots || !file)
        return -1;
    int n = number;
    if (!strcasecmp(file->name, "AUTOSAVE"))
        n = 0;
    else if (!strcasecmp(file->name, "QUICKSAVE"))
        n = 1;
    else if (n < 2)
        return -1;      // slots 0 and 1 belong to the two named files
    if (n < 0 || n >= count || n >= OPT_SLOTS)
        return -1;
    OptSaveSlot& s = slots[n];
    if (s.hasSave || s.file.name[0])
        return -1;      // the first file in order keeps the slot
    s.number = n;
    s.file = *file;
    return n;
}

// Works in two passes: files with a readable header take their slots first, then each free slot
// from 2 on gets a title and an empty window. Slots 0 and 1 get no window without a file.
void opt_FillSlots(int32_t, int32_t window, OptSaveSlot* slots, int room, const char* folder)
{
    for (int i = 0; i < OPT_SLOTS; ++i) {
        slots[i] = OptSaveSlot{};
        slots[i].number = i;
        slots[i].titleObject = slots[i].window = -1;
    }
    if (room < 1)
        room = 1;
    // One more than the room tells a folder with more files than it holds.
    std::vector<OptFileEntry> files(size_t(room) + 1);
    int n = opt_ListFiles(folder, ".SAV", files.data(), room + 1);
    // Sorting makes the outcome independent of the folder's order. That matters when two files
    // claim one slot, as opt_PlaceSlot keeps the first, and when the list is cut to its room.
    std::sort(files.begin(), files.begin() + n,
              [](const OptFileEntry& a, const OptFileEntry& b) { return strcasecmp(a.name, b.name) < 0; });
    if (n > room) {
        char line[160];
        if (std::snprintf(line, sizeof line, "opt: %s holds more than %i savegames; the ones after %s are not listed",
                          folder, room, files[size_t(room) - 1].name) >= int(sizeof line))
            line[sizeof line - 1] = '\0';  // a long path cuts the log line
        err_LogText(line);
        n = room;
    }
    for (int i = 0; i < n; ++i) {
        const OptFileEntry& f = files[size_t(i)];
        VfsFile* file = vfs_Tfopen(f.path, "rb");
        if (!file)
            continue;
        SaveHeaderInfo h{};
        const int ok = ls_LoadHeader(file, &h);
        vfs_fclose(file);
        char line[400];
        if (!ok) {
            std::snprintf(line, sizeof line, "opt: the savegame %s has no readable header; not listed", f.path);
            err_LogText(line);
            continue;
        }
        // Short saves are passed over without a log line, unlike the failures around them.
        if (h.flags & LS_FLAG_SHORT)
            continue;
        const int used = opt_PlaceSlot(OPT_SLOTS, slots, h.slot, &f);
        if (used < 0) {
            std::snprintf(line, sizeof line, "opt: the savegame %s names slot %i, which is taken or none; not listed",
                          f.path, int(h.slot));
            err_LogText(line);
            continue;
        }
        OptSaveSlot& s = slots[used];
        std::snprintf(s.title, sizeof s.title, "%s", h.saveName);
        s.hasSave = 1;
        if (window >= 0)
            slotWindow(window, s, &h);
    }
    // Reading the headers may have left another save's picture in the shared thumbnail. A caller
    // that wants its own picture in a save must put it back afterwards.
    std::memset(main_Thumbnail, 0, sizeof main_Thumbnail);
    for (int i = 2; i < OPT_SLOTS; ++i) {
        OptSaveSlot& s = slots[i];
        if (s.hasSave)
            continue;
        const int id = txt_FindLabel("opt_empty_slot");
        const char* form = id >= 0 ? main_Text(id) : "";
        // The label is a text of the text language, never a printf format.
        if (!form[0] || io_FormatText(s.title, sizeof s.title, form, {i}) < 0)
            std::snprintf(s.title, sizeof s.title, "%i", i);
        OptFileEntry empty{};
        empty.object = -1;
        s.file = empty;
        s.number = i;
        if (window >= 0)
            slotWindow(window, s, nullptr);
    }
}

// Loads nothing itself: it records the choice, and the menu closes on 1 and stays open on 0. A
// local choice replaces the whole mode byte; a network choice leaves it alone and stores the file
// name without folder or extension.
int opt_ChooseLoadSlot(const OptSaveSlot* slot, int network)
{
    if (!slot || !slot->hasSave)
        return 0;
    if (main_Spine.turnActive && !ask(label("opt_load_in_turn"), kAskFlags))
        return 0;
    if (!network) {
        if (std::snprintf(opt_ChosenSavePath, sizeof opt_ChosenSavePath, "Gamedata\\Saves\\%s.SAV",
                          slot->file.name) >= int(sizeof opt_ChosenSavePath))
            opt_ChosenSavePath[sizeof opt_ChosenSavePath - 1] = '\0';  // cut like the listing's names
        main_Spine.modeByte = kModeLoad;
    } else {
        std::snprintf(opt_ChosenNetworkName, sizeof opt_ChosenNetworkName, "%s", slot->file.name);
    }
    return 1;
}

// A result of 1 means the choice is finished, also when writing failed or a network save was not
// allowed; the status line tells the player. After a 0, as when the player backs out of the name
// or the question, the menu stays open.
int opt_ChooseSaveSlot(OptSaveSlot* slot, const uint16_t* thumbnail, int network)
{
    if (!slot || slot->number < 2 || slot->number >= OPT_SLOTS)
        return 0;
    char path[300];
    std::snprintf(path, sizeof path, network ? "Gamedata\\network\\%s.SAV" : "Gamedata\\Saves\\%s.SAV",
                  slot->file.name);
    // The listing may be out of date, so the file is looked up again, and only one that still
    // exists leads to the overwrite question.
    const bool exists = slot->hasSave && slot->file.name[0] && vfs_Exists(path);
    if (slot->titleObject >= 0)
        d2_ShowObject(slot->titleObject, 0);
    char title[LS_SAVE_NAME];
    std::snprintf(title, sizeof title, "%s", slot->title);
    title[OPT_TITLE_MAX] = 0;
    D2Object* t = d2_Obj(slot->titleObject);
    const int edited = editName(t ? t->x : 0, t ? t->y : 0, title);
    if (slot->titleObject >= 0)
        d2_ShowObject(slot->titleObject, 1);
    if (!edited)
        return 0;
    if (exists && !ask(label("opt_overwrite"), kAskFlags))
        return 0;
    std::snprintf(slot->title, sizeof slot->title, "%s", title);
    if (!network) {
        // The name comes from the slot number and not from the typed title: slot 5 writes
        // ZELME_SAVEGAME_5.SAV, so the title may hold characters that a file name could not.
        std::snprintf(path, sizeof path, "Gamedata/saves/ZELME_SAVEGAME_%i.SAV", slot->number);
        // opt_FillSlots left main_Thumbnail black, so the picture taken before the menu opened has
        // to go back in before the save.
        if (thumbnail)
            std::memcpy(main_Thumbnail, thumbnail, sizeof main_Thumbnail);
        main_SaveSlot = slot->number;
        const int box = hud_WaitBox(label("opt_saving"), 0);
        const int ok = saveGame(path, title, 1);
        if (box > 0)
            d2_CloseForm(box);
        if (!ok)
            saveFailed(path);
    } else if (opt_CanSaveNetworkGame()) {
        // The message carries the slot in bytes 0 to 3 and the title from byte 4 on. The last byte
        // is forced to zero so that the text ends inside the body. Nothing is written to disk
        // here.
        uint8_t body[124] = {};
        const int32_t n = slot->number;
        std::memcpy(body, &n, 4);
        std::memcpy(body + 4, title, std::min(sizeof title, sizeof body - 4));
        body[123] = 0;
        cm_RequestSysMessage(15, body);
    } else {
        status(label("opt_no_net_save"));
    }
    return 1;
}

int opt_LoadGameMenu()
{
    return loadMenu(0);
}

int opt_LoadNetworkGameMenu()
{
    return loadMenu(1);
}

int opt_SaveGameMenu(const uint16_t* thumbnail)
{
    return saveMenu(thumbnail, 0);
}

int opt_SaveNetworkGameMenu(const uint16_t* thumbnail)
{
    return saveMenu(thumbnail, 1);
}

// The title buffer must hold OPT_TITLE_MAX + 1 characters. It changes only when Enter ends the
// editing; Escape, the right button or a lost focus leave it as it was and return 0.
int opt_EditSlotName(int32_t x, int32_t y, char* title)
{
    const int32_t field = d2_OpenInputIconSized(x, y, 128, 272, D2I_TEXT);
    if (field < 0)
        return 0;
    d2_SetObjectFont(field, kTitleFont);
    d2_SetObjectText(field, title);
    d2_SetInputLimit(field, OPT_TITLE_MAX);
    d2_UpdateInputFocus(field);
    int result = 0;
    while (opt_RunFrame(master_Loop(opt_EditSlotName), main_Master.flagWord)) {
        // The field itself takes Enter and gives up the focus on it.
        const bool lost = !d2_IconOf(field) || d2_FocusedInput() != d2_IconOf(field);
        // A field that has already given up the focus on Enter is recognised by the key still
        // being held. Without that second test, Enter could fall into the branch below and cancel.
        if (in_Key == kKeyEnter || (lost && d2_IconOf(field) && in_Keys[kKeyEnter])) {
            const char* typed = d2_GetObjectText(field);
            std::snprintf(title, OPT_TITLE_MAX + 1, "%s", typed ? typed : "");
            result = 1;
            main_Master.unwindCount = 1;
        } else if (in_Mouse.rclick || in_Key == kKeyEscape || lost) {
            main_Master.unwindCount = 1;
        }
    }
    d2_DeleteObject(field);
    return result;
}

int opt_QuestionBox(const char* text, uint32_t flags)
{
    // A second question asked while one is open counts as no at once, without showing a box.
    if (s_questionOpen)
        return 0;
    s_questionOpen = 1;
    // An answer block ("%ia") is yes; a cancel block ("%in"), Escape or the right
    // button no. The box answers a block's number plus one, 0 for no.
    const int answer = hud_MessageBox(text ? text : "", flags);
    s_questionOpen = 0;
    return answer > 0 ? 1 : 0;
}

void ls_CaptureThumbnail()
{
    std::memset(main_Thumbnail, 0, sizeof main_Thumbnail);
    std::vector<uint32_t> frame;
    int32_t sw = 0, sh = 0;
    if (!dd_ReadFrame(frame, &sw, &sh))
        return;
    // The right 160 columns and the top and bottom 64 rows are left out: a 1024 by 768 screen
    // gives columns 0 to 863 and rows 64 to 703. A screen too small for a cut is used whole in
    // that direction.
    const int x0 = 0, y0 = sh > 128 ? 64 : 0;
    const int x1 = sw > 160 ? sw - 160 : sw, y1 = sh > 128 ? sh - 64 : sh;
    if (x1 <= x0 || y1 <= y0)
        return;
    // Each thumbnail pixel averages the screen pixels of its cell.
    for (int ty = 0; ty < LS_THUMB_H; ++ty) {
        const int sy0 = y0 + ty * (y1 - y0) / LS_THUMB_H;
        const int sy1 = std::max(sy0 + 1, y0 + (ty + 1) * (y1 - y0) / LS_THUMB_H);
        for (int tx = 0; tx < LS_THUMB_W; ++tx) {
            const int sx0 = x0 + tx * (x1 - x0) / LS_THUMB_W;
            const int sx1 = std::max(sx0 + 1, x0 + (tx + 1) * (x1 - x0) / LS_THUMB_W);
            uint32_t r = 0, g = 0, b = 0, n = 0;
            for (int y = sy0; y < sy1 && y < sh; ++y)
                for (int x = sx0; x < sx1 && x < sw; ++x) {
                    const uint32_t c = frame[size_t(y) * size_t(sw) + size_t(x)];
                    r += (c >> 16) & 255;
                    g += (c >> 8) & 255;
                    b += c & 255;
                    ++n;
                }
            if (n) {
                r /= n;
                g /= n;
                b /= n;
            }
            // Packs to 5 bits of red, 6 of green and 5 of blue: 255, 128, 0 becomes 31, 32, 0 and
            // so 0xFC00.
            main_Thumbnail[ty * LS_THUMB_W + tx] = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        }
    }
}

// A file that cannot be opened leaves main_Thumbnail unchanged, whereas a short one turns it
// black. The data is plain bytes in the order red, green, blue, packed as in ls_CaptureThumbnail.
void ls_LoadThumbnail(const char* path)
{
    VfsFile* f = path ? vfs_Tfopen(path, "rb") : nullptr;
    if (!f)
        return;
    std::vector<uint8_t> rgb(LS_THUMB_BYTES);
    if (!ls_ReadChecked(rgb.data(), LS_THUMB_BYTES, 1, f)) {
        char line[300];
        std::snprintf(line, sizeof line, "ls_LoadThumbnail(): %s is shorter than a thumbnail; kept black", path);
        err_LogText(line);
        std::memset(main_Thumbnail, 0, sizeof main_Thumbnail);
    } else {
        for (int i = 0; i < MAIN_THUMB_PIXELS; ++i) {
            const uint8_t* p = &rgb[size_t(i) * 3];
            main_Thumbnail[i] = uint16_t(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        }
    }
    vfs_fclose(f);
}

// Saving needs a running turn, and personBuilding must report -1 for each living human player.
// With no hook set, that second test passes.
int opt_CanSaveNetworkGame()
{
    if (!main_Spine.turnActive)
        return 0;
    for (const Spieler& s : SpielerTab) {
        if (!human(s))
            continue;
        const int32_t b = opt_SaveHooks.personBuilding ? opt_SaveHooks.personBuilding(s.index) : -1;
        if (b != -1)
            return 0;
    }
    return 1;
}

void main_QuickSave()
{
    if (!network()) {
        if (tutorial())
            return;
        status("Quicksave");
        // One frame runs before the capture, so the picture comes from a frame drawn with these
        // flags and not from whatever was on screen.
        opt_RunFrame(nullptr, kQuickSaveFrame);
        ls_CaptureThumbnail();
        main_SaveSlot = 1;
        const char* path = "Gamedata\\Saves\\Quicksave.SAV";
        if (!saveGame(path, "Quicksave", 1))
            saveFailed(path);
        else
            status("");
        return;
    }
    if (!host()) {
        status(label("opt_only_host"));
        return;
    }
    if (!opt_CanSaveNetworkGame()) {
        status(label("opt_no_net_save"));
        return;
    }
    uint8_t body[124] = {};
    const int32_t slot = 1;
    std::memcpy(body, &slot, 4);
    std::memcpy(body + 4, "QUICKSAVE", 10);
    const int sent = cm_RequestSysMessage(15, body);
    // The request comes back through the frame step's save request.
    while (sent >= 0 && !main_Spine.sessionStop && !cm_IsConnectionLost()) {
        int32_t s;
        char name[CM_SAVE_NAME];
        main_NetStep();
        if (cm_TakeSaveRequest(&s, name)) {
            char file[32];
            std::snprintf(file, sizeof file, "QUICKSAVE");
            ls_PrepareNetworkGame(file, name);
            break;
        }
    }
}

// The order matters: clear old answers, write a header-only file, send its checksum, wait for the
// machines, then write the two full files. Outside a network game it stops after the clearing.
void ls_PrepareNetworkGame(const char* fileName, const char* title)
{
    main_Master.flagWord |= MF_COMMANDS;
    // Entries left from an earlier save would be counted as answers and end the wait too soon, so
    // they go before the request is sent.
    cm_ClearCheckEntries();
    if (!network())
        return;
    main_SyncWaitFlags(main_Master.flagWord, label("opt_net_wait"));
    int humans = 0;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && (s.art == REMOTE_PLAYER || s.art == RELATIVE_PLAYER))
            ++humans;
    std::snprintf(ls_SaveName, sizeof ls_SaveName, "%s", title ? title : "");
    main_SaveSlot = std::max(0, slotOfName(fileName ? fileName : ""));
    ls_LoadThumbnail("Gamedata/cities/standard.scr");
    char sav[300], srv[300];
    std::snprintf(sav, sizeof sav, "Gamedata\\network\\%s.SAV", fileName ? fileName : "");
    std::snprintf(srv, sizeof srv, "Gamedata\\network\\%s.SRV", fileName ? fileName : "");
    uint32_t crc = 0;
    {
        VfsFile* f = vfs_Tfopen(sav, "wb");
        const int ok = f && ls_SaveHeader(f, 5);
        if (f && !ok)
            vfs_fabandon(f);
        else if (f)
            vfs_fclose(f);
        std::vector<uint8_t> head(120);
        VfsFile* r = ok ? vfs_Tfopen(sav, "rb") : nullptr;
        SaveHeaderInfo info{};
        // The checksum covers the first 120 bytes as read back from the file, and stays 0 if they
        // cannot be read. A file that cannot be written or reopened ends the save.
        if (r && ls_LoadHeader(r, &info)) {
            vfs_fseek(r, 0, SEEK_SET);
            if (ls_ReadChecked(head.data(), 120, 1, r))
                crc = crc32_Compute(head.data(), 120);
        }
        if (r)
            vfs_fclose(r);
        if (!r) {
            saveFailed(sav);
            return;
        }
    }
    uint8_t body[124] = {};
    const Spieler* me = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
    const int32_t person = me ? me->id : -1;
    const int32_t c = int32_t(crc);
    // The executor reads the checksum right after the person.
    std::memcpy(body, &person, 4);
    std::memcpy(body + 4, &c, 4);
    cm_RequestSysMessage(16, body);
    // Every human machine answers; a stopped session or a lost connection ends the wait.
    for (;;) {
        int filled = 0;
        const cm_CheckEntry* e = cm_GetCheckEntries();
        for (int i = 0; i < CM_CHECK_ENTRIES; ++i)
            if (e[i].personId != -1)
                ++filled;
        // With two human players the wait ends at two filled entries. Each round counts the table
        // from zero again, as main_NetStep may have added answers.
        if (filled >= humans)
            break;
        if (main_Spine.sessionStop || cm_IsConnectionLost()) {
            err_LogText("ls_PrepareNetworkGame(): the game ended before every machine answered; not saved");
            status(label("opt_net_save_aborted"));
            return;
        }
        main_NetStep();
    }
    main_SyncWaitFlags(main_Master.flagWord, label("opt_net_wait"));
    char name[LS_SAVE_NAME];
    std::memcpy(name, ls_SaveName, sizeof name);
    if (!saveGame(srv, name, 6)) {
        saveFailed(srv);
        return;
    }
    // This is the path of the header-only file written above, which the full save now replaces.
    if (!saveGame(sav, name, 5)) {
        saveFailed(sav);
        return;
    }
    status("");
}
