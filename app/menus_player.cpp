// The player data form (names, sex, faith, crest, kept in [Network] of
// game.INI), the question of full character creation and the profession list.
#include "app/menus_player.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/menus_windows.h"
#include "app/new_player.h"
#include "app/newgame_lobby.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "base/error.h"
#include "base/input.h"
#include "hud/io_text.h"
#include "platform/profile.h"
#include "politics/mis_history_menus.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_textwin.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_beruf.h"
#include "world/init_city.h"

// Runs three modal menu screens that fill the shared record main_NewPlayer: the form for the
// player's data, a yes/no question and a pick from a grid of professions. Each screen loads a
// form, adds its texts and shapes, then polls clicks and keys in a MASTER loop until an answer
// sets the result and leave() ends the loop, after which groups and form are released. The data
// form goes through numbered steps, starting from the settings of the INI file and writing them
// back at its end. The network lobby uses the same form through a wrapper that sets s_inLobby,
// which changes the town text and locks crests other players hold.
int32_t menu_WaitBoxForm = 0;

namespace {

enum : uint32_t { KEY_ESCAPE = 1, KEY_ENTER = 28 };
constexpr uint32_t kIntroFlags = 0xc6;
// kSteps counts the input steps 0 to 4; step 5 means finished and has no mark in window 0. kCrests
// also bounds the bits read from the lobby's mask of used crests, where bit i stands for crest i.
constexpr int kSteps = 5, kCrests = 8, kNameLimit = 12;
constexpr int32_t kButtonFont = 84;
constexpr int kClasses = 11;
// The position in this list, not the class number, chooses the name text and the place in the
// grid, so its order must match the texts from TXT_PROFESSION_NAMES on. Position 7, for example,
// is class 11.
const int kProfessionClasses[kClasses] = {1, 2, 3, 4, 5, 6, 7, 11, 13, 14, 15};

const char* const kSection = "Network";
// Set while the lobby runs the form: its town, the crests others use, its refresh.
bool s_inLobby = false;

const char* iniPath()
{
    return main_IniPath[0] ? main_IniPath : "game.INI";
}

// A setting of [Network] that must lie in lo..hi: 0 (logged) otherwise.
int rangedSetting(const char* key, int lo, int hi)
{
    // A missing key reads as 0, which lies in every range asked for here, so it is not logged.
    // With eight crests the range is 0 to 7; a stored 8 is logged and becomes 0.
    const int v = prof_GetInt(iniPath(), kSection, key, 0);
    if (v >= lo && v <= hi)
        return v;
    char line[128];
    std::snprintf(line, sizeof line, "menu_ChoosePlayer(): [Network] %s = %d outside %d..%d, 0 taken", key, v, lo, hi);
    err_LogText(line);
    return 0;
}

// Fills the record before the form is built, so the stored values become the preselected answers.
// The file holds the crest as 0 to 7 while the record holds its graphic number, hence the offset
// GFX_CREST_FIRST, which writeSettings takes off again.
void readSettings(NewPlayerRecord& r)
{
    prof_GetString(iniPath(), kSection, "Name", "Vorname", r.firstName, sizeof r.firstName);
    prof_GetString(iniPath(), kSection, "Familienname", "Nachname", r.familyName, sizeof r.familyName);
    r.crest = GFX_CREST_FIRST + rangedSetting("Wappen", 0, kCrests - 1);
    r.sex = uint8_t(rangedSetting("Geschlecht", 0, 1));
    r.faith = uint8_t(rangedSetting("Glauben", 0, 1));
}

void writeSettings(const NewPlayerRecord& r)
{
    const char* ini = iniPath();
    int crest = r.crest - GFX_CREST_FIRST;
    // A record whose crest is no crest graphic is stored as crest 0, so the next readSettings
    // finds a value within its range.
    if (crest < 0 || crest >= kCrests)
        crest = 0;
    prof_WriteString(ini, kSection, "Name", r.firstName);
    prof_WriteString(ini, kSection, "Familienname", r.familyName);
    prof_WriteInt(ini, kSection, "Wappen", crest);
    prof_WriteInt(ini, kSection, "Geschlecht", r.sex);
    prof_WriteInt(ini, kSection, "Glauben", r.faith);
}

// Two text buttons side by side under the window's text, centred on thirds of its width.
void addButtonPair(int32_t window, int32_t y, int firstText, int32_t out[2])
{
    // Both entries start as -1, so a caller whose window does not exist gets two "no button"
    // values, which clicked() and the tests for >= 0 pass over.
    out[0] = out[1] = -1;
    const D2Window* w = d2_Win(window);
    if (!w)
        return;
    for (int i = 0; i < 2; ++i) {
        char label[64];
        if (io_FormatText(label, sizeof label, firstText + i) < 0)
            label[0] = 0;
        const int32_t b = d2_WinAddTextButton(0, y, d2_FindObject("_BUTTON_RED"), label, window);
        if (D2Object* o = d2_Obj(b)) {
            d2_SetObjectFont(b, kButtonFont);
            // The button is made at x 0 and moved once its width is known, read after the font is
            // set. In a window 300 wide, buttons 60 wide land 70 and 170 from its left edge: 300 /
            // 3 - 30 and 600 / 3 - 30.
            d2_SetObjectPos(w->x + (i + 1) * w->w / 3 - o->w / 2, w->y + y, b);
        }
        out[i] = b;
    }
}

bool clicked(int32_t object)
{
    // Objects that could not be made are held as -1 and must not match, so the sign is tested
    // before the number of the clicked object.
    return object >= 0 && d2_ClickedObject && d2_ClickedObject->number == object;
}

// A name from its field; without a field the name stays.
void copyName(char* to, size_t size, const char* from)
{
    if (from)
        std::snprintf(to, size, "%s", from);
}

// Ends the loop at its next frame.
void leave()
{
    main_Master.unwindCount = 1;
}

// The player data form's objects.
struct PlayerForm {
    int32_t form = 0;
    int32_t firstField = -1, familyField = -1;
    int32_t sexButtons[2] = {-1, -1}, faithButtons[2] = {-1, -1};
    // -1 marks a shape that was not made. The list has one entry per crest: if kCrests grows it
    // must grow too, or the added entries start as 0, which counts as a valid object.
    int32_t crests[kCrests] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t back = -1;
    int32_t groups[3] = {-1, -1, -1};   // sex, faith, crests
};

// The first text input the window's text made.
int32_t inputField(int32_t win, int32_t from)
{
    // Callers count the window's objects before adding their text and pass that count as from, so
    // the search starts behind the objects already there.
    menu_LayOutWindow(win);
    for (int32_t o : menu_WindowObjects(win, D2T_INPUT, from))
        if (const D2InputIcon* ic = d2_IconOf(o); ic && (ic->flags & D2I_TEXT))
            return o;
    return -1;
}

// Windows 1 to 5 of the form belong to steps 0 to 4, and window 6 takes the back button. A window
// that cannot be selected leaves its objects at -1, and the rest of the form is still built.
void buildPlayerForm(PlayerForm& f)
{
    NewPlayerRecord& r = main_NewPlayer;
    if (d2_SetForm(f.form, 1)) {
        char town[128] = "";
        if (s_inLobby)
            std::snprintf(town, sizeof town, "%s", newgame_LobbyTown());
        else
            init_CityInfoText(main_Start.town[0] ? main_Start.town : CityTab[0].name, town, sizeof town);
        io_Text(TXT_PLAYER_TOWN, {town});
        const int32_t before = menu_WindowObjectCount(d2_CurrentWindow);
        io_Text(TXT_PLAYER_FIRST, {io_Id(TXT_PLAYER_FIRST_ARG)});
        f.firstField = inputField(d2_CurrentWindow, before);
    }
    if (d2_SetForm(f.form, 2)) {
        const int32_t before = menu_WindowObjectCount(d2_CurrentWindow);
        io_Text(TXT_PLAYER_FAMILY, {io_Id(TXT_PLAYER_FAMILY_ARG)});
        f.familyField = inputField(d2_CurrentWindow, before);
    }
    if (d2_SetForm(f.form, 3)) {
        io_Text(TXT_PLAYER_SEX);
        const D2Window* w = d2_Win(d2_CurrentWindow);
        addButtonPair(d2_CurrentWindow, w ? w->h / 2 : 0, TXT_PLAYER_SEX_LABELS, f.sexButtons);
    }
    if (d2_SetForm(f.form, 4)) {
        io_Text(TXT_PLAYER_FAITH);
        const D2Window* w = d2_Win(d2_CurrentWindow);
        addButtonPair(d2_CurrentWindow, w ? w->h / 2 : 0, TXT_PLAYER_FAITH_LABELS, f.faithButtons);
    }
    if (d2_SetForm(f.form, 5)) {
        io_Text(TXT_PLAYER_CREST);
        const D2Window* w = d2_Win(d2_CurrentWindow);
        // As many columns of 48 as fit after 32 are taken off, and at least one, since perRow
        // divides below. A window 250 wide gives (250 - 32) / 48 = 4 columns, so crest 5 lands in
        // column 1, row 1, at x 128, y 80.
        int32_t perRow = w ? (w->w - 32) / 48 : 1;
        if (perRow < 1)
            perRow = 1;
        for (int i = 0; i < kCrests; ++i) {
            const int32_t c =
                d2_WinAddShape((i % perRow) * 48 + 80, (i / perRow) * 48 + 32, GFX_CREST_FIRST + i, d2_CurrentWindow);
            if (D2Object* o = d2_Obj(c))
                o->toggle = 1;
            f.crests[i] = c;
        }
    }
    if (d2_SetForm(f.form, 6)) {
        char label[64];
        if (io_FormatText(label, sizeof label, TXT_BACK) < 0)
            label[0] = 0;
        f.back = d2_WinAddTextButton(0, 0, d2_FindObject("_BUTTON_RED"), label, d2_CurrentWindow);
        if (D2Object* o = d2_Obj(f.back))
            o->style |= D2S_ANSWER1;
    }

    // The names stand selected: typing replaces them, Enter keeps them.
    for (int32_t field : {f.firstField, f.familyField}) {
        if (field < 0)
            continue;
        d2_SetObjectText(field, field == f.firstField ? r.firstName : r.familyName);
        d2_SetInputLimit(field, kNameLimit);
        if (D2InputIcon* ic = d2_IconOf(field))
            ic->flags |= D2I_REPLACE;
    }
    if (f.sexButtons[0] >= 0)
        f.groups[0] = d2_CreateRadioGroup(2, f.sexButtons[0], f.sexButtons[1]);
    if (f.faithButtons[0] >= 0)
        f.groups[1] = d2_CreateRadioGroup(2, f.faithButtons[0], f.faithButtons[1]);
    if (f.crests[0] >= 0) {
        // Crests join the group in ascending order, because the rest of the form uses the group's
        // selection index directly as the crest number. Sex and faith rely on the same match
        // between button order and stored value.
        f.groups[2] = d2_CreateRadioGroup(1, f.crests[0]);
        for (int i = 1; i < kCrests; ++i)
            if (f.crests[i] >= 0)
                d2_AddToRadioGroup(f.groups[2], f.crests[i]);
    }
    d2_SetRadioGroupSelection(f.groups[2], r.crest - GFX_CREST_FIRST);
    d2_SetRadioGroupSelection(f.groups[0], r.sex);
    d2_SetRadioGroupSelection(f.groups[1], r.faith);
    // Drops a click or key left from the screen before, which the first step could otherwise take
    // as its answer.
    d2_ResetClick();
    in_Key = 0;
}

// Shows marks 0 to the step of window 0 and gives the name fields the focus.
void enterStep(const PlayerForm& f, int step)
{
    for (int i = 0; i < kSteps; ++i) {
        const int32_t mark = d2_GetWinObject(f.form, 0, i);
        if (mark >= 0)
            d2_ShowObject(mark, i <= step ? 1 : 0);
    }
    // The two name steps need the keyboard focus in their field; the other steps drop it so that
    // keys no longer go into a name.
    if (step == 0 && f.firstField >= 0)
        d2_UpdateInputFocus(f.firstField);
    else if (step == 1 && f.familyField >= 0)
        d2_UpdateInputFocus(f.familyField);
    else
        d2_DropInputFocus();
}

// The text field that had the focus lost it in this frame without a click:
// the field took an Enter.
bool enterTaken(int32_t focusBefore)
{
    if (focusBefore < 0 || d2_FocusIcon == focusBefore)
        return false;
    // A mouse click can also move the focus away from a field, so a lost focus counts as Enter
    // just when no button is pressed or clicked in this frame.
    return !in_Mouse.lpressed && !in_Mouse.lclick && !in_Mouse.rclick && !in_Mouse.rpressed;
}

// In the lobby: the crests other players use are unavailable, the own one is
// deselected when another player took it.
uint32_t markUsedCrests(const PlayerForm& f)
{
    // Outside the lobby the mask is 0, so crestClicked and freeCrest treat all crests as free.
    if (!s_inLobby)
        return 0;
    // With a mask of 5, bits 0 and 2 are set: crests 0 and 2 are disabled, and if crest 2 was
    // selected the selection becomes -1.
    const uint32_t used = newgame_UsedCrests();
    for (int i = 0; i < kCrests; ++i)
        if (f.crests[i] >= 0)
            d2_EnableObject(f.crests[i], (used >> i) & 1 ? 0 : 1);
    const int32_t selected = d2_GetRadioGroupSelection(f.groups[2]);
    if (selected >= 0 && selected < kCrests && ((used >> selected) & 1)) {
        d2_SetObjectValue(f.crests[selected], 0, 0, 0, 0);
        d2_SetRadioGroupSelection(f.groups[2], -1);
    }
    return used;
}

int crestClicked(uint32_t used)
{
    // Turns the clicked graphic number into a crest number. A click on another graphic or on a
    // crest in the used mask gives -1, so the caller stays in the crest step.
    const int32_t code = d2_ClickedGraphic;
    const int crest = code >= GFX_CREST_FIRST && code < GFX_CREST_FIRST + kCrests ? code - GFX_CREST_FIRST : -1;
    return crest >= 0 && !((used >> crest) & 1) ? crest : -1;
}

// The first crest nobody else uses (0 when all are taken).
int freeCrest(uint32_t used, int32_t selected)
{
    // The player's own selection wins while it is free. With nothing selected and a mask of 3,
    // crests 0 and 1 are skipped and 2 is returned.
    if (selected >= 0 && selected < kCrests && !((used >> selected) & 1))
        return selected;
    for (int i = 0; i < kCrests; ++i)
        if (!((used >> i) & 1))
            return i;
    return 0;
}

}  // namespace

// Returns 1 when the crest step is completed, 0 when the player backs out of step 0 or the form
// does not load. The record is overwritten from the settings in every case, even when loading
// fails.
int menu_ChoosePlayer(uint32_t flagWord, int)
{
    NewPlayerRecord& r = main_NewPlayer;
    readSettings(r);
    PlayerForm f;
    f.form = d2_LoadForm(0, 0, "Menu\\CHOOSEPLAYER");
    if (f.form <= 0) {
        err_LogText("menu_ChoosePlayer(): form Menu\\CHOOSEPLAYER not loaded");
        return 0;
    }
    d2_CenterForm(f.form);
    buildPlayerForm(f);

    int step = 0, result = 0;
    bool done = false;
    enterStep(f, step);
    uint32_t used = markUsedCrests(f);
    int32_t focus = d2_FocusIcon;
    while (MASTER(menu_ChoosePlayer, flagWord)) {
        // Once an answer is final, any further pass of the loop skips the input, so the result and
        // the record cannot change while the loop unwinds.
        if (done)
            continue;
        if (s_inLobby && newgame_LobbyRefresh())
            used = markUsedCrests(f);
        // Steps 2, 3 and 4 map to groups 0, 1 and 2: sex, faith and crests.
        if (step >= 2 && step <= 4)
            d2_UpdateRadioGroup(f.groups[step - 2]);
        // A focused name field takes Enter itself and lets the focus go.
        const bool entered = in_Key == KEY_ENTER || enterTaken(focus);
        const uint32_t key = entered ? KEY_ENTER : in_Key;
        const int before = step;
        // Going back is tested ahead of the answers and moves one step at a time; at step 0 it
        // cancels the form.
        if (in_Mouse.rclick || key == KEY_ESCAPE || clicked(f.back)) {
            if (step == 0) {
                done = true;
                leave();
                continue;
            }
            --step;
        } else if (step == 0 && key == KEY_ENTER) {
            copyName(r.firstName, sizeof r.firstName, d2_GetObjectText(f.firstField));
            step = 1;
            if (s_inLobby)
                in_Key = 0;
        } else if (step == 1 && key == KEY_ENTER) {
            copyName(r.familyName, sizeof r.familyName, d2_GetObjectText(f.familyField));
            step = 2;
            if (s_inLobby)
                in_Key = 0;
        } else if (step == 2 && (clicked(f.sexButtons[0]) || clicked(f.sexButtons[1]))) {
            r.sex = clicked(f.sexButtons[1]) ? 1 : 0;
            step = 3;
        } else if (step == 3 && (clicked(f.faithButtons[0]) || clicked(f.faithButtons[1]))) {
            r.faith = clicked(f.faithButtons[1]) ? 1 : 0;
            step = 4;
        } else if (step == 4) {
            const int crest = crestClicked(used);
            if (crest >= 0) {
                // The crest shapes are toggles with a state of their own, so the others are reset
                // before the group takes the new selection.
                for (int i = 0; i < kCrests; ++i)
                    if (i != crest && f.crests[i] >= 0)
                        d2_SetObjectValue(f.crests[i], 0, 0, 0, 0);
                d2_SetRadioGroupSelection(f.groups[2], crest);
                step = 5;
            } else if (key == KEY_ENTER) {
                // Enter without a click accepts the crest already selected.
                step = 5;
            }
        }
        // Tested outside the chain above, so the pass that picks the crest also completes the
        // record, and enterStep is never called with step 5.
        if (step == 5) {
            r.fatherProfession = r.motherProfession = 0;
            r.age = 18;
            const int32_t selected = d2_GetRadioGroupSelection(f.groups[2]);
            // In the lobby a selection lost to another player is replaced by the first free crest;
            // in a single player game a missing selection becomes crest 0.
            r.crest = GFX_CREST_FIRST + (s_inLobby ? freeCrest(used, selected)
                                                   : (selected >= 0 && selected < kCrests ? selected : 0));
            result = 1;
            done = true;
            leave();
        } else if (step != before) {
            enterStep(f, step);
        }
        // Remembered after enterStep, so a focus change made by the form itself is not mistaken
        // for an Enter in the next frame.
        focus = d2_FocusIcon;
    }
    // Groups and focus refer to objects of the form, so they are released before it is closed.
    for (int32_t g : f.groups)
        d2_ClearRadioGroup(g);
    d2_DropInputFocus();
    d2_CloseForm(f.form);
    // This runs after a cancel as well, so names, sex and faith confirmed before the player went
    // back are stored too. In the lobby a substituted crest is stored like a chosen one.
    writeSettings(r);
    return result;
}

int newgame_ChoosePlayer(uint32_t flagWord, int unused)
{
    // The flag must be cleared again after the call, or a later single player form would ask the
    // lobby for its town and crests.
    s_inLobby = true;
    const int result = menu_ChoosePlayer(flagWord, unused);
    s_inLobby = false;
    return result;
}

// Returns 1 for the button with code 2 or for Enter, 0 for the button with code 1, and -1 for
// Escape, a right click or a form that did not load. Callers must tell -1 from 0, as 0 is a real
// answer.
int menu_ChooseCharacterIntro(int)
{
    const int32_t form = d2_LoadForm(0, 0, "menu\\choosecharacter_intro");
    if (form <= 0) {
        err_LogText("menu_ChooseCharacterIntro(): form menu\\choosecharacter_intro not loaded");
        return -1;
    }
    d2_CenterForm(form);
    int32_t group = -1;
    if (d2_SetForm(form, 0)) {
        const int32_t win = d2_CurrentWindow;
        io_Text(TXT_INTRO_HEAD);
        const uint8_t category = mis_CategoryByte;
        if (category != 255)
            io_Text(TXT_INTRO_MISSION);
        // The buttons come out of the choice text itself, so the count taken before it separates
        // them from objects the window already had. The first one found creates the group and the
        // others join it.
        const int32_t before = menu_WindowObjectCount(win);
        io_Text(TXT_INTRO_CHOICE);
        for (int32_t o : menu_WindowObjects(win, D2T_TEXTBUTTON, before)) {
            if (group < 0)
                group = d2_CreateRadioGroup(1, o);
            else
                d2_AddToRadioGroup(group, o);
        }
        d2_SetRadioGroupSelection(group, 0);
    }
    int result = -1;
    bool done = false;
    d2_ResetClick();
    while (MASTER(menu_ChooseCharacterIntro, kIntroFlags)) {
        if (done)
            continue;
        d2_UpdateRadioGroup(group);
        const int32_t code = d2_ClickedGraphic;
        if (in_Mouse.rclick || in_Key == KEY_ESCAPE) {
            result = -1;
            done = true;
        } else if (code == 2 || in_Key == KEY_ENTER) {
            result = 1;
            done = true;
        } else if (code == 1) {
            result = 0;
            done = true;
        }
        if (done)
            leave();
    }
    d2_ClearRadioGroup(group);
    d2_CloseForm(form);
    return result;
}

// Returns 1 once a profession is stored in the record. A 0 means that the form did not load or
// that the loop ended without a pick.
int menu_FillProfessionList(uint32_t flagWord)
{
    const int32_t form = d2_LoadForm(0, 0, "Menu\\CHOOSEPROFESSION");
    if (form <= 0) {
        err_LogText("menu_FillProfessionList(): form Menu\\CHOOSEPROFESSION not loaded");
        return 0;
    }
    d2_CenterForm(form);
    int32_t shapes[kClasses];
    int32_t group = -1;
    for (int32_t& s : shapes)
        s = -1;
    if (d2_SetForm(form, 0)) {
        const int32_t win = d2_CurrentWindow;
        io_Text(TXT_PROFESSION_HEAD);
        for (int i = 0; i < kClasses; ++i) {
            // Three columns, 96 apart and starting at 100, with rows 80 apart: position 4 is
            // column 1, row 1, at x 196, y 160. The graphic follows the class number, the tooltip
            // below the position.
            const int32_t s =
                d2_WinAddShape((i % 3) * 96 + 100, (i / 3) * 80 + 80, GFX_CLASS_BASE + kProfessionClasses[i], win);
            shapes[i] = s;
            if (s < 0)
                continue;
            // The object table is indexed directly here, which is why a shape that was not made is
            // skipped first.
            d2_Objects[s].button = 1;
            char name[64];
            if (io_FormatText(name, sizeof name, TXT_PROFESSION_NAMES + i) >= 0)
                d2_SetTooltip(s, name);
            if (group < 0)
                group = d2_CreateRadioGroup(1, s);
            else
                d2_AddToRadioGroup(group, s);
        }
    }
    int result = 0;
    d2_ResetClick();
    while (MASTER(menu_FillProfessionList, flagWord)) {
        // The result doubles as the end mark: after a pick, further passes ignore clicks.
        if (result)
            continue;
        for (int i = 0; i < kClasses; ++i) {
            if (clicked(shapes[i])) {
                // The record takes the profession code that gm_GetBerufCode gives for the class,
                // not the class number or the position in the grid.
                main_NewPlayer.profession = uint8_t(gm_GetBerufCode(kProfessionClasses[i], 1));
                result = 1;
                leave();
                break;
            }
        }
    }
    d2_ClearRadioGroup(group);
    d2_CloseForm(form);
    return result;
}
