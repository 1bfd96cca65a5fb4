// The network game set-up screens: the network menus, the player count, hosting a
// new or saved game, the search of the local network and joining by address.
#include "app/menus_network.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/menus_windows.h"
#include "app/options_slots.h"
#include "app/menus_newgame.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_session.h"
#include "base/error.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "hud/hud_box.h"
#include "hud/io_text.h"
#include "platform/profile.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_textwin.h"
#include "units/d2.v1/d2_windows.h"
#include "world/save/ls_file.h"

// Runs the menus that set up a network game, with the screens as frame loops nested inside one
// another. A screen that returns 1 has prepared a game, and the menus around it then close too; 0
// brings the calling menu back. The two choice menus share chooseLine() and differ in their texts
// and in the function run for a clicked line. Hosting fills the set-up record, host address, game
// file and own host entry from local choices, while the search copies them from the chosen
// announcement. The mode byte is assigned by the first menu, and the inner screens add their bits
// to it.
SavedPlayerInfo menu_SavedPlayer;
srv_SetupRecord& menu_Setup = main_SetupRecord;
NetHostEntry menu_OwnHost;
char menu_HostAddress[MENU_HOST_ADDRESS];
char menu_NetGameFile[MENU_GAME_FILE];
uint8_t menu_NetHumans;
const char* const menu_Loopback = "127.0.0.1";

namespace {

enum : uint32_t { KEY_ESCAPE = 1, KEY_ENTER = 28 };
constexpr uint32_t kFlags = 0x24087;
constexpr int32_t kVersionFamily = 65620;
// Counted from the end of the last search. With the 3500 ms of the search itself, automatic
// searches start about 24.5 seconds apart.
constexpr uint32_t kSearchEveryMs = 21000;
// A search listens a little longer than the server's announcement period (a pass
// over 3000 ms), so a refresh never drops a game that is still announced.
constexpr int kSearchMs = 3500, kSearchRoom = 8;
// Row height of the list: the crest of found[k] sits at 128 * k, so found[2] starts at 256.
constexpr int32_t kRow = 128;

enum {
    TXT_NET_HEAD = 7333, TXT_NET_HOST = 7334, TXT_NET_JOIN = 7335, TXT_NET_SAVED = 7336,
    TXT_NET_HOST_SAVED = 7337, TXT_NET_JOIN_SAVED = 7338, TXT_NET_ADDRESS = 7342, TXT_NET_CONFIRM = 7344,
    TXT_NET_ENTRY = 7356, TXT_COUNT_HEAD = 6837, TXT_CONFIRM = 125, TXT_BACK = 126,
    GFX_BACKDROP = 1943, FONT_ENTRY = 83,
};

// Port and Host are both looked up here. An empty main_IniPath falls back to the file name alone.
const char* iniPath()
{
    return main_IniPath[0] ? main_IniPath : "game.INI";
}

// Asks for one loop level to be unwound. The loops also keep a done flag, so a pass that still
// comes after this call does nothing more.
void leave()
{
    main_Master.unwindCount = 1;
}

// Buttons that could not be made are kept as -1. The first test keeps such a number from matching,
// so callers need not check it themselves.
bool clicked(int32_t object)
{
    return object >= 0 && d2_ClickedObject && d2_ClickedObject->number == object;
}

bool cancelled()
{
    return in_Mouse.rclick || in_Key == KEY_ESCAPE;
}

// Gives 0 for a failed load, whatever non-positive number came back, so callers can test the form
// as a truth value. The caller closes the form.
int32_t openForm(const char* name, const char* who)
{
    const int32_t form = d2_LoadForm(0, 0, name);
    if (form <= 0) {
        char line[160];
        std::snprintf(line, sizeof line, "%s(): form %s not loaded", who, name);
        err_LogText(line);
        return 0;
    }
    d2_CenterForm(form);
    return form;
}

// The search screen's label texts, found by name: the numbers next to the
// network texts belong to the session's boxes (server and connection failures).
const char* const kSearchWait = "_NETZ_SUCHE_LAEUFT";
const char* const kSearchJoin = "_NETZ_BEITRETEN";
const char* const kSearchRefresh = "_NETZ_AKTUALISIEREN";
const char* const kSearchAddress = "_NETZ_PER_ADRESSE";

// A missing label yields an empty string instead of null, so the result can be handed on as a
// caption directly.
const char* labelText(const char* name)
{
    const int id = txt_FindLabel(name);
    return id >= 0 ? main_Text(id) : "";
}

// A text button of a label text in the window.
int32_t labelButton(int32_t window, int32_t x, int32_t y, const char* name)
{
    return d2_WinAddTextButton(x, y, d2_FindObject("_BUTTON_RED"), labelText(name), window);
}

// The network menus: a heading and selectable lines of texts, one radio group;
// run() opens the screen of a clicked line and tells whether it set a game up.
int chooseLine(const char* who, const int (&texts)[3], int count, int (*run)(int line))
{
    // The caption who serves the log line and the master loop alike, because two menus run through
    // this one function.
    const int32_t form = openForm("Menu\\CHOOSENETWORK", who);
    if (!form)
        return 0;
    std::vector<int32_t> lines;
    int32_t group = -1;
    if (d2_SetForm(form, 0)) {
        const int32_t win = d2_CurrentWindow;
        io_Text(TXT_NET_HEAD);
        for (int i = 0; i < count; ++i) {
            // Objects already in the window are counted before the text is written, so the search
            // for buttons starts at those this text makes.
            const int32_t before = menu_WindowObjectCount(win);
            io_Text(texts[i]);
            std::vector<int32_t> made = menu_WindowObjects(win, D2T_TEXTBUTTON, before);
            // A text without a button still takes a place, as -1. That keeps the index in lines
            // equal to the line number handed to run().
            lines.push_back(made.empty() ? -1 : made.front());
            // The first button that exists opens the radio group and later ones join it, so a line
            // without a button does no harm.
            if (!made.empty()) {
                if (group < 0)
                    group = d2_CreateRadioGroup(1, made.front());
                else
                    d2_AddToRadioGroup(group, made.front());
            }
        }
    }
    int result = 0;
    bool done = false;
    d2_ResetClick();
    while (MASTER(master_Loop(who), kFlags)) {
        if (done)
            continue;
        d2_UpdateRadioGroup(group);
        if (cancelled()) {
            done = true;
            leave();
            continue;
        }
        for (int i = 0; i < int(lines.size()); ++i) {
            if (!clicked(lines[i]))
                continue;
            // The inner screen runs its own loop inside this call, so this form stays hidden until
            // run() returns.
            d2_ShowForm(form, 0);
            const int r = run(i);
            d2_ShowForm(form, 1);
            // Click and key are dropped because they may be the ones that closed the inner screen:
            // an Escape left standing would make cancelled() true here and close this menu as
            // well.
            d2_ResetClick();
            in_Key = 0;
            // A game is set up, so this menu closes and passes the 1 upwards. After a 0 it stays
            // open for another choice.
            if (r == 1) {
                result = 1;
                done = true;
                leave();
            }
            break;
        }
    }
    d2_ClearRadioGroup(group);
    d2_CloseForm(form);
    return result;
}

// The mode byte is assigned, not or-ed, so bits of an abandoned choice are gone before the inner
// screens add theirs. Hosting a new game ends at 0x05 | 0x10 = 0x15, hosting a saved one at 0x04 |
// 0x50 = 0x54.
int runNetworkLine(int line)
{
    if (line == 2) {
        main_Spine.modeByte = 0x04;
        return menu_NetworkSavegameMenu();
    }
    main_Spine.modeByte = 0x05;
    return line == 0 ? menu_HostNewNetworkGame() : menu_SearchNetworkGames(0);
}

// Reached with the mode byte at 0x04. Joining a saved game from the list adds 0x40, which gives
// 0x44.
int runSavedLine(int line)
{
    return line == 0 ? menu_HostNetworkSavegame() : menu_SearchNetworkGames(1);
}

// A port in main_Start wins over the profile file. 0 there means none was given, and 7531 is used
// when the file has no entry either.
int port()
{
    return main_Start.port ? main_Start.port : prof_GetInt(iniPath(), "Network", "Port", 7531);
}

void setHostToLoopback()
{
    std::snprintf(menu_HostAddress, sizeof menu_HostAddress, "%s", menu_Loopback);
}

// Needs menu_HostAddress and menu_Setup filled beforehand, since both are copied here. Later
// changes to them do not reach menu_OwnHost.
void toOwnHost(int kind)
{
    // The entry is zeroed and at most its address size less one is copied, so a long address is
    // cut and still ends in a zero.
    std::memset(&menu_OwnHost, 0, sizeof menu_OwnHost);
    std::memcpy(menu_OwnHost.address, menu_HostAddress, strnlen(menu_HostAddress, sizeof menu_OwnHost.address - 1));
    srv_PackSetup(&menu_Setup, menu_OwnHost.record);
    menu_OwnHost.contents = kind;
}

// Reads the header of this machine's network savegame of that name.
int readNetworkHeader(const char* saveName, SaveHeaderInfo* out)
{
    // Folder and extension take 17 + 4 characters; with a name of up to 259 and the final zero
    // that is 281, within the 292 of this buffer.
    char path[MENU_GAME_FILE + 32];
    std::snprintf(path, sizeof path, "Gamedata\\network\\%s.SAV", saveName);
    VfsFile* f = vfs_Tfopen(path, "rb");
    if (!f)
        return 0;
    const int ok = ls_LoadHeader(f, out);
    vfs_fclose(f);
    return ok ? 1 : 0;
}

// A name field of a received record, terminated, made safe.
void fieldText(const uint8_t* at, char out[SRV_NAME_LEN])
{
    // A received field may use all its bytes and have no zero at its end. The last byte is
    // overwritten before menu_PeerText() walks the string.
    std::memcpy(out, at, SRV_NAME_LEN);
    out[SRV_NAME_LEN - 1] = 0;
    menu_PeerText(out);
}

// The cast matters for letters beyond ASCII: a negative char passed to toupper() is undefined.
void upper(char* s)
{
    for (; *s; ++s)
        *s = char(std::toupper(static_cast<unsigned char>(*s)));
}

}  // namespace

// ---- Building blocks ------------------------------------------------------------

int menu_PeerText(char* text)
{
    // Works in place, one character for one, so the length stays the same. "a$b%" becomes "a?b?"
    // and gives 2; a null pointer gives 0.
    int n = 0;
    for (char* p = text; p && *p; ++p) {
        if (*p == '$' || *p == '%' || *p == '{') {
            *p = '?';
            ++n;
        }
    }
    return n;
}

void menu_SetupBytes(uint8_t out[SRV_SETUP_SIZE])
{
    srv_PackSetup(&menu_Setup, out);
}

void menu_SetupFromHeader(const SaveHeaderInfo& h, const char* saveName, int portNumber, srv_SetupRecord* out)
{
    // The town goes through a local copy so that it surely ends in a zero. The header's checks go
    // into the record unchanged; menu_HostListed() compares them on the joining machine.
    char town[SRV_NAME_LEN];
    std::memcpy(town, h.stadt, SRV_NAME_LEN);
    town[SRV_NAME_LEN - 1] = 0;
    srv_FillSetup(out, SRV_SETUP_SAVED, town, h.menschen, portNumber, saveName, h.pruefsummen);
}

void menu_SavedPlayerFromHeader(const SaveHeaderInfo& h, SavedPlayerInfo* out)
{
    // Zeroed first, so the fields an older header lacks stay empty or 0, and the names, copied one
    // byte short of their size, end in a zero.
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->firstName, h.vorname, sizeof out->firstName - 1);
    out->profession = h.beruf;
    out->sex = h.geschlecht;
    if (h.version >= kVersionFamily) {
        std::memcpy(out->familyName, h.name, sizeof out->familyName - 1);
        out->faith = h.glaube;
        out->crest = h.wappen;
    }
}

bool menu_HostListed(const NetHostEntry& e, int savegameFlag, MenuHeaderReader read)
{
    // The kind is compared first, and for new games nothing else counts. Saved games go on to the
    // name, the local file and the checks, cheapest test first.
    if (e.contents != (savegameFlag ? NET_CONTENTS_SAVED : NET_CONTENTS_NEW))
        return false;
    if (!savegameFlag)
        return true;
    srv_SetupRecord r;
    srv_UnpackSetup(e.record, &r);
    char name[SRV_NAME_LEN];
    std::memcpy(name, r.savegame, SRV_NAME_LEN);
    name[SRV_NAME_LEN - 1] = 0;
    // The announced name becomes part of a file path in the reader. An empty name, or one with a
    // separator, a colon or "..", is refused before a file is opened.
    if (!name[0] || std::strpbrk(name, "/\\:") || std::strstr(name, ".."))
        return false;
    SaveHeaderInfo h{};
    if (!(read ? read : readNetworkHeader)(name, &h))
        return false;
    // One check per human player is compared, limited to the size of the array. With three players
    // checks 0 to 2 must agree, and the rest are ignored.
    const int n = h.menschen > int(SRV_CHECKS) ? int(SRV_CHECKS) : int(h.menschen);
    for (int i = 0; i < n; ++i)
        if (h.pruefsummen[i] != r.checks[i])
            return false;
    return true;
}

bool menu_HostSelectable(const NetHostEntry& e)
{
    if (e.contents != NET_CONTENTS_NEW)
        return true;
    // With four players expected, three connected leave the game open and four close it.
    srv_SetupRecord r;
    srv_UnpackSetup(e.record, &r);
    return r.connected < r.expected;
}

// ---- Screens --------------------------------------------------------------------

int menu_NetworkMenu()
{
    // The order is the line number that runNetworkLine() decides by, so the two must be changed
    // together.
    static const int texts[3] = {TXT_NET_HOST, TXT_NET_JOIN, TXT_NET_SAVED};
    return chooseLine("menu_NetworkMenu", texts, 3, runNetworkLine);
}

int menu_NetworkSavegameMenu()
{
    // The 0 fills the array of three that chooseLine() takes; the count of 2 keeps it from being
    // written as a text.
    static const int texts[3] = {TXT_NET_HOST_SAVED, TXT_NET_JOIN_SAVED, 0};
    return chooseLine("menu_NetworkSavegameMenu", texts, 2, runSavedLine);
}

int menu_ChoosePlayerCount()
{
    const int32_t form = openForm("Menu\\CHOOSE_PLAYERCOUNT", "menu_ChoosePlayerCount");
    if (!form)
        return 0;
    // 0 before any choice, or 1, is raised to the smallest network game. A number chosen earlier
    // is offered again.
    if (menu_NetHumans <= 1)
        menu_NetHumans = 2;
    const int32_t input = d2_GetWinObject(form, 0, 0);
    if (D2InputIcon* ic = d2_IconOf(input)) {
        ic->minimum = 2;
        ic->maximum = 8;
        ic->value = menu_NetHumans;
    }
    if (d2_SetForm(form, 1))
        io_Text(TXT_COUNT_HEAD);
    // The confirm and back words as the lines clicked with codes 2 and 1.
    if (d2_SetForm(form, 2))
        io_Text("%ia[%s]$A%in[%s]", {io_Id(TXT_CONFIRM), io_Id(TXT_BACK)});
    int result = 0;
    bool done = false;
    d2_ResetClick();
    while (MASTER(menu_ChoosePlayerCount, kFlags)) {
        if (done)
            continue;
        const int32_t code = d2_ClickedGraphic;
        if (code == 2) {
            // The value is limited before it is narrowed to a byte: 300 becomes 8, where a plain
            // cast would give 44. Without an input icon the number from before stays.
            if (D2InputIcon* ic = d2_IconOf(input)) {
                int v = ic->value;
                menu_NetHumans = uint8_t(v < 2 ? 2 : v > 8 ? 8 : v);
            }
            d2_ShowForm(form, 0);
            result = 1;
            done = true;
        } else if (code == 1 || cancelled()) {
            done = true;
        }
        if (done)
            leave();
    }
    d2_CloseForm(form);
    return result;
}

int menu_HostNewNetworkGame()
{
    if (menu_ChoosePlayerCount() != 1)
        return 0;
    // The second 1 marks a network game: menu_ChooseCity() then ends with the town alone and skips
    // difficulty and history. On a step back the menu backdrop must be set again after the 3D
    // scene.
    if (menu_ChooseCity(1, 1) != 1) {
        d2_SetBackdropShape(GFX_BACKDROP);
        return 0;
    }
    // Starts zeroed, and at most SRV_NAME_LEN - 1 characters are copied, so the town ends in a
    // zero.
    char town[SRV_NAME_LEN] = {};
    std::memcpy(town, main_Start.town, strnlen(main_Start.town, SRV_NAME_LEN - 1));
    std::snprintf(menu_NetGameFile, sizeof menu_NetGameFile, "%s/%s.net", "gamedata/cities", town);
    setHostToLoopback();
    main_Spine.modeByte |= 0x10;
    srv_FillSetup(&menu_Setup, SRV_SETUP_NEW, town, menu_NetHumans, port(), nullptr, nullptr);
    toOwnHost(NET_CONTENTS_NEW);
    return 1;
}

int menu_HostNetworkSavegame()
{
    if (opt_LoadNetworkGameMenu() != 1)
        return 0;
    // The game is the one chosen in the load menu: its name without folder or extension.
    std::snprintf(menu_NetGameFile, sizeof menu_NetGameFile, "%s", opt_ChosenNetworkName);
    SaveHeaderInfo h{};
    // Read before the mode byte, the address and the set-up record are touched, so an unreadable
    // savegame leaves those as they were.
    if (!readNetworkHeader(menu_NetGameFile, &h)) {
        char line[MENU_GAME_FILE + 80];
        std::snprintf(line, sizeof line, "menu_HostNetworkSavegame(): savegame %s cannot be read", menu_NetGameFile);
        err_LogText(line);
        return 0;
    }
    setHostToLoopback();
    main_Spine.modeByte |= 0x50;
    menu_SetupFromHeader(h, menu_NetGameFile, port(), &menu_Setup);
    // Taken from the finished record instead of the header, so the player count and the announced
    // record cannot differ.
    menu_NetHumans = menu_Setup.expected;
    toOwnHost(NET_CONTENTS_SAVED);
    menu_SavedPlayerFromHeader(h, &menu_SavedPlayer);
    return 1;
}

int menu_JoinByAddress()
{
    char address[MENU_HOST_ADDRESS];
    // Offers the address used last, or the loopback address when none is stored. It is also the
    // fallback if the input field gives no text.
    prof_GetString(iniPath(), "Network", "Host", menu_Loopback, address, sizeof address);
    const int32_t form = openForm("Menu\\CHOOSENETWORK_IP", "menu_JoinByAddress");
    if (!form)
        return 0;
    if (d2_SetForm(form, 2))
        io_Text(TXT_NET_ADDRESS);
    // An object without an input icon is not a field to type in; -1 then skips the preset text and
    // the focus.
    int32_t input = d2_GetWinObject(form, 0, 0);
    if (!d2_IconOf(input))
        input = -1;
    if (input >= 0) {
        d2_SetObjectText(input, address);
        d2_UpdateInputFocus(input);
    }
    int32_t confirm = -1;
    if (d2_SetForm(form, 1)) {
        const int32_t win = d2_CurrentWindow;
        const int32_t before = menu_WindowObjectCount(win);
        io_Text(TXT_NET_CONFIRM);
        menu_LayOutWindow(win);
        std::vector<int32_t> made = menu_WindowObjects(win, D2T_TEXTBUTTON, before);
        if (!made.empty())
            confirm = made.front();
    }
    int result = 0;
    bool done = false;
    // The focus of the previous pass. A change without a mouse click is how the loop notices an
    // Enter that the field took itself.
    int32_t focus = d2_FocusIcon;
    d2_ResetClick();
    in_Key = 0;
    while (MASTER(menu_JoinByAddress, kFlags)) {
        if (done)
            continue;
        // The focused field takes Enter itself and lets the focus go.
        const bool enter = in_Key == KEY_ENTER ||
                           (focus >= 0 && d2_FocusIcon != focus && !in_Mouse.lclick && !in_Mouse.lpressed &&
                            !in_Mouse.rclick);
        // Tested before Enter: should Escape also take the focus away, the focus test would read
        // it as a confirmation, as it rules out mouse clicks alone.
        if (cancelled()) {
            done = true;
        } else if (enter || clicked(confirm)) {
            const char* text = d2_GetObjectText(input);
            std::snprintf(menu_HostAddress, sizeof menu_HostAddress, "%s", text ? text : address);
            // Stored at once, so the next visit, and the next program run, start with this
            // address.
            prof_WriteString(iniPath(), "Network", "Host", menu_HostAddress);
            result = 1;
            done = true;
        }
        // Updated at the end of the pass, so the next one compares against what it was here.
        focus = d2_FocusIcon;
        if (done)
            leave();
    }
    d2_DropInputFocus();
    d2_CloseForm(form);
    return result;
}

namespace {

// State of the search screen. crests pairs a radio position with its index in found, because
// entries that are not listed leave gaps: if found[1] is left out, radio position 1 stands for
// found[2].
struct SearchScreen {
    int32_t form = 0;
    int32_t join = -1, refresh = -1, byAddress = -1;
    int32_t group = -1;
    NetHostEntry found[kSearchRoom];
    int count = 0;
    std::vector<std::pair<int32_t, int>> crests;    // object, entry
};

void fillList(SearchScreen& s, int flag)
{
    const int32_t list = d2_GetFormWindow(s.form, 2);
    // Group and crests refer to objects of the list window, so they are dropped before the window
    // is cleared and built anew.
    d2_ClearRadioGroup(s.group);
    s.group = -1;
    s.crests.clear();
    d2_ClearWindow(list, 1);
    for (int k = 0; k < s.count; ++k) {
        const NetHostEntry& e = s.found[k];
        if (!menu_HostListed(e, flag))
            continue;
        srv_SetupRecord r;
        srv_UnpackSetup(e.record, &r);
        char town[SRV_NAME_LEN], address[sizeof e.address + 1];
        fieldText(e.record + NET_SETUP_TOWN, town);
        // The address field may be full without a final zero, hence the local copy that is one
        // byte longer.
        std::memcpy(address, e.address, sizeof e.address);
        address[sizeof e.address] = 0;
        menu_PeerText(address);
        char name[SRV_NAME_LEN + 16];
        std::snprintf(name, sizeof name, "_STADTWAPPEN_%s", town);
        upper(name);
        // The crest graphic is looked up by the town's name in capitals. A town without one shows
        // the Berlin crest, so the row can still be chosen.
        int graphic = d2_FindObject(name);
        if (graphic <= 0)
            graphic = d2_FindObject("_STADTWAPPEN_BERLIN");
        const int32_t crest = d2_WinAddShape(8, kRow * k, graphic, list);
        // A full new game stays visible but disabled, and selectedEntry() turns a disabled crest
        // down.
        if (D2Object* o = d2_Obj(crest)) {
            o->button = 1;
            if (!menu_HostSelectable(e))
                d2_EnableObject(crest, 0);
        }
        if (crest >= 0) {
            s.crests.push_back({crest, k});
            if (s.group < 0)
                s.group = d2_CreateRadioGroup(1, crest);
            else
                d2_AddToRadioGroup(s.group, crest);
        }
        const int32_t child = d2_WinAddWindow(136, 12 + kRow * k, 400, 120, D2W_TEXT, list);
        if (D2Window* w = d2_Win(child)) {
            w->font = FONT_ENTRY;
            d2_CurrentWindow = child;
            io_Text(TXT_NET_ENTRY, {address, town, int(r.expected)});
        }
    }
    // Nothing is chosen after a rebuild, so each refresh drops the player's selection and the join
    // button goes off until a new one is made.
    d2_SetRadioGroupSelection(s.group, -1);
}

void search(SearchScreen& s, int flag)
{
    // The search blocks for kSearchMs without a frame loop here, so the box is put up before it
    // and closed after it.
    const int32_t box = hud_WaitBox(labelText(kSearchWait), 0);
    s.count = net_SearchHosts(NET_SEARCH_PORT, kSearchMs, s.found, kSearchRoom);
    // A failed search counts as no games found, and the list is simply emptied.
    if (s.count < 0)
        s.count = 0;
    if (box > 0)
        d2_CloseForm(box);
    fillList(s, flag);
}

// The chosen entry's index, -1 none.
int selectedEntry(const SearchScreen& s)
{
    const int32_t sel = d2_GetRadioGroupSelection(s.group);
    if (sel < 0 || sel >= int(s.crests.size()))
        return -1;
    const D2Object* o = d2_Obj(s.crests[sel].first);
    return o && !o->disabled ? s.crests[sel].second : -1;
}

}  // namespace

int menu_SearchNetworkGames(int flag)
{
    // The button numbers stay -1 if their window is missing, and clicked() then ignores them.
    SearchScreen s;
    s.form = d2_LoadForm(0, 0, "Menu\\SEARCH_NETWORK");
    if (s.form <= 0) {
        err_LogText("menu_SearchNetworkGames(): form Menu\\SEARCH_NETWORK not loaded");
        return 0;
    }
    d2_SetWindowPos(s.form, 1);
    d2_SetFormPosition(s.form, 2);
    if (d2_SetForm(s.form, 1))
        io_Text(TXT_NET_HEAD);
    if (d2_SetForm(s.form, 3)) {
        const int32_t win = d2_CurrentWindow;
        s.join = labelButton(win, 0, 0, kSearchJoin);
        s.refresh = labelButton(win, 0, 40, kSearchRefresh);
        s.byAddress = labelButton(win, 0, 80, kSearchAddress);
    }
    search(s, flag);
    uint32_t searched = tb_Milliseconds();
    int result = 0;
    bool done = false;
    d2_ResetClick();
    while (MASTER(menu_SearchNetworkGames, kFlags)) {
        if (done)
            continue;
        d2_UpdateRadioGroup(s.group);
        const int chosen = selectedEntry(s);
        // Set again in each pass, since the selection may change by a click or vanish with a
        // refresh.
        d2_EnableObject(s.join, chosen >= 0 ? 1 : 0);
        if (cancelled()) {
            done = true;
        } else if (clicked(s.join) && chosen >= 0) {
            const NetHostEntry& e = s.found[chosen];
            std::memcpy(menu_HostAddress, e.address, sizeof e.address);
            menu_HostAddress[sizeof e.address] = 0;
            prof_WriteString(iniPath(), "Network", "Host", menu_HostAddress);
            // The whole announcement is kept, with its record and kind, as toOwnHost() would build
            // it for a game hosted here.
            menu_OwnHost = e;
            // The game's set-up as announced: the session starts the world from its town.
            srv_UnpackSetup(e.record, &menu_Setup);
            if (flag && e.contents == NET_CONTENTS_SAVED) {
                srv_SetupRecord r;
                srv_UnpackSetup(e.record, &r);
                char name[SRV_NAME_LEN];
                fieldText(e.record + NET_SETUP_SAVEGAME, name);
                std::snprintf(menu_NetGameFile, sizeof menu_NetGameFile, "%s", name);
                main_Spine.modeByte |= 0x40;
                // The player's identity comes from this machine's copy of the savegame, not from
                // the host. If it cannot be read, menu_SavedPlayer keeps what it held.
                SaveHeaderInfo h{};
                if (readNetworkHeader(name, &h))
                    menu_SavedPlayerFromHeader(h, &menu_SavedPlayer);
            }
            result = 1;
            done = true;
        } else if (clicked(s.byAddress)) {
            // The address screen stores the address itself; its 1 ends this screen too, its 0
            // returns to the list.
            d2_ShowForm(s.form, 0);
            const int r = menu_JoinByAddress();
            d2_ShowForm(s.form, 1);
            d2_ResetClick();
            if (r == 1) {
                result = 1;
                done = true;
            }
        } else if (clicked(s.refresh) || tb_Milliseconds() - searched >= kSearchEveryMs) {
            search(s, flag);
            searched = tb_Milliseconds();
            // Clicks that came in during the blocking search are dropped, so they do not hit the
            // rebuilt list.
            d2_ResetClick();
        }
        if (done)
            leave();
    }
    d2_ClearRadioGroup(s.group);
    d2_CloseForm(s.form);
    return result;
}
