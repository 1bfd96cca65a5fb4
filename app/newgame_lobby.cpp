// The network lobby screen: own entry, town, player list with ready marks, the
// own player's data and the chat; every change travels as a lobby command.
#include "app/newgame_lobby.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/menus_network.h"
#include "app/menus_player.h"
#include "app/new_player.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_pending.h"
#include "platform/bytes.h"
#include "base/error.h"
#include "base/input.h"
#include "base/timebase.h"
#include "hud/hud_box.h"
#include "hud/io_text.h"
#include "platform/profile.h"
#include "town/sv_widgets_menus.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_beruf.h"
#include "world/lobby.h"

namespace {

enum : uint32_t { KEY_ESCAPE = 1, KEY_ENTER = 28 };
constexpr uint32_t kFlags = 0x24087;
constexpr int kCrests = 8, kChatLimit = 64, kChatWidth = 620;
constexpr int32_t kChatBarX = 0, kChatBarY = 0, kChatStep = 53;
constexpr uint32_t kWaitMs = 30000;
constexpr int32_t GFX_LOBBY_BACKDROP = 2006;
const uint8_t kValues[5] = {90, 70, 120, 70, 90};

// State of one visit to the lobby screen, reset whole by newgame_PlayerSetup(). Object numbers are
// -1 while the object does not exist, which clicked() takes as not clicked.
struct Lobby {
    int32_t form = 0;
    int32_t ready = -1, character = -1, leave = -1;
    // lines and lineIds run side by side by settings slot: lines[i] is the text object in the
    // list, lineIds[i] the player id shown there.
    int32_t lines[LOBBY_PLAYERS] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t lineIds[LOBBY_PLAYERS] = {};
    int ownLine = -1;
    int32_t chatInput = -1;
    bool editing = false;
    // chatScrolled is the line count at the last automatic scroll, so a redraw without new lines
    // does not scroll again.
    int chatShown = 0, chatScrolled = 0;
    // Player id that gets private chat lines; -1 sends them to everybody.
    int32_t target = -1;
    // The local copy of this player's entry. It is sent whole by the join and update commands, so
    // a change made by a smaller command has to be entered here too.
    uint8_t own[LOBBY_ENTRY] = {};
};
Lobby s_lobby;

const char* iniPath()
{
    return main_IniPath[0] ? main_IniPath : "game.INI";
}

bool clicked(int32_t object)
{
    return object >= 0 && d2_ClickedObject && d2_ClickedObject->number == object;
}

int32_t window(int n)
{
    return d2_GetFormWindow(s_lobby.form, n);
}

// A setting of [Network] inside lo..hi, else the default.
int rangedSetting(const char* key, int lo, int hi, int def)
{
    const int v = prof_GetInt(iniPath(), "Network", key, def);
    return v >= lo && v <= hi ? v : def;
}

// Capped at LOBBY_PLAYERS, because the byte from the host's record could name more players than
// the lobby has slots.
int expectedPlayers()
{
    const int n = menu_OwnHost.record[38];
    return n > LOBBY_PLAYERS ? LOBBY_PLAYERS : n;
}

bool savedGame()
{
    return menu_OwnHost.contents == NET_CONTENTS_SAVED;
}

// The upper limit is 255 because an entry keeps the code in a single byte.
bool validProfession(int code)
{
    return code > 0 && code < 256 && gm_GetBeruf(code) > 0;
}

int defaultProfession()
{
    return gm_GetBerufCode(gm_GetBeruf(gm_GetBerufCode(1, 1)), 1);
}

// Clears the whole field first, so nothing of a longer earlier name stays behind, then copies at
// most LOBBY_NAME - 1 bytes to keep a closing zero. A null name leaves the field empty.
void putName(uint8_t* entry, int at, const char* name)
{
    std::memset(entry + at, 0, LOBBY_NAME);
    if (name)
        std::memcpy(entry + at, name, strnlen(name, LOBBY_NAME - 1));
}

// Builds the entry from the [Network] settings, each with a default, and then lets a saved game
// replace profession, sex, faith, crest and names. Only the id comes from the lobby, so that has
// to be known first.
void fillOwnEntry()
{
    uint8_t* e = s_lobby.own;
    std::memset(e, 0, LOBBY_ENTRY);
    by_PutI32(e, lobby_OwnId());
    char first[32], family[32];
    // The key "Name" holds the first name alone. toNewPlayerAndSettings() writes it back in the
    // same sense.
    prof_GetString(iniPath(), "Network", "Name", "Vorname", first, sizeof first);
    prof_GetString(iniPath(), "Network", "Familienname", "Nachname", family, sizeof family);
    putName(e, LOBBY_VORNAME_AT, first);
    putName(e, LOBBY_FAMILIE_AT, family);
    by_PutI32(e + LOBBY_AT_CREST, rangedSetting("Wappen", 0, kCrests - 1, 0));
    e[LOBBY_AT_SEX] = uint8_t(rangedSetting("Geschlecht", 0, 1, 0));
    e[LOBBY_AT_FAITH] = uint8_t(rangedSetting("Glauben", 0, 1, 0));
    // A missing or unknown setting ends in defaultProfession(), so the entry starts with a
    // profession.
    int code = gm_GetBerufCode(gm_GetBeruf(prof_GetInt(iniPath(), "Network", "Beruf", 0)), 1);
    if (!validProfession(code))
        code = defaultProfession();
    e[LOBBY_AT_PROFESSION] = uint8_t(code);
    main_NewPlayer.age = 16;
    e[LOBBY_AT_AGE] = 16;
    std::memcpy(e + LOBBY_AT_VALUES, kValues, sizeof kValues);
    by_PutI32(e + LOBBY_AT_VALUE_INT, -1);
    if (savedGame()) {
        const SavedPlayerInfo& p = menu_SavedPlayer;
        e[LOBBY_AT_PROFESSION] = uint8_t(p.profession);
        e[LOBBY_AT_SEX] = uint8_t(p.sex);
        e[LOBBY_AT_FAITH] = uint8_t(p.faith);
        // The save holds a graphic number, the entry an index: 1436 becomes 1436 - 1434 = 2.
        by_PutI32(e + LOBBY_AT_CREST, p.crest - GFX_CREST_FIRST);
        putName(e, LOBBY_VORNAME_AT, p.firstName);
        putName(e, LOBBY_FAMILIE_AT, p.familyName);
    }
}

// The own entry from the player form's record.
void ownFromNewPlayer()
{
    // The profession is not copied here, since it is chosen on a later screen and
    // chooseCharacter() enters it then. The form's crest is a graphic number: 1437 becomes index
    // 3, and anything outside 0..7 becomes 0.
    uint8_t* e = s_lobby.own;
    const NewPlayerRecord& r = main_NewPlayer;
    putName(e, LOBBY_VORNAME_AT, r.firstName);
    putName(e, LOBBY_FAMILIE_AT, r.familyName);
    int crest = r.crest - GFX_CREST_FIRST;
    by_PutI32(e + LOBBY_AT_CREST, crest >= 0 && crest < kCrests ? crest : 0);
    e[LOBBY_AT_SEX] = r.sex;
    e[LOBBY_AT_FAITH] = r.faith;
}

// Format into a buffer and add the text at x, y of the window: its object.
int32_t textAt(int32_t win, int32_t x, int32_t y, IoTextRef text, std::initializer_list<IoArg> args)
{
    // A failed format adds no object and gives -1.
    char line[512];
    if (io_FormatText(line, sizeof line, text, args) < 0)
        return -1;
    return d2_WinAddText(x, y, line, win);
}

// The default keeps the following lines moving down when the object is missing or has no height.
int32_t heightOf(int32_t object, int32_t def)
{
    const D2Object* o = d2_Obj(object);
    return o && o->h > 0 ? o->h : def;
}

int32_t widthOf(int32_t object)
{
    const D2Object* o = d2_Obj(object);
    return o ? o->w : 0;
}

// Returns the caller's buffer, so the call can stand directly in an argument list. A failed format
// leaves an empty string.
const char* label(int id, char* out, size_t size)
{
    if (io_FormatText(out, size, id) < 0)
        out[0] = 0;
    return out;
}

int sendAndWait(int slot)
{
    return newgame_Wait(slot);
}

// Blocks until the request is answered or given up. The outcome is dropped, so after a failure the
// callers go on with the settings they already have.
void refreshSettings()
{
    sendAndWait(cm_RequestLobbyReset());
}

void endLoop()
{
    main_Master.unwindCount = 1;
}

// The chat input's edit: begins with the focus or Enter, ends with a lost focus
// or Enter; then the text goes out as a chat line.
void stepChat()
{
    Lobby& l = s_lobby;
    if (l.chatInput < 0)
        return;
    // The focus is held by an icon, not by the object, so the input counts as focused when its
    // icon's number is the focus icon.
    const bool focused = d2_FocusIcon >= 0 && d2_IconOf(l.chatInput) && d2_FocusIcon == d2_IconOf(l.chatInput)->number;
    if (!l.editing) {
        if (focused) {
            l.editing = true;
        } else if (in_Key == KEY_ENTER) {
            // Enter opens the edit and is used up here; left in in_Key it could close the same
            // edit on the next pass.
            d2_UpdateInputFocus(l.chatInput);
            l.editing = true;
            in_Key = 0;
        }
        return;
    }
    // While editing, only Enter or a lost focus gets past this point, and both send the text.
    if (focused && in_Key != KEY_ENTER)
        return;
    l.editing = false;
    in_Key = 0;
    // The text is copied before the input is emptied, as the pointer need not stay valid or
    // unchanged after that.
    char text[LOBBY_CHAT_TEXT + 1];
    const char* t = d2_GetObjectText(l.chatInput);
    std::snprintf(text, sizeof text, "%s", t ? t : "");
    d2_SetObjectText(l.chatInput, "");
    d2_DropInputFocus();
    // Receiver 0 means everybody, the value newgame_ShowChat() tests for. An empty input sends
    // nothing.
    if (text[0])
        sendAndWait(cm_RequestLobbyChat(l.target > 0 ? l.target : 0, text));
}

void chooseCharacter()
{
    Lobby& l = s_lobby;
    // The ready mark is taken back before the forms open, so the others do not see this player as
    // ready while the data is still changing.
    if (by_GetI32(l.own + LOBBY_AT_READY) == 1) {
        by_PutI32(l.own + LOBBY_AT_READY, 0);
        sendAndWait(cm_RequestLobbySetValue(0));
    }
    d2_ShowForm(l.form, 0);
    // The entry goes out after the player form and again after the profession, so leaving the
    // profession list still keeps the new name, crest, sex and faith.
    if (newgame_ChoosePlayer(kFlags, 0) == 1) {
        ownFromNewPlayer();
        sendAndWait(cm_RequestLobbyUpdate(l.own));
        if (newgame_ChooseProfession(kFlags) == 1) {
            l.own[LOBBY_AT_PROFESSION] = main_NewPlayer.profession;
            sendAndWait(cm_RequestLobbyUpdate(l.own));
        }
    }
    d2_ShowForm(l.form, 1);
    // The click or key that closed the last form must not act on the lobby in the next pass.
    d2_ResetClick();
    in_Key = 0;
}

void redraw()
{
    newgame_ShowPlayerInfo();
    newgame_ShowPlayerList();
    newgame_ShowChat();
}

// Copies the own entry into the new-player record and the settings. Reading through the
// newgame_Entry functions brings the values into range first. From here on the record's crest is
// an index 0..7 and no longer a graphic number.
void toNewPlayerAndSettings()
{
    const uint8_t* e = s_lobby.own;
    NewPlayerRecord& r = main_NewPlayer;
    r.age = 18;
    r.profession = uint8_t(newgame_EntryProfession(e));
    r.sex = uint8_t(newgame_EntrySex(e));
    r.faith = uint8_t(newgame_EntryFaith(e));
    r.crest = newgame_EntryCrest(e);
    char name[LOBBY_NAME + 1];
    std::memcpy(name, e + LOBBY_FAMILIE_AT, LOBBY_NAME);
    // Closes the name inside the copied bytes in case the field came without a zero; snprintf()
    // then cuts it to the record's field.
    name[LOBBY_NAME - 1] = 0;
    std::snprintf(r.familyName, sizeof r.familyName, "%s", name);
    std::memcpy(name, e + LOBBY_VORNAME_AT, LOBBY_NAME);
    name[LOBBY_NAME - 1] = 0;
    std::snprintf(r.firstName, sizeof r.firstName, "%s", name);

    const char* ini = iniPath();
    // The same keys that fillOwnEntry() reads, so the next lobby starts with this player's data.
    prof_WriteString(ini, "Network", "Name", r.firstName);
    prof_WriteString(ini, "Network", "Familienname", r.familyName);
    prof_WriteInt(ini, "Network", "Wappen", r.crest);
    prof_WriteInt(ini, "Network", "Geschlecht", r.sex);
    prof_WriteInt(ini, "Network", "Glauben", r.faith);
    prof_WriteInt(ini, "Network", "Beruf", r.profession);
}

// Shows the message until a right click or Escape and returns 0, also when the box cannot be
// loaded. newgame_PlayerSetup() passes that 0 on as its own result.
int noLobby()
{
    const int32_t form = d2_LoadForm(0, 0, "misc\\Messagebox_NONE_PERGA");
    if (form <= 0) {
        err_LogText("newgame_PlayerSetup(): no lobby and no message box");
        return 0;
    }
    d2_CenterForm(form);
    if (d2_SetForm(form, 0))
        io_Text(TXT_LOBBY_NONE);
    bool done = false;
    while (MASTER(noLobby, kFlags)) {
        // The flag keeps endLoop() to one call, should the loop body run again before the loop
        // ends.
        if (!done && (in_Mouse.rclick || in_Key == KEY_ESCAPE)) {
            done = true;
            endLoop();
        }
    }
    d2_CloseForm(form);
    return 0;
}

}  // namespace

// ---- Entry fields ---------------------------------------------------------------

int newgame_EntryCrest(const uint8_t* e)
{
    // Entries also come from other players, so the index is checked here. It is added to a graphic
    // number and used as a shift count, and a wrong value becomes 0.
    const int32_t v = by_GetI32(e + LOBBY_AT_CREST);
    return v >= 0 && v < kCrests ? v : 0;
}

int newgame_EntrySex(const uint8_t* e)
{
    return e[LOBBY_AT_SEX] <= 1 ? e[LOBBY_AT_SEX] : 0;
}

int newgame_EntryFaith(const uint8_t* e)
{
    return e[LOBBY_AT_FAITH] <= 1 ? e[LOBBY_AT_FAITH] : 0;
}

int newgame_EntryProfession(const uint8_t* e)
{
    // An unknown code is replaced on reading only; the entry itself stays as it is.
    return validProfession(e[LOBBY_AT_PROFESSION]) ? e[LOBBY_AT_PROFESSION] : defaultProfession();
}

// The field may fill all LOBBY_NAME bytes without a zero, so the output needs one byte more for
// the terminator.
void newgame_EntryName(const uint8_t* e, int at, char out[LOBBY_NAME + 1])
{
    std::memcpy(out, e + at, LOBBY_NAME);
    out[LOBBY_NAME] = 0;
    menu_PeerText(out);
}

// Blocks until a queued command is answered: 1 for success, 2 when it was refused or the slot is
// negative, 0 when the connection is lost or 30 seconds have passed.
int newgame_Wait(int slot)
{
    if (slot < 0)
        return 2;
    const uint32_t start = tb_Milliseconds();
    while (cm_GetCmdState(slot) == CM_PENDING) {
        if (cm_IsConnectionLost())
            return 0;
        // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100
        // gives 0x200, or 512 ms.
        if (tb_Milliseconds() - start > kWaitMs) {
            err_LogText("newgame_Wait(): no answer to a lobby command");
            return 0;
        }
        // The screen's own loop stands still during the wait, so the network has to be stepped
        // from here for the answer to come in.
        main_NetStep();
        if (cm_Hook.waitStep)
            cm_Hook.waitStep();
    }
    return cm_GetCmdState(slot) == CM_SUCCESS ? 1 : 2;
}

// ---- Lobby for the player form --------------------------------------------------

const char* newgame_LobbyTown()
{
    // The buffer is static: the pointer stays valid, but the next call overwrites the text.
    static char town[SRV_NAME_LEN];
    std::memcpy(town, menu_OwnHost.record + NET_SETUP_TOWN, SRV_NAME_LEN);
    town[SRV_NAME_LEN - 1] = 0;
    menu_PeerText(town);
    return town;
}

// Gives a bit mask of the crests taken by the other players: crests 2 and 5 give 0x24. The own
// entry is left out, so the player can keep the present crest.
uint32_t newgame_UsedCrests()
{
    uint32_t used = 0;
    const uint8_t* settings = lobby_GetSettings();
    for (int i = 0; i < LOBBY_PLAYERS; ++i) {
        // The settings hold the player ids from byte 4 on, four bytes a slot, so slot 2 is at byte
        // 12. An id of 0 is an empty slot.
        const int32_t id = by_GetI32(settings + 4 + 4 * i);
        if (id == 0 || id == lobby_OwnId())
            continue;
        const uint8_t* e = lobby_PlayerByIndex(id);
        // The entry found must carry the id that was asked for; otherwise it is not this player's
        // data and is passed over.
        if (e && by_GetI32(e) == id)
            used |= 1u << newgame_EntryCrest(e);
    }
    return used;
}

// Returns 1 when the settings were fetched again, the caller's sign to redraw. The mark is cleared
// after the wait, so the settings' own answer does not count as a new change.
int newgame_LobbyRefresh()
{
    LobbyState* st = lobby_GetState();
    if (!st || !st->changed)
        return 0;
    refreshSettings();
    st->changed = 0;
    return 1;
}

int newgame_ChooseProfession(uint32_t flagWord)
{
    return menu_FillProfessionList(flagWord);
}

// ---- Parts of the screen --------------------------------------------------------

void newgame_ShowLobbyButtons()
{
    Lobby& l = s_lobby;
    char text[96];
    const int32_t w4 = window(4), w8 = window(8);
    l.ready = d2_WinAddTextButton(0, 0, d2_FindObject("_BUTTON_RED"), label(TXT_LOBBY_READY, text, sizeof text), w4);
    // As a toggle the button shows the ready state, which newgame_PlayerSetup() sets after each
    // click on it.
    if (D2Object* o = d2_Obj(l.ready))
        o->toggle = 1;
    l.character =
        d2_WinAddTextButton(0, 40, d2_FindObject("_BUTTON_RED"), label(TXT_LOBBY_CHARACTER, text, sizeof text), w4);
    l.leave = d2_WinAddTextButton(0, 0, d2_FindObject("_BUTTON_RED"), label(TXT_LOBBY_LEAVE, text, sizeof text), w8);
    // In a saved game the character comes from the save and cannot be changed; the screen's loop
    // tests for this as well.
    if (savedGame())
        d2_EnableObject(l.character, 0);
}

void newgame_AddChatScrollBar()
{
    // The arrows stand in window 6 and scroll the chat (window 5) a step a click; the
    // window enables them by the chat's scroll state and counts its steps in the text.
    const int32_t bar = window(6), chat = window(5);
    D2Window* b = d2_Win(bar);
    D2Window* c = d2_Win(chat);
    int32_t down = -1, up = -1, count = -1;
    // When a window is missing or the bar cannot be made, the chat window stays without linked
    // arrows.
    if (!b || !c || !sv_ValueBar(kChatBarX, kChatBarY, bar, chat, kChatStep, &down, &up, &count))
        return;
    b->downButton = down;
    b->upButton = up;
    b->lineCountText = count;
    c->lineStep = kChatStep;
}

void newgame_ShowGameInfo()
{
    const int32_t win = window(2);
    d2_ClearWindow(win, 1);
    const char* town = newgame_LobbyTown();
    char name[SRV_NAME_LEN + 16];
    // The town's name picks the graphic: "Hamburg" becomes _STADTWAPPEN_HAMBURG. An empty name, or
    // one without a graphic, falls back to Berlin.
    std::snprintf(name, sizeof name, "_STADTWAPPEN_%s", town[0] ? town : "BERLIN");
    for (char* p = name; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
    int graphic = d2_FindObject(name);
    if (graphic <= 0)
        graphic = d2_FindObject("_STADTWAPPEN_BERLIN");
    const int32_t crest = d2_WinAddShape(5, 5, graphic, win);
    // The crest starts at x 5, so its width plus 15 leaves a gap of 10 before the text.
    const int32_t x = widthOf(crest) + 15;
    const int32_t t = d2_WinAddText(x, 25, town, win);
    char players[64];
    textAt(win, x, heightOf(t, 16) + 27, "%s: %i", {label(TXT_LOBBY_PLAYERS, players, sizeof players), expectedPlayers()});
}

void newgame_ShowPlayerInfo()
{
    const int32_t win = window(3);
    d2_ClearWindow(win, 1);
    const uint8_t* listed = lobby_PlayerByIndex(lobby_OwnId());
    // The listed entry is what the others see and is preferred. The local copy stands in while the
    // list has no entry with the own id.
    const uint8_t* e = listed && by_GetI32(listed) == lobby_OwnId() ? listed : s_lobby.own;
    const int crest = newgame_EntryCrest(e);
    const int32_t shape = d2_WinAddShape(5, 10, GFX_CREST_FIRST + crest, win);
    const int32_t x = widthOf(shape) + 15;
    char title[64], first[LOBBY_NAME + 1], family[LOBBY_NAME + 1];
    const int sex = newgame_EntrySex(e);
    label(sex == 0 ? TXT_LOBBY_TITLE_MALE : TXT_LOBBY_TITLE_FEMALE, title, sizeof title);
    newgame_EntryName(e, LOBBY_VORNAME_AT, first);
    newgame_EntryName(e, LOBBY_FAMILIE_AT, family);
    const int32_t line = textAt(win, x, 10, "%s %s %s", {title, first, family});
    const int32_t h = heightOf(line, 16);
    char what[64], name[64];
    label(TXT_LOBBY_PROFESSION, what, sizeof what);
    // The profession names are numbered by code from a base for each sex, so code 3 is the text at
    // base + 3.
    label((sex == 1 ? TXT_LOBBY_PROF_FEMALE : TXT_LOBBY_PROF_MALE) + newgame_EntryProfession(e), name, sizeof name);
    textAt(win, x, h + 12, "%s: %s", {what, name});
    label(TXT_LOBBY_FAITH, what, sizeof what);
    label(TXT_LOBBY_FAITH_NAMES + newgame_EntryFaith(e), name, sizeof name);
    textAt(win, x, 2 * h + 14, "%s: %s", {what, name});
}

void newgame_ClearLobby()
{
    // The settings are fetched first, so the ids read below are current.
    refreshSettings();
    const uint8_t* settings = lobby_GetSettings();
    int last = -1;
    for (int i = 0; i < LOBBY_PLAYERS; ++i) {
        const int32_t id = by_GetI32(settings + 4 + 4 * i);
        // The own entry was just sent; emptying it would lose the player's data.
        if (id != 0 && id != lobby_OwnId())
            last = cm_RequestLobbyClearEntry(id);
    }
    // Only the last request is waited for; with no other player listed, last stays -1 and there is
    // no wait.
    if (last >= 0)
        sendAndWait(last);
}

// Builds the list anew from the settings. The old line objects go with the cleared window, so
// lines, lineIds and ownLine are reset on the way, and a skipped slot keeps -1 and cannot be
// clicked.
void newgame_ShowPlayerList()
{
    Lobby& l = s_lobby;
    const int32_t win = window(1);
    d2_ClearWindow(win, 1);
    l.ownLine = -1;
    const uint8_t* settings = lobby_GetSettings();
    int32_t y = 10;
    for (int i = 0; i < LOBBY_PLAYERS; ++i) {
        l.lines[i] = -1;
        l.lineIds[i] = 0;
        const int32_t id = by_GetI32(settings + 4 + 4 * i);
        const uint8_t* e = id ? lobby_PlayerByIndex(id) : nullptr;
        if (!e || by_GetI32(e) != id)
            continue;
        const int32_t crest = d2_WinAddShape(5, y, GFX_CREST_FIRST + newgame_EntryCrest(e), win);
        char title[64], first[LOBBY_NAME + 1], family[LOBBY_NAME + 1], ready[64] = "";
        label(newgame_EntrySex(e) == 0 ? TXT_LOBBY_TITLE_MALE : TXT_LOBBY_TITLE_FEMALE, title, sizeof title);
        newgame_EntryName(e, LOBBY_VORNAME_AT, first);
        newgame_EntryName(e, LOBBY_FAMILIE_AT, family);
        if (by_GetI32(e + LOBBY_AT_READY) == 1)
            label(TXT_LOBBY_READY_MARK, ready, sizeof ready);
        char text[256];
        std::snprintf(text, sizeof text, "%s %s %s %s", title, first, family, ready);
        const int32_t line = d2_WinAddText(widthOf(crest) + 10, y, text, win);
        l.lines[i] = line;
        l.lineIds[i] = id;
        if (id == lobby_OwnId()) {
            l.ownLine = i;
            // The own line is disabled, so the player cannot be picked as the receiver of private
            // chat.
            d2_EnableObject(line, 0);
        } else if (D2Object* o = d2_Obj(line)) {
            o->toggle = 1;
            o->button = 1;
            // The receiver is remembered by player id, so the mark returns to the right line even
            // if that player moved to another slot.
            if (id == l.target)
                d2_SetObjectValue(line, 1, 0, 0, 0);
        }
        y += heightOf(line, 16) + 5;
    }
}

void newgame_ShowChat()
{
    Lobby& l = s_lobby;
    const int32_t win = window(5);
    d2_ClearWindow(win, 1);
    // The lines go through the window's text layout, which reads their colour
    // and line codes; names and texts of peers carry no codes of their own.
    const int32_t keep = d2_CurrentWindow;
    // io_Text() writes to the current window, so the chat window is made current for the lines and
    // the caller's window is put back afterwards.
    d2_CurrentWindow = win;
    io_Text("$C");
    int count = 0;
    char privateLabel[64];
    label(TXT_LOBBY_PRIVATE, privateLabel, sizeof privateLabel);
    // The label is put inside lines that are read for codes, so it gets the same treatment as the
    // peers' texts.
    menu_PeerText(privateLabel);
    for (const LobbyChatLine* c = lobby_FirstNewChatLine(); c; c = lobby_NextChatLine()) {
        ++count;
        const uint8_t* sender = lobby_PlayerByIndex(c->sender);
        // A line takes the colour of its sender's crest, 0..7; a sender no longer in the list gets
        // 9.
        const int colour = sender && by_GetI32(sender) == c->sender ? newgame_EntryCrest(sender) : 9;
        char name[LOBBY_CHAT_NAME + 1], text[LOBBY_CHAT_TEXT + 1];
        // The fixed fields may come without a zero, so each buffer has one byte more for it.
        std::memcpy(name, c->name, LOBBY_CHAT_NAME);
        name[LOBBY_CHAT_NAME] = 0;
        std::memcpy(text, c->text, LOBBY_CHAT_TEXT);
        text[LOBBY_CHAT_TEXT] = 0;
        menu_PeerText(name);
        menu_PeerText(text);
        char line[256];
        // Value 0 is a line for everybody, any other value the receiver's id. A line from player 3
        // to player 5 is shown to those two and skipped for the rest.
        if (c->value == 0) {
            std::snprintf(line, sizeof line, "$%dFF%s: %s$A", colour, name, text);
        } else if (c->sender == lobby_OwnId() || c->value == lobby_OwnId()) {
            std::snprintf(line, sizeof line, "$%dFF%s (%s): %s$A", colour, name, privateLabel, text);
        } else {
            continue;
        }
        io_Text(line);
    }
    d2_CurrentWindow = keep;
    l.chatShown = count;
    D2Window* w = d2_Win(win);
    // Scrolls only when lines were added since the last scroll and the text is taller than the
    // window.
    if (w && count > l.chatScrolled && w->contentHeight > w->h) {
        l.chatScrolled = count;
        w->contentHeight += 24;
        d2_StepScroll(win);
    }
}

// ---- The screen -----------------------------------------------------------------

int newgame_PlayerSetup()
{
    // Returns -1 when the join fails, the connection is lost or the player leaves. 0 stands for a
    // starting game, and also for a lobby or form that is not there.
    Lobby& l = s_lobby;
    lobby_ClearChat();
    l = Lobby{};
    if (!lobby_GetState() || !lobby_GetState()->open)
        return noLobby();
    fillOwnEntry();
    int result = 0;
    // The join comes before the settings are fetched, because the check below expects the own id
    // among the listed players.
    if (newgame_Wait(cm_RequestLobbyJoin(l.own)) != 1) {
        hud_MessageBox(TXT_LOBBY_REFUSED, 256);
        return -1;
    }
    refreshSettings();
    d2_SetBackdropShape(GFX_LOBBY_BACKDROP);
    const uint8_t* found = lobby_PlayerByIndex(lobby_OwnId());
    if (!found || by_GetI32(found) != lobby_OwnId()) {
        d2_ClearBackdropShape();
        return noLobby();
    }
    l.form = d2_LoadForm(0, 0, "menu\\netlobby");
    if (l.form <= 0) {
        err_LogText("newgame_PlayerSetup(): form menu\\netlobby not loaded");
        d2_ClearBackdropShape();
        return 0;
    }
    d2_CenterForm(l.form);
    // These calls find their windows through l.form, so they have to follow the loading. The lobby
    // is cleared before the player list is drawn from it.
    newgame_AddChatScrollBar();
    newgame_ShowLobbyButtons();
    newgame_ShowGameInfo();
    newgame_ClearLobby();
    newgame_ShowPlayerInfo();
    newgame_ShowPlayerList();
    // Window 0's first object is the chat input (none when it is no input field).
    l.chatInput = d2_GetWinObject(l.form, 0, 0);
    if (!d2_IconOf(l.chatInput))
        l.chatInput = -1;
    if (l.chatInput >= 0) {
        d2_SetObjectText(l.chatInput, "");
        d2_SetInputLimit(l.chatInput, kChatLimit);
        if (D2Object* o = d2_Obj(l.chatInput))
            o->w = kChatWidth;
    }
    const int expected = expectedPlayers();
    bool done = false;
    d2_ResetClick();
    in_Key = 0;
    while (MASTER(newgame_PlayerSetup, kFlags)) {
        // Once the end is decided, a further pass sends no commands and handles no clicks.
        if (done)
            continue;
        stepChat();
        // Tested before the clicks, since their commands need a working connection.
        if (cm_IsConnectionLost()) {
            result = -1;
            done = true;
        } else if (cm_NetFlags & (CM_NET_SENDS_GAME | CM_NET_RECEIVES_GAME)) {
            // The server has started the game and refuses every lobby command from now
            // on: a list that missed the last change can no longer be brought up to date.
            done = true;
        } else if (lobby_CanStart(expected)) {
            done = true;
        } else if (clicked(l.leave)) {
            sendAndWait(cm_RequestLobbyLeave(0));
            result = -1;
            done = true;
        } else if (clicked(l.ready)) {
            const int32_t now = by_GetI32(l.own + LOBBY_AT_READY) == 1 ? 0 : 1;
            // The local entry follows the command, so a later update of the whole entry does not
            // send an old ready state.
            by_PutI32(l.own + LOBBY_AT_READY, now);
            sendAndWait(cm_RequestLobbySetValue(now));
            d2_SetObjectValue(l.ready, now, 0, 0, 0);
            done = lobby_CanStart(expected) != 0;
        } else if (clicked(l.character) && !savedGame()) {
            chooseCharacter();
        } else if (d2_ClickedObject) {
            for (int i = 0; i < LOBBY_PLAYERS; ++i) {
                if (i == l.ownLine || !clicked(l.lines[i]))
                    continue;
                // A click on the chosen player drops the choice: with id 4 chosen, a second click
                // on it sets the target back to -1.
                l.target = l.target == l.lineIds[i] ? -1 : l.lineIds[i];
                // Sets the other players' lines again, so at most one shows as chosen.
                for (int j = 0; j < LOBBY_PLAYERS; ++j)
                    if (l.lines[j] >= 0 && j != l.ownLine)
                        d2_SetObjectValue(l.lines[j], j == i && l.target > 0 ? 1 : 0, 0, 0, 0);
            }
        }
        if (!done) {
            if (LobbyState* st = lobby_GetState(); st && st->changed) {
                if (lobby_CanStart(expected)) {
                    done = true;
                } else {
                    // A change that comes in during the settings' wait stays marked for the
                    // next frame; only the settings' own answer is taken as seen.
                    const uint32_t before = lobby_ExecutedCount();
                    refreshSettings();
                    redraw();
                    // A count that went from 10 to 11 is the settings' answer alone and clears the
                    // mark; 12 means another command ran in between, so the mark stays.
                    if (lobby_ExecutedCount() - before <= 1)
                        st->changed = 0;
                }
            }
        }
        if (done)
            endLoop();
    }
    // A closed window ends the loops: this player leaves, the game does not start here.
    if (main_QuitRequested && result == 0) {
        if (!cm_IsConnectionLost())
            sendAndWait(cm_RequestLobbyLeave(0));
        // Set even without a connection, when no leave command can be sent.
        result = -1;
    }
    d2_DropInputFocus();
    d2_CloseForm(l.form);
    l.form = 0;
    // Runs for a player who leaves too, so data changed in the lobby still reaches the settings.
    toNewPlayerAndSettings();
    d2_ClearBackdropShape();
    return result;
}
