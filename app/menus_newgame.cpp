// The new-game chain after the main menu's new-game entry: the town choice in
// the 3D town scene (markers at the towns' dummies, a pennant on the chosen
// one), the opponents' sliders, the difficulty lines and the history screen,
// which runs the mission menu and the player screens. Every step back is a
// state of the screen's own loop.
#include "app/menus_newgame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/menus_player.h"
#include "app/new_player.h"
#include "app/opt_files.h"
#include "app/options.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "base/error.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "cutscenes/cut_frame.h"
#include "cutscenes/cut_services.h"
#include "hud/d2_gui_pending.h"
#include "hud/hud_box.h"
#include "hud/io_language.h"
#include "hud/io_text.h"
#include "politics/mis_history_menus.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_widgets_menus.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_lightphase.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_types.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_anim.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/gm_looks.h"
#include "world/save/ls_file.h"

// Leads through a new game as nested frame loops: the town scene opens the opponents, difficulty
// and history screens, and the history screen runs the mission menu and the player screens. The
// town, difficulty and history screens return 0 on a step back, and the caller then shows its
// hidden forms again. Choices go into main_Start, opt_Settings and main_NewPlayer as they are
// made. The markers and the pennant are shared statics that exist while menu_ChooseCity() runs.
// For a single game the history screen settles the mode byte at the end.
uint32_t dialogFlagWord = 0x24087;
// Taken off the dynasties of a start file to get the seats left for opponents, so it must be set
// before menu_ChooseCity() reads the files.
uint8_t menu_HumanPlayers = 1;
// Empty by default; professionTalents is tested for null before it is called.
MenuNewGameHooks menu_NewGameHooks = {};

namespace {

enum : uint32_t { KEY_ESCAPE = 1, KEY_ENTER = 28 };
enum : int32_t { CLICK_CANCEL = 1, CLICK_CONFIRM = 2 };
constexpr int32_t kBackdrop = 1943;
constexpr uint32_t kPickMask = 96, kPickFlag = 1;
constexpr int32_t kPennantSteps = 40, kPennantMode = 32;
constexpr int32_t kSliderX = 128, kSliderWidth = 200, kSliderGraphic = 123, kSliderFlags = 0x802;
constexpr int32_t kStrengths = 5;
constexpr int kDifficultyLines = 6;
const char kCityFolder[] = "gamedata/cities";
// menu_ChooseCity() compares and skips exactly six characters, so a prefix of another length needs
// changes there too.
const char kMarkerPrefix[] = "stadt_";
const char kScriptTowns[] = "Startmenu/A_Stadtwahl.esc";
const char kScriptPerson[] = "Startmenu/B_Persoenliches.esc";
const char kHeadModel[] = "patrizier_MANN2";
constexpr int32_t kHeadIconBase = 1593;

enum : int {
    TXT_CITY_HEADER = 6843, TXT_DIFFICULTY = 6847, TXT_HISTORY = 6848, TXT_HISTORY_1 = 6850,
    TXT_HISTORY_2 = 6851, TXT_HISTORY_0 = 6852, TXT_OPPONENTS = 17094, TXT_CONFIRM = 125,
};

MenuStartFile s_files[MENU_START_FILES];
int s_fileCount = 0;
D3SceneObject* s_pennant = nullptr;

// Unwinds one loop level. Callers set their ending flag as well, so that a further pass does
// nothing.
void endLoop()
{
    main_Master.unwindCount = 1;
}

// The format always gets both strings; one with a single %s leaves b unused.
void log(const char* format, const char* a, const char* b = "")
{
    char line[512];
    std::snprintf(line, sizeof line, format, a, b);
    err_LogText(line);
    // The log channels are off in the clients: the line goes to stderr too.
    std::fprintf(stderr, "Ostrand: %s\n", line);
}

bool pressed()
{
    return in_Mouse.lpressed != 0;
}

bool cancelled()
{
    return in_Mouse.rclick || in_Key == KEY_ESCAPE;
}

// A label's text identifier; a name ending in "+n" is the n-th text after the label. -1 when missing.
int labelId(const char* label)
{
    // Works on a copy because the name is cut at its last plus sign. "_GEGNER_STAERKE+3" looks up
    // "_GEGNER_STAERKE" and adds 3 to the number found.
    char name[128];
    std::snprintf(name, sizeof name, "%s", label);
    int offset = 0;
    if (char* plus = std::strrchr(name, '+')) {
        offset = std::atoi(plus + 1);
        *plus = 0;
    }
    const int id = txt_FindLabel(name);
    // The missing case is decided before the offset is added, otherwise -1 + 3 would pass for text
    // 2.
    return id < 0 ? -1 : id + offset;
}

// A label's text, null when missing.
const char* labelText(const char* label)
{
    const int id = labelId(label);
    return id < 0 ? nullptr : main_Text(id);
}

// An empty text counts as missing too, so a button or tooltip does not end up blank when a
// fallback is given.
const char* textOr(const char* label, const char* fallback)
{
    const char* t = labelText(label);
    return t && *t ? t : fallback;
}

void upper(char* s)
{
    for (; *s; ++s)
        *s = char(std::toupper(static_cast<unsigned char>(*s)));
}

// Puts the whole result into capitals, the fixed part of the format included, not just the town.
void townLabel(char* out, size_t size, const char* format, const char* town)
{
    std::snprintf(out, size, format, town);
    upper(out);
}

// Any failure comes back as 0, which showForm(), closeForm() and writeText() accept, so a screen
// can carry on without an optional form.
int32_t loadForm(const char* name, const char* function)
{
    const int32_t form = d2_LoadForm(0, 0, name);
    if (form < 1) {
        log("%s: form %s not loaded", function, name);
        return 0;
    }
    return form;
}

void showForm(int32_t form, int show)
{
    if (form > 0)
        d2_ShowForm(form, show);
}

void closeForm(int32_t form)
{
    if (form > 0)
        d2_CloseForm(form);
}

// Writes into window n of the form: the number of objects it held before, -1 when none.
int writeText(int32_t form, int n, IoTextRef text, std::initializer_list<IoArg> args = {})
{
    if (form < 1 || !d2_SetForm(form, n))
        return -1;
    return io_Text(text, args);
}

// The objects of window n of the form from index first on, at most count.
int collectLines(int32_t form, int n, int first, int count, int32_t* out)
{
    int got = 0;
    // writeText() gives -1 when the window is missing, and its result is passed in here directly.
    if (first < 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const int32_t o = d2_GetWinObject(form, n, first + i);
        // Stops at the first missing object, so out is filled without gaps; it needs room for
        // count numbers.
        if (o < 0)
            break;
        out[got++] = o;
    }
    return got;
}

// Objects join in array order, so a position in the group equals the index in the array. The
// callers set their selection by that index.
int32_t radioOf(const int32_t* objects, int count)
{
    if (count < 1)
        return -1;
    const int32_t g = d2_CreateRadioGroup(1, objects[0]);
    for (int i = 1; i < count; ++i)
        d2_AddToRadioGroup(g, objects[i]);
    return g;
}

int indexOf(const int32_t* objects, int count, int32_t object)
{
    // The array may hold -1 in unused places, and the pointer may be over nothing. The second test
    // keeps those two from matching each other.
    for (int i = 0; i < count; ++i)
        if (objects[i] == object && object >= 0)
            return i;
    return -1;
}

void waitScript(const char* file)
{
    dialogFlagWord = MENU_SCENE_DIALOG_FLAGS;
    cut_WaitScript(cut_RunScript(file));
}

D3Vector worldPosition(const D3SceneObject* o)
{
    // An object's position is relative to its parent, so it is converted before another object is
    // placed at the same spot.
    D3Vector out = {0, 0, 0};
    d3_ParentToWorld(o, &o->position, &out);
    return out;
}

// Puts the active camera back to the position and rotation kept in the universe, so the town scene
// starts from the same view whatever screen ran before.
void resetCamera()
{
    if (d3_ActiveCamera && d3_Universe) {
        d3_SetPosition(d3_ActiveCamera, &d3_Universe->camPosition);
        d3_SetRotation(d3_ActiveCamera, &d3_Universe->camRotation);
    }
}

void removeTownObjects()
{
    // Pointers are cleared after removal, so calling this again does nothing to objects already
    // gone. s_fileCount must still be valid here.
    if (s_pennant) {
        d3_RemoveObject(s_pennant);
        s_pennant = nullptr;
    }
    for (int i = 0; i < s_fileCount; ++i)
        if (s_files[i].marker) {
            d3_RemoveObject(s_files[i].marker);
            s_files[i].marker = nullptr;
        }
    // The contact table held the markers.
    sv_ClearObjectLabels();
}

D3SceneObject* createPennant(const D3SceneObject* at)
{
    const D3Vector pos = worldPosition(at), zero = {0, 0, 0};
    D3SceneObject* p = d3_CreateObject(nullptr, &pos, &zero, "sp_STADTTURM");
    if (!p)
        return nullptr;
    p->ownerState &= ~int32_t(kPickFlag);
    d3_ShowObject(p, 1);
    d3t_AttachObjectAnim(p, "sonstiges\\wimpel_STADTTURM.baf", 1);
    return p;
}

// Reads the start files into s_files: false (logged) when one cannot be read.
bool readStartFiles(int network)
{
    static OptFileEntry entries[MENU_START_FILES];
    // The network flag picks the kind of start file; the checks and the markers are the same for
    // both.
    const int n = opt_ListFiles(kCityFolder, network ? ".NET" : ".CTY", entries, MENU_START_FILES);
    s_fileCount = 0;
    for (int i = 0; i < n; ++i) {
        VfsFile* f = vfs_Tfopen(entries[i].path, "rb");
        if (!f) {
            log("menu_ChooseCity(): start file %s cannot be opened; no town can be chosen", entries[i].path);
            return false;
        }
        SaveHeaderInfo h{};
        h.menschen = 1;
        const int ok = ls_LoadHeader(f, &h);
        vfs_fclose(f);
        if (!ok) {
            log("menu_ChooseCity(): the header of start file %s cannot be read; no town can be chosen",
                entries[i].path);
            return false;
        }
        // At most 31 characters are taken from the header field, so the copy ends in a zero.
        char town[32];
        std::snprintf(town, sizeof town, "%.*s", int(sizeof town - 1), h.stadt);
        // The session loads the town's start file by the town's name.
        if (strcasecmp(town, entries[i].name) != 0) {
            log("menu_ChooseCity(): start file %s names the town \"%s\"; not listed", entries[i].path, town);
            continue;
        }
        MenuStartFile& s = s_files[s_fileCount++];
        s = MenuStartFile{};
        std::snprintf(s.path, sizeof s.path, "%s", entries[i].path);
        std::snprintf(s.town, sizeof s.town, "%s", town);
        // A file for six dynasties with one human player leaves five seats. A negative result is
        // raised to 0 before the cast, since -1 would become 255 as a byte.
        const int seats = int(h.maxPlayer) - int(menu_HumanPlayers);
        if (seats < 0)
            log("menu_ChooseCity(): start file %s has fewer dynasties than human players; no opponents", s.path);
        s.freeSeats = uint8_t(seats < 0 ? 0 : seats);
        // Null when the scene has no dummy for the town. The entry stays in the list without a
        // marker, so it cannot be clicked.
        s.marker = menu_PlaceTownMarker(town);
        if (!s.marker)
            continue;
        char label[96];
        townLabel(label, sizeof label, "_STADTAUSWAHL_%s_INFO+0", town);
        const char* info = labelText(label);
        // The marker's name carries the town: menu_ChooseCity() recognises it by the prefix and
        // reads the town from the rest.
        std::snprintf(s.marker->name, sizeof s.marker->name, "%s%s", kMarkerPrefix, town);
        RegisterStatusText(s.marker->name, info ? info : town, 0);
    }
    return true;
}

}  // namespace

const MenuStartFile* menu_StartFiles(int* count)
{
    // The array belongs to this module and is refilled by the next town choice; the markers in it
    // are null once the screen has closed. count may be null.
    if (count)
        *count = s_fileCount;
    return s_files;
}

D3SceneObject* menu_Pennant()
{
    return s_pennant;
}

int menu_NewSingleGame()
{
    // Cleared at the start; menu_ChooseHistory() adds 0x08 once the whole chain is completed.
    main_Spine.modeByte = 0;
    d2_SetCursorAnimation(0, 0);
    menu_HumanPlayers = 1;
    const int r = menu_ChooseCity(1, 0);
    // The backdrop is restored just on a step back, because then the menu before the 3D scene is
    // seen again.
    if (!r) {
        d2_ClearScreen();
        d2_SetBackdropShape(kBackdrop);
    }
    return r;
}

D3SceneObject* menu_PlaceTownMarker(const char* town)
{
    if (!town || !*town)
        return nullptr;
    char name[96];
    townLabel(name, sizeof name, "dummy_%s", town);
    // townLabel() has put the prefix into capitals as well, so it is written back: "Berlin" gives
    // "DUMMY_BERLIN" and then "dummy_BERLIN".
    std::memcpy(name, "dummy_", 6);
    D3SceneObject* dummy = d3_FindObjectRef(nullptr, 320, nullptr, name);
    if (!dummy)
        return nullptr;
    const D3Vector pos = worldPosition(dummy), zero = {0, 0, 0};
    D3SceneObject* marker = d3_CreateObject(nullptr, &pos, &zero, "sp_STADTPUNKT_K");
    if (!marker)
        return nullptr;
    marker->ownerState &= ~int32_t(kPickFlag);
    d3_ShowObject(marker, 1);
    d3t_AttachObjectAnim(marker, "sonstiges\\STADTPUNKT_ANM_K.baf", 1);
    return marker;
}

int menu_ChooseCity(int, int network)
{
    sv_ClearObjectLabels();
    sv_ClearStatusObjects();
    d3_SelectUniverse(0, 1);
    resetCamera();
    d3_BlendLightPreset(0, 0.0f, 1.0f, 1);
    s_pennant = nullptr;
    if (!readStartFiles(network)) {
        // The removal runs over s_fileCount, so it comes before the count is zeroed: if the third
        // file fails, the markers of the first two already stand.
        removeTownObjects();
        s_fileCount = 0;
        return 0;
    }
    D3SceneObject* current = nullptr;
    // The fifth start file is the preselected town, if there are that many and it has a marker.
    // Otherwise nothing is chosen until a click.
    if (s_fileCount >= 5 && s_files[4].marker) {
        current = s_files[4].marker;
        s_pennant = createPennant(current);
        d3_ShowObject(current, 0);
    }
    // The wait flags are global, so they are kept here and put back after the loop. The early
    // return above comes before they are changed.
    const uint32_t waitFlags = cut_WaitFlags;
    cut_WaitFlags = MENU_SCENE_DIALOG_FLAGS;
    waitScript(kScriptTowns);

    const int32_t header = loadForm("Menu\\CHOOSECITY_HEADER", "menu_ChooseCity()");
    if (header > 0) {
        d2_SetFormPosition(header, 3);
        d2_SetWindowPos(header, 1);
        writeText(header, 0, TXT_CITY_HEADER);
    }
    if (d3_View.screenWidth > 0.0f)
        d3_SetView(d3_View.screenWidth, d3_View.screenHeight, 0.0f, 0.0f, d3_View.nearZ, d3_View.farZ,
                   d3_View.distance, d3_View.screenWidth, d3_View.screenHeight);
    const int32_t form = loadForm("Menu\\CHOOSECITY", "menu_ChooseCity()");
    int32_t buttons[2] = {-1, -1};
    if (form > 0) {
        d2_SetFormPosition(form, 3);
        d2_SetWindowPos(form, 1);
        // Without the form both numbers stay -1 and no click can match them; Enter still confirms.
        sv_AddButtonRow(d2_GetFormWindow(form, 2), 0, buttons, 2, textOr("_STADTAUSWAHL_OK", "OK"),
                        textOr("_STADTAUSWAHL_GEGNER", "Gegner"));
    }

    D3SceneObject* last = nullptr;
    uint8_t seats = 0;
    int result = 0;
    bool ending = false;
    while (MASTER(menu_ChooseCity, MENU_CITY_FLAGS)) {
        if (ending)
            continue;
        D3SceneObject* hover = d3_PickObject(in_Mouse.x, in_Mouse.y, kPickMask, kPickFlag);
        sv_HoveredObject = hover;
        // The hovered object counts as clicked just in a pass with a press, and is reset to null
        // in the others.
        sv_ClickedObject = pressed() ? hover : nullptr;
        if (cancelled()) {
            ending = true;
            endLoop();
            continue;
        }
        // Other objects of the scene can be picked as well. The prefix test lets a town marker
        // alone change the choice.
        if (sv_ClickedObject && std::strncmp(sv_ClickedObject->name, kMarkerPrefix, 6) == 0)
            current = sv_ClickedObject;
        // last starts as null, so a preselected town is handled in the first pass like a click.
        // Without a choice both are null and the block is skipped, so current is not null inside
        // it.
        if (current != last) {
            last = current;
            const int32_t info = form > 0 ? d2_GetFormWindow(form, 1) : -1;
            if (info >= 0)
                d2_ClearWindow(info, 0);
            if (!s_pennant)
                s_pennant = createPennant(current);
            else {
                // An existing pennant travels to the new town in kPennantSteps steps instead of
                // being made anew.
                const D3Vector pos = worldPosition(current), zero = {0, 0, 0};
                d3t_MoveObject(s_pennant, &pos, &zero, kPennantSteps, kPennantMode);
            }
            for (int i = 0; i < s_fileCount; ++i) {
                MenuStartFile& s = s_files[i];
                if (!s.marker)
                    continue;
                // The markers that are not chosen are shown again, which also brings back the one
                // the pennant has just left.
                if (s.marker != current) {
                    d3_ShowObject(s.marker, 1);
                    continue;
                }
                // Skips the six characters of the marker prefix. The rest is the town that hosting
                // a network game reads after this screen.
                std::snprintf(main_Start.town, sizeof main_Start.town, "%s", s.marker->name + 6);
                char label[96];
                townLabel(label, sizeof label, "_STADTAUSWAHL_%s_BESCHR+0", main_Start.town);
                // The description is two neighbouring texts, so the one at id + 1 has to stay
                // directly behind the labelled one.
                const int id = labelId(label);
                if (id >= 0 && form > 0) {
                    writeText(form, 1, main_Text(id));
                    writeText(form, 1, "$A");
                    writeText(form, 1, main_Text(id + 1));
                }
                d3_ShowObject(s.marker, 0);
                seats = s.freeSeats;
            }
        }
        const bool enter = in_Key == KEY_ENTER;
        // Both buttons are told apart by the object under the pointer, as the click code is the
        // same for them.
        const bool code2 = pressed() && d2_ClickedGraphic == CLICK_CONFIRM;
        if (code2 && buttons[1] >= 0 && d2_HoveredObject == buttons[1]) {
            showForm(header, 0);
            showForm(form, 0);
            menu_ChooseOpponents(seats);
            showForm(header, 1);
            showForm(form, 1);
        } else if ((code2 && buttons[0] >= 0 && d2_HoveredObject == buttons[0]) || enter) {
            showForm(header, 0);
            showForm(form, 0);
            // A network game needs the town alone. Otherwise difficulty and then history must both
            // succeed; a 0 from either brings the town forms back.
            if (network || (menu_ChooseDifficulty() && menu_ChooseHistory())) {
                result = 1;
                ending = true;
                endLoop();
                continue;
            }
            showForm(header, 1);
            showForm(form, 1);
        }
    }
    closeForm(header);
    closeForm(form);
    removeTownObjects();
    cut_WaitFlags = waitFlags;
    return result;
}

void menu_ChooseOpponents(int n)
{
    // Keeps n within the slider array and the opponent settings, both indexed by it below.
    n = std::clamp(n, 0, int(MENU_OPPONENTS));
    const int32_t form = loadForm("menu\\choose_opponents", "menu_ChooseOpponents()");
    if (form < 1)
        return;
    d2_CenterForm(form);
    sv_UpdateWidget(d2_GetFormWindow(form, 0));
    writeText(form, 1, TXT_OPPONENTS);
    int32_t sliders[MENU_OPPONENTS];
    const int32_t w3 = d2_GetFormWindow(form, 3);
    const D2Window* win = d2_Win(w3);
    if (n > 0 && win) {
        // The sliders share a height of 240, centred and moved down by 14. Three opponents in a
        // window 300 high get a step of 80 and start at (300 - 240) / 2 + 14 = 44. The test for n
        // > 0 also guards this division.
        const int32_t step = 240 / n;
        const int32_t top = (win->h - n * step) / 2 + 14;
        const char* strength[kStrengths];
        for (int k = 0; k < kStrengths; ++k) {
            char label[48];
            std::snprintf(label, sizeof label, "_GEGNER_STAERKE+%d", k);
            strength[k] = textOr(label, "");
        }
        for (int i = 0; i < n; ++i) {
            // The stored strength is limited to 0 to 4 first, so a settings value out of range
            // still gives a valid slider position.
            const int32_t s = d2_WinAddSlider(kSliderX, top + i * step, kSliderWidth,
                                              std::clamp(opt_Settings.opponent[i], 0, kStrengths - 1),
                                              kStrengths - 1, kSliderGraphic, kSliderFlags, w3);
            sliders[i] = s;
            if (s < 0)
                continue;
            char tip[64];
            std::snprintf(tip, sizeof tip, "%s %c", textOr("_GEGNER", "Gegner"), 'A' + i);
            d2_SetTooltip(s, tip);
            d2_SetObjectLines(s, kStrengths, strength[0], strength[1], strength[2], strength[3], strength[4]);
        }
    }
    int32_t ok = -1;
    sv_AddButtonRow(d2_GetFormWindow(form, 2), 0, &ok, 1, main_Text(TXT_CONFIRM));
    bool ending = false;
    while (MASTER(menu_ChooseOpponents, MENU_DIALOG_FLAGS)) {
        if (ending)
            continue;
        // Cancelling and confirming end the dialog alike, and the slider values are taken over in
        // both cases.
        if (cancelled() || (pressed() && d2_ClickedGraphic == CLICK_CONFIRM && ok >= 0 && d2_HoveredObject == ok)) {
            ending = true;
            endLoop();
        }
    }
    for (int i = 0; i < n; ++i)
        if (sliders[i] >= 0)
            opt_Settings.opponent[i] = std::clamp(d2_GetObjectValue(sliders[i]), 0, kStrengths - 1);
    d2_CloseForm(form);
}

int menu_ChooseDifficulty()
{
    const int32_t form = loadForm("menu\\choosecharacter_intro", "menu_ChooseDifficulty()");
    if (form < 1)
        return 0;
    d2_CenterForm(form);
    // A working copy of the stored level; the setting is written after the loop, and only on a
    // confirmation.
    int work = std::clamp(int(opt_Settings.difficulty), 0, 4);
    int32_t lines[kDifficultyLines];
    const int count = collectLines(form, 0, writeText(form, 0, TXT_DIFFICULTY), kDifficultyLines, lines);
    const int32_t group = radioOf(lines, count);
    if (group >= 0)
        d2_SetRadioGroupSelection(group, work + 1 < count ? work + 1 : 0);
    int result = 0;
    bool ending = false;
    while (MASTER(menu_ChooseDifficulty, MENU_DIALOG_FLAGS)) {
        if (ending)
            continue;
        const bool enter = in_Key == KEY_ENTER;
        d2_UpdateRadioGroup(group);
        if (cancelled()) {
            ending = true;
            endLoop();
        } else if ((pressed() && d2_ClickedGraphic == CLICK_CONFIRM) || enter) {
            const int line = indexOf(lines, count, d2_HoveredObject);
            if (line >= 1 && line <= 5)
                work = line - 1;
            result = 1;
            ending = true;
            endLoop();
        } else if (pressed() && d2_ClickedGraphic == CLICK_CANCEL) {
            ending = true;
            endLoop();
        }
    }
    if (result)
        opt_Settings.difficulty = uint8_t(work);
    d2_ClearRadioGroup(group);
    d2_CloseForm(form);
    return result;
}

namespace {

// What the history screen does on a later frame.
enum class Next { None, MissionMenu, PlayerScreen };

// State of the history screen, shared with its helpers. modes[i] is the history mode of lines[i],
// with -1 for a line that sets none. next carries a step back over to the following pass, so the
// screens need not call each other.
struct History {
    int32_t form = 0;
    int32_t lines[4] = {-1, -1, -1, -1};
    int count = 0;
    int modes[4] = {1, 2, 0, -1};
    int32_t group = -1;
    Next next = Next::None;
    int result = 0;
    bool ending = false;
};

void selectModeLine(History& h)
{
    // Mode 0 the third line, 1 the first, 2 the second (both languages).
    static const int kLineOfMode[3] = {2, 0, 1};
    const int mode = std::clamp(opt_Settings.historie, 0, 2);
    if (h.group >= 0 && kLineOfMode[mode] < h.count)
        d2_SetRadioGroupSelection(h.group, kLineOfMode[mode]);
}

// Just records the outcome. menu_ChooseHistory() still clears the group, closes the form and
// settles the mode byte after its loop.
void finish(History& h, int result)
{
    h.result = result;
    h.ending = true;
    endLoop();
}

// The player screen and what follows it; on a cancel the next frame goes back.
void playerScreens(History& h)
{
    showForm(h.form, 0);
    // On a step back the town scene's script runs again, since the mission menu belongs in front
    // of that scene, and the next pass opens this menu.
    if (!menu_ChoosePlayer(MENU_DIALOG_FLAGS, 0)) {
        waitScript(kScriptTowns);
        h.next = Next::MissionMenu;
        showForm(h.form, 1);
        return;
    }
    // 1 goes on to the choice of parents and 0 to the professions; any other answer returns to the
    // player screen.
    const int answer = menu_ChooseCharacterIntro(0);
    if (answer == 1) {
        // Stays set while the parents are chosen and is cleared for both outcomes, before the
        // result is looked at.
        d2_Gui.busyScreen = 1;
        const int box = hud_WaitBox(textOr("_BITTE_WARTEN", "..."), 0);
        const int done = menu_ChooseParents(0);
        // The family choice closes the box; one it left open goes here.
        if (box > 0 && d2_Form(box) && d2_Form(box)->inUse)
            d2_CloseForm(box);
        d2_Gui.busyScreen = 0;
        if (done) {
            finish(h, 1);
            return;
        }
        // Returns to the universe that menu_ChooseCity() selected, as the family choice was left
        // without a result.
        d3_SelectUniverse(0, 1);
        h.next = Next::PlayerScreen;
    } else if (answer == 0) {
        if (menu_FillProfessionList(MENU_DIALOG_FLAGS)) {
            // The talents change only if the hook is set and reports success; otherwise
            // main_NewPlayer keeps its own. The copy takes the size of the target, which must not
            // exceed these six bytes.
            uint8_t record[6] = {};
            if (menu_NewGameHooks.professionTalents &&
                menu_NewGameHooks.professionTalents(main_NewPlayer.profession, record))
                std::memcpy(main_NewPlayer.talents, record, sizeof main_NewPlayer.talents);
            main_NewPlayer.headIcons[2] = gm_GetHeadIcon(kHeadModel) + kHeadIconBase;
            finish(h, 1);
            return;
        }
        d3_SelectUniverse(0, 1);
        h.next = Next::MissionMenu;
    } else {
        h.next = Next::PlayerScreen;
    }
    // Reached on the steps back alone; the finished paths return earlier and leave the form hidden
    // until it is closed.
    showForm(h.form, 1);
}

}  // namespace

int menu_ChooseHistory()
{
    History h;
    h.form = loadForm("Menu\\CHOOSEHISTORY", "menu_ChooseHistory()");
    if (h.form < 1) {
        // A form that fails to load counts as a cancel, so the mode byte is cleared as it is after
        // the loop.
        main_Spine.modeByte = 0;
        return 0;
    }
    d2_CenterForm(h.form);
    // Language 0 offers three modes and a fourth line; the others leave out mode 2. The arguments,
    // the modes table and the number of lines must therefore fit together in each branch.
    const bool german = io_GetLanguage() == 0;
    int first;
    if (german) {
        first = writeText(h.form, 0, TXT_HISTORY,
                          {io_Id(TXT_HISTORY_1), io_Id(TXT_HISTORY_2), io_Id(TXT_HISTORY_0), io_Id(TXT_HISTORY_1),
                           io_Id(TXT_HISTORY_2), io_Id(TXT_HISTORY_0), 1});
    } else {
        first = writeText(h.form, 0, TXT_HISTORY,
                          {io_Id(TXT_HISTORY_1), io_Id(TXT_HISTORY_0), io_Id(TXT_HISTORY_1), io_Id(TXT_HISTORY_0), 1});
        h.modes[1] = 0;
        h.modes[2] = -1;
    }
    h.count = collectLines(h.form, 0, first, german ? 4 : 3, h.lines);
    h.group = radioOf(h.lines, h.count);
    selectModeLine(h);

    while (MASTER(menu_ChooseHistory, MENU_DIALOG_FLAGS)) {
        if (h.ending)
            continue;
        // Taken and reset at once, so a pending step runs a single time unless playerScreens()
        // asks for another.
        const Next next = h.next;
        h.next = Next::None;
        // With a cancel in the same pass the player screen is not opened; control falls through to
        // the test that ends this screen.
        if (next == Next::PlayerScreen && !cancelled()) {
            playerScreens(h);
            continue;
        }
        const bool enter = in_Key == KEY_ENTER;
        d2_UpdateRadioGroup(h.group);
        // A cancel in this frame ends the screen also on its way back: the screens
        // behind it may answer without a frame of their own.
        if (cancelled()) {
            finish(h, 0);
            continue;
        }
        // A pending return to the mission menu needs no click and goes straight on. In normal
        // operation the pass ends here unless a line or Enter confirms.
        if (next == Next::None) {
            if (pressed() && d2_ClickedGraphic == CLICK_CANCEL) {
                finish(h, 0);
                continue;
            }
            if (!(pressed() && d2_ClickedGraphic == CLICK_CONFIRM) && !enter)
                continue;
        }
        // A line with a mode sets it. Enter with the pointer off the lines sets mode 0, and a line
        // marked -1 leaves the mode unchanged.
        const int line = indexOf(h.lines, h.count, d2_HoveredObject);
        if (line >= 0 && h.modes[line] >= 0)
            hst_SetMode(h.modes[line]);
        else if (line < 0 && enter)
            hst_SetMode(0);
        // Read back from the history module, so the settings and the selected line follow the mode
        // actually in force.
        opt_Settings.historie = hst_ModeByte;
        selectModeLine(h);
        showForm(h.form, 0);
        // Remembered to learn afterwards whether the mission menu showed a frame: an equal count
        // means it answered at once.
        const uint32_t frames = main_Master.frameCount;
        const int mission = mis_ChooseHistoryMenu();
        showForm(h.form, 1);
        if (mission == MIS_MENU_CANCELLED)
            continue;
        // Back from the player screen to a mission menu that answered without
        // showing a frame: the step back ends at this screen, which waits.
        if (next == Next::MissionMenu && main_Master.frameCount == frames)
            continue;
        main_NewPlayer.mission = mission;
        // The scene of the person screens is started here, after the mission is fixed and before
        // the first of them opens.
        waitScript(kScriptPerson);
        playerScreens(h);
    }
    d2_ClearRadioGroup(h.group);
    d2_CloseForm(h.form);
    // The bit is added on success, which keeps the other bits of the byte; any other end clears
    // the byte completely.
    if (h.result)
        main_Spine.modeByte |= 0x08;
    else
        main_Spine.modeByte = 0;
    return h.result;
}
