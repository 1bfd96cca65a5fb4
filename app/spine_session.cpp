// The session loop: the server and the connection, the lobby, the world built
// behind the loading screen, the start money, and the rounds of round start,
// the local human's turn, the rest of the day, the council and the round end.
#include "app/spine_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/menus_network.h"
#include "app/newgame_lobby.h"
#include "app/new_player.h"
#include "app/options.h"
#include "app/options_slots.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_loading.h"
#include "app/spine_pending.h"
#include "app/spine_round.h"
#include "app/spine_waits.h"
#include "base/error.h"
#include "base/random.h"
#include "base/timebase.h"
#include "events/core/he_bar.h"
#include "events/core/he_periodic.h"
#include "events/core/he_records.h"
#include "hud/d2_gui_pending.h"
#include "hud/hud_box.h"
#include "hud/hud_keys.h"
#include "hud/hud_panel.h"
#include "hud/hud_session.h"
#include "platform/paths.h"
#include "politics/mis_history_menus.h"
#include "politics/pol_session.h"
#include "world/hooks/pol_setup_hooks.h"
#include "screens/ft_session.h"
#include "town/init_location.h"
#include "town/lc_townview.h"
#include "town/lc_townview_pending.h"
#include "town/sv_session.h"
#include "town/sv_weather.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_view.h"
#include "units/net/tcpstream.h"
#include "units/net/udpsearch.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_netstart.h"
#include "world/init_newgame.h"
#include "world/init_scene.h"
#include "world/init_stadt.h"
#include "world/main_savestate.h"
#include "world/save/ls_file.h"

// Read by main_Session when the mode asks for a loaded game.
char main_SaveGamePath[260] = "";
MainSessionHooks main_SessionHooks = {};

namespace {

// The bits of main_Spine.modeByte. Several can be set together, such as M_NET with M_HOST.
enum : uint8_t {
    M_NEW = 0x01, M_LOAD = 0x02, M_NET = 0x04, M_WORK = 0x08, M_HOST = 0x10, M_NET_SAVE = 0x40, M_TUTORIAL = 0x80,
};
enum {
    TEXT_NO_SERVER = 7339, TEXT_NO_CONNECTION = 7340, TEXT_BAD_SAVEGAME = 7364, TEXT_STARTING = 16373,
    SYS_SET_TIME = 3, SYS_TURN_START = 1, SYS_SAVE = 15, SERVER_WAIT_MS = 2500, LOBBY_LEFT_WAIT_MS = 1000,
    MAX_ROUNDS = 800, BROADCAST_PORT = 12345, HE_TUTORIAL = 135, CUT_COUNCIL = 1,
};
constexpr uint32_t kRoundFlags = 0x20007;
constexpr uint32_t kServerFailFlags = 0x66087;
constexpr uint32_t kLoadFailFlags = 0x46086;
constexpr uint32_t kWaitFlags = 0x24087;
constexpr uint32_t kNetSyncFlags = 0x67fff;
constexpr int kHumanHere = 6, kHumanElsewhere = 7;
constexpr int32_t kStartMoneyBase = 250, kMoMoney = 750000;

void sleepMs(uint32_t ms)
{
    if (main_SessionHooks.sleepMs)
        main_SessionHooks.sleepMs(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The address the network set-up chose (the host's own loopback, a found game's
// host); the start setting when the set-up chose none (the IP switch).
const char* hostAddress()
{
    return menu_HostAddress[0] ? menu_HostAddress : main_Start.host;
}

bool stopped()
{
    return main_Spine.sessionStop != 0;
}

// Single player does the work itself. On the network either the mode's work bit or the
// connection's flag is enough.
bool globalWork()
{
    const uint8_t mode = main_Spine.modeByte;
    if (!(mode & M_NET))
        return true;
    return (mode & M_WORK) || (cm_NetFlags & CM_NET_GLOBAL_WORK);
}

// The time sits at the start of the 124 data bytes and the rest stays zero. The call comes back
// only after the wait for the command's slot.
void setTime(const GameTime& t)
{
    uint8_t data[124] = {};
    std::memcpy(data, &t, sizeof t);
    main_WaitSlot(cm_RequestSysMessage(SYS_SET_TIME, data));
}

// The time command of each half hour from now up to 23:00, each waited for.
void runRestOfDay(GameTime* t)
{
    // Only the hour is tested: from 21:40 the commands are 22:10, 22:40 and 23:10, and from 23:00
    // on there are none. The caller's time is moved along, so endOfRound can count on from it.
    while (t->stunde < 23) {
        gm_AddTime(t, 0, 30, 0);
        main_WaitSlot(cm_RequestSetTime(t));
    }
}

bool localHuman(int index)
{
    return index >= 0 && index < GM_MAX_SPIELER && SpielerTab[index].index != GM_NO_SPIELER &&
           SpielerTab[index].art == kHumanHere;
}

// Stays where it is when the current entry already fits. With no local human left the index ends
// at GM_MAX_SPIELER, which localHuman refuses, so the round goes on without a turn.
void advanceToLocalHuman()
{
    while (AktSpieler < GM_MAX_SPIELER && !localHuman(AktSpieler) && !stopped())
        ++AktSpieler;
}

bool human(const Spieler& s)
{
    return s.index != GM_NO_SPIELER && (s.art == kHumanHere || s.art == kHumanElsewhere);
}

// Ends the session without a repeat; hostServer's caller only has to return.
void showServerFailure()
{
    main_Master.flagWord = kServerFailFlags;
    hud_MessageBox(TEXT_NO_SERVER, HUD_BOX_PLAIN);
    main_Spine.sessionRepeat = 0;
    main_Spine.sessionStop = 1;
}

// Loading the server, the box meanwhile, the wait until it listens. False: back to the menu.
bool hostServer()
{
    // Result 1 is reported before the waiting box opens. Any other failure has to close that box
    // first, so that it does not remain under the message.
    const int started = main_StartServer();
    if (started == 1) {
        showServerFailure();
        return false;
    }
    const int box = hud_WaitBox(TEXT_STARTING, HUD_BOX_PLAIN);
    if (started != 0) {
        if (box >= 0)
            d2_CloseForm(box);
        showServerFailure();
        return false;
    }
    sleepMs(SERVER_WAIT_MS);
    net_OpenBroadcast(BROADCAST_PORT);
    nt_Connect(hostAddress(), main_Start.port);
    if (box >= 0)
        d2_CloseForm(box);
    return true;
}

void giveStartMoney()
{
    // Difficulty 2 gives 250 * (5 - 2) = 750 credits, and each step up takes 250 away. The money
    // flag replaces the sum with 750000 whatever the difficulty.
    const int32_t credits = main_Start.moneyFlag ? kMoMoney : kStartMoneyBase * (5 - main_Spine.difficulty);
    const int32_t amount = eval_Credits2Geld(credits, 0);
    // All payments travel in one batch and are waited for together; dead humans get nothing.
    cm_BeginBatch();
    for (const Spieler& s : SpielerTab)
        if (human(s) && s.lebt != 0)
            cm_RequestPayChecked(s.id, -1, 0, amount);
    cm_EndBatch();
    main_WaitBatch();
}

int countHumans()
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += human(s) ? 1 : 0;
    return n;
}

// The network start creates the local player from init_Spiel: the lobby left his
// entry (names, crest index, profession, sex, faith) in the new player's record.
void netPlayerSetup()
{
    const NewPlayerRecord& np = main_NewPlayer;
    // A crest outside 0 to 7 falls back to 0.
    init_Spiel.wappen = np.crest >= 0 && np.crest < 8 ? int(np.crest) : 0;
    // The precision limits how much of the source is read as well as written, so a name that fills
    // its field without a terminator does no harm.
    std::snprintf(init_Spiel.vorname, sizeof init_Spiel.vorname, "%.*s", int(sizeof init_Spiel.vorname - 1),
                  np.firstName);
    std::snprintf(init_Spiel.name, sizeof init_Spiel.name, "%.*s", int(sizeof init_Spiel.name - 1), np.familyName);
    init_Spiel.beruf = np.profession;
    init_Spiel.geschlecht = np.sex;
    init_Spiel.glaube = np.faith;
}

// A new single-player game from the town's start file; an unreadable one ends the program.
void newTown()
{
    char path[MAIN_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s/%s.cty", "gamedata/cities", main_Start.town);
    if (!ls_LoadGame(path, 2)) {
        char line[MAIN_PATH_SIZE + 64];
        std::snprintf(line, sizeof line, "main_Session(): the town start file %s cannot be read", path);
        err_FatalExit(__FILE__, __LINE__, line);
    }
    // The dynasty must exist before countHumans runs, or the new player would be missing from the
    // count that init_NewGame finds in init_Spiel.
    main_CreateDynasty();
    init_Spiel.gameMode = main_Spine.modeByte;
    init_Spiel.menschen = countHumans();
    init_Spiel.moMoney = main_Start.moneyFlag != 0;
    init_NewGame(0);
    init_LocalData();
    init_FillMarkt(0);
    main_SetLoadingProgress(100);
}

// The stored location of a loaded game.
void gotoStoredLocation()
{
    // -1 means that no location was stored. A building that no longer exists leaves the view
    // alone, and a missing object falls back to its building. The scene is made ready before the
    // view goes there.
    if (ls_HeaderInfo.ortGebaeude == -1)
        return;
    GebaeudeInst* building = gm_GetGebaeude(ls_HeaderInfo.ortGebaeude);
    if (!building)
        return;
    ObjektInst* object = ls_HeaderInfo.ortObjekt != -1 ? gm_GetObjekt(ls_HeaderInfo.ortObjekt) : nullptr;
    if (object) {
        init_EnsureObjectScene(object);
        hud_GotoLocation(building, object->id, "");
    } else {
        init_EnsureBuildingScene(building);
        hud_GotoLocation(building, -1, "");
    }
    main_Master.skipFrames = 2;
}

// The event belongs to the current player and is due at once. Unused extra words are -1, and
// without a valid current player nothing is requested.
void requestTutorialEvent()
{
    if (AktSpieler >= GM_MAX_SPIELER)
        return;
    HeRequest r{};
    r.type = HE_TUTORIAL;
    r.personId = SpielerTab[AktSpieler].id;
    r.value = -1;
    for (int32_t& e : r.extra)
        e = -1;
    r.dueTime = Jetzt;
    r.flags = HE_F_LOCAL | HE_F_LISTED;
    uint8_t bytes[HE_REQUEST_BYTES];
    he_PackRequest(&r, bytes);
    cm_RequestCreateHE(bytes);
}

// The 3D view on the game's view rectangle (the screen without the panel's
// strip on the right) or, for the menus, on the whole screen.
constexpr float kPanelStrip = 106.0f;
// On a screen 1024 wide the game gets 1024 - 106 = 918, and never less than 1. A width of 0 means
// there is no screen size to work from, so nothing is changed.
void setView(bool game)
{
    const D3View& v = d3_View;
    if (v.screenWidth <= 0.0f)
        return;
    const float w = game ? std::max(1.0f, v.screenWidth - kPanelStrip) : v.screenWidth;
    d3_SetView(w, v.screenHeight, 0.0f, 0.0f, v.nearZ, v.farZ, v.distance, v.screenWidth, v.screenHeight);
}

void autosave()
{
    const uint8_t mode = main_Spine.modeByte;
    // No save in the first turn of a loaded game, whose load bits are still set, nor in the
    // tutorial or after a stop.
    if ((mode & (M_LOAD | M_NET_SAVE)) || stopped() || (mode & M_TUTORIAL))
        return;
    // On the network only the host asks, by a system message with the name from byte 4 on; the
    // other machines do nothing here.
    if (mode & M_NET) {
        if (mode & M_HOST) {
            uint8_t data[124] = {};
            std::snprintf(reinterpret_cast<char*>(data + 4), 64, "AUTOSAVE");
            main_WaitSlot(cm_RequestSysMessage(SYS_SAVE, data));
        }
        return;
    }
    const std::string base = main_Start.gfxPath;
    const std::string file = path_Resolve((base + "\\gamedata\\saves\\autosave.sav").c_str());
    const std::string backup = path_Resolve((base + "\\gamedata\\saves\\autosave.bak").c_str());
    // The previous autosave becomes the backup. It is written to a temporary file and renamed only
    // when complete, so a full disk leaves the older backup intact. A failed backup does not
    // prevent the new save.
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        std::vector<char> bytes;
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(in);
        const std::string temp = backup + ".tmp";
        if (FILE* out = std::fopen(temp.c_str(), "wb")) {
            const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
            // fclose comes first in the test so that the file is closed even after a short write,
            // and because buffered data can still fail to reach the disk at that point.
            if (std::fclose(out) == 0 && ok)
                path_Rename(temp.c_str(), backup.c_str());
            else
                path_RemoveFile(temp.c_str());
        }
    }
    main_SaveSlot = 0;
    char thumb[64];
    std::snprintf(thumb, sizeof thumb, "%s/standard.scr", "gamedata/cities");
    ls_LoadThumbnail(thumb);
    if (!ls_SaveGame("Gamedata\\Saves\\Autosave.SAV", "Autosave", 1))
        err_LogText("main_Session(): the autosave could not be written");
}

// Event 115 starts on every machine, the other three only where the global work is done.
void roundEvents()
{
    cm_BeginBatch();
    if (globalWork()) {
        he_StartSimPersonal();
        he_StartMarktSupervisor();
        he_StartEvent166();
    }
    he_StartEvent115();
    cm_EndBatch();
    main_WaitBatch();
}

// The turn of the local human at the current index.
void turn()
{
    SpineState& s = main_Spine;
    const uint8_t mode = s.modeByte;
    // A fresh single-player turn starts at 6:00. A loaded game keeps its stored time, and on the
    // network this machine does not set the clock here.
    if (!(mode & (M_LOAD | M_NET_SAVE | M_NET))) {
        GameTime t = Jetzt;
        gm_SetTime(&t, 6, 0, 0);
        setTime(t);
    }
    // A loaded game continues inside a turn, so main_TurnStart is left out and only the season and
    // the panel are restored. On the network the start is announced and followed by a sync.
    if (mode & (M_LOAD | M_NET_SAVE)) {
        init_SetSeason();
        hud_Redraw();
        if (mode & M_NET) {
            cm_RequestSysMessage(SYS_TURN_START, nullptr);
            sv_NetworkSync(kNetSyncFlags);
        }
    } else {
        main_TurnStart();
    }
    if (!(mode & M_LOAD))
        roundEvents();
    autosave();
    he_BarShow(AktSpieler);
    // Cleared before the town view runs, since a request left over from the last turn would still
    // stand when it starts.
    s.roundEndRequested = 0;
    s.roundOver = 0;
    lc_RunTownView();
    if (!stopped()) {
        // The clock stands still while the remaining half hours are sent, so its own ticks do not
        // mix with them.
        tb_PauseFunction(main_ClockTick, 1);
        if (!(s.modeByte & M_WORK)) {
            GameTime t = Jetzt;
            runRestOfDay(&t);
        }
        main_DayEnd();
        // The load bits hold for the first turn only. Once they are gone, the next round begins
        // with main_RundenBeginn at index 0; a stopped or repeated session keeps them.
        if (!s.sessionStop && !s.sessionRepeat)
            s.modeByte &= uint8_t(~(M_LOAD | M_NET_SAVE));
    }
    ++s.turnCount;
}

// Asks for the council cutscene with the humans as its guests. When no session is planned, only
// the state of the offices is reset. masterId is the last local human, or -1.
void councilSessions(int32_t masterId)
{
    if (!amt_PlanSitzungen()) {
        amt_ResetAemterStatus();
        return;
    }
    uint8_t cut[276] = {};
    cut[8] = CUT_COUNCIL;
    int32_t none = -1;
    std::memcpy(cut + 12, &masterId, 4);
    std::memcpy(cut + 20, &none, 4);
    std::memcpy(cut + 24, &Jetzt, sizeof Jetzt);
    cut[38] = 97;
    // The guests' ids lie from byte 52 on, four bytes each, so the third is at 60. Sixteen of them
    // end at byte 116, well inside the record, and byte 48 holds their number.
    int count = 0;
    for (const Spieler& p : SpielerTab)
        if (human(p) && count < 16) {
            std::memcpy(cut + 52 + 4 * count, &p.id, 4);
            ++count;
        }
    cut[48] = uint8_t(count);
    main_Master.flagWord = kWaitFlags;
    main_WaitSlot(cm_RequestCreateCutscene(cut));
}

void endOfRound(int32_t lastHuman)
{
    SpineState& s = main_Spine;
    if (!(s.modeByte & M_NET)) {
        // Single player moves the clock himself: the day runs out, 24 hours are added and the hour
        // is set back to 6, so 23:10 becomes 6:00 on the next day. The clock rests meanwhile.
        tb_PauseFunction(main_ClockTick, 1);
        GameTime t = Jetzt;
        runRestOfDay(&t);
        gm_AddTime(&t, 24, 0, 0);
        gm_SetTime(&t, 6, 0, 0);
        main_WaitSlot(cm_RequestSetTime(&t));
        tb_PauseFunction(main_ClockTick, 0);
    }
    if (!(s.modeByte & M_NET) || (cm_NetFlags & CM_NET_GLOBAL_WORK))
        councilSessions(lastHuman);
    // On the network the machines meet here, after the council was requested and before the round
    // end changes the world.
    if (s.modeByte & M_NET)
        sv_NetworkSync(kWaitFlags);
    main_RoundEnd();
}

// Starts the clock again, which turn() left paused at the end of the last day.
void turnBegins()
{
    main_Spine.turnActive = 1;
    tb_PauseFunction(main_ClockTick, 0);
}

void turnEnds()
{
    main_Spine.turnActive = 0;
}

}  // namespace

// Prefers the current player. When the index stands on someone else, the first local human in the
// table counts; -1 when there is none.
int32_t main_LocalPlayerId()
{
    if (localHuman(AktSpieler))
        return SpielerTab[AktSpieler].id;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == kHumanHere)
            return s.id;
    return -1;
}

// Gives -1 as well when there is no local player.
int32_t main_BoundCutscene()
{
    const int32_t id = main_LocalPlayerId();
    const Spieler* s = id == -1 ? nullptr : gm_GetSpieler(id);
    return s ? gm_GetI32(s, SP_CUTSCENE) : -1;
}

// Has to run before the first turn, because turnBegins, which restarts the clock, is reached only
// through these hooks.
void main_InstallSessionHooks()
{
    lc_TurnHooks.begin = turnBegins;
    lc_TurnHooks.end = turnEnds;
    lc_TurnHooks.round = [] { return main_Spine.roundNumber; };
    lc_TurnHooks.setBaseDepth = [](int32_t depth) { main_Master.baseDepth = depth; };
    lc_TurnHooks.chooseWappen = pnl_ChooseWappen;
}

// Runs one session from connection to clean-up. Once main_SessionStart has run, each early return
// calls main_SessionEnd and closes the loading screen; the returns before it need neither.
void main_Session()
{
    SpineState& s = main_Spine;
    main_InstallSessionHooks();
    // A copy of the mode as the session began. turn() clears load bits in s.modeByte later, so
    // code about the start or the end uses this copy and the round loop reads the live byte.
    const uint8_t mode = s.modeByte;
    if ((mode & M_NEW) && pol_SetupHooks.initAemter)
        pol_SetupHooks.initAemter();
    if (mode & M_NET) {
        hst_SetMode(0);
        if (mode & M_HOST) {
            if (!hostServer())
                return;
        } else {
            nt_Connect(hostAddress(), main_Start.port);
        }
    } else {
        nt_Connect(nullptr, 0);
    }
    cm_Reset();
    if (mode & (M_NET | M_NET_SAVE)) {
        d2_Gui.busyScreen = 0;
        if (newgame_PlayerSetup() != 0) {
            // Leaving the lobby also ends a server started here, after a second's wait.
            if (main_ServerLoaded()) {
                sleepMs(LOBBY_LEFT_WAIT_MS);
                main_StopServer();
            }
            s.sessionRepeat = 0;
            s.sessionStop = 1;
            return;
        }
    }
    d2_Gui.busyScreen = 1;
    main_OpenLoadingScreen();
    main_SetLoadingProgress(5);
    main_PumpMessages();
    main_SetLoadingProgress(5);
    main_SessionStart();
    main_SetLoadingProgress(10);

    if ((mode & M_NET) && (mode & (M_NEW | M_NET_SAVE))) {
        if (nt_Socket < 0) {
            hud_MessageBox(TEXT_NO_CONNECTION, 0);
            main_SessionEnd();
            main_CloseLoadingScreen();
            return;
        }
        if (!(mode & M_NET_SAVE))
            netPlayerSetup();
        // The lobby's player count: the host sends it to every machine once the server has
        // the game, and the savegame's header records it.
        const int expected = main_SetupRecord.expected;
        // A count outside 1 to 8 is taken as 1.
        init_Spiel.menschen = expected >= 1 && expected <= 8 ? expected : 1;
        const int started = (mode & M_NET_SAVE) ? init_LoadNetworkGame(main_SetupRecord.savegame)
                                                : init_StartNetworkCity(main_SetupRecord.town);
        if (started != INIT_NET_OK) {
            // No game arrived: back to the menu (after a closed window, out without a box).
            if (!main_QuitRequested)
                hud_MessageBox(TEXT_NO_CONNECTION, 0);
            main_SessionEnd();
            main_CloseLoadingScreen();
            return;
        }
        s.difficulty = 2;
    } else if (mode & M_NEW) {
        s.difficulty = opt_Settings.difficulty;
        newTown();
    } else if (mode & M_LOAD) {
        s.difficulty = opt_Settings.difficulty;
        if (!ls_LoadGame(main_SaveGamePath, 1)) {
            main_Master.flagWord = kLoadFailFlags;
            hud_MessageBox(TEXT_BAD_SAVEGAME, 0);
            s.sessionStop = 1;
            main_SessionEnd();
            main_CloseLoadingScreen();
            return;
        }
        sv_SetDaylightTimes(&Jetzt);
    }
    init_EnsureGroup11Scene();
    if (mode & M_NEW) {
        // The first morning and the start money are set here for single player only.
        if (!(mode & M_NET)) {
            setTime(GameTime{0, 6, 0, 0});
            giveStartMoney();
        }
        hst_LoadTexts();
    }
    main_PumpMessages();
    map_LoadMapBitmap();
    main_PumpMessages();
    main_CloseLoadingScreen();
    d2_Gui.busyScreen = 0;
    hud_OpenTopPanel(hud_PanelGraphicIndex());
    d3_SelectUniverse(0, 1);
    if ((mode & M_NEW) && !(mode & M_NET_SAVE)) {
        init_RebuildScene();
        init_RebuildClusters();
        newgame_SetupLocalPlayers();
    }
    opt_ApplySpeeds();
    setView(true);
    if (mode & M_LOAD) {
        sv_PlanDayWeather(&Jetzt, 0);
        gotoStoredLocation();
    }
    // A world without a current player is searched from the start of the table.
    if (AktSpieler == GM_NO_SPIELER)
        AktSpieler = 0;
    advanceToLocalHuman();
    if (mode & M_TUTORIAL) {
        FTStart();
        requestTutorialEvent();
    }

    while (!stopped()) {
        // Each round needs a successful master step, and the session ends after 800 rounds at the
        // latest.
        if (!MASTER(main_Session, kRoundFlags) || s.roundNumber >= MAX_ROUNDS)
            break;
        s.turnCount = 0;
        // A loaded game resumes in the middle of a round. Local humans before the stored index
        // have had their turn: with two at 0 and 3 and the index at 3, the count starts at 1.
        if ((s.modeByte & (M_LOAD | M_NET_SAVE)) != 0) {
            for (int i = 0; i < AktSpieler && i < GM_MAX_SPIELER; ++i)
                s.turnCount += localHuman(i) ? 1 : 0;
        } else {
            AktSpieler = 0;
            main_RundenBeginn();
        }
        advanceToLocalHuman();
        // Stays -1 in a round without a local human, and goes to the council as such.
        int32_t lastHuman = -1;
        if (localHuman(AktSpieler)) {
            lastHuman = SpielerTab[AktSpieler].id;
            turn();
        }
        if (!stopped())
            endOfRound(lastHuman);
        ++s.roundNumber;
    }

    if (mode & M_NET) {
        // No leaving player means that the connection failed. If the one who left is the local
        // player himself, he gets no message.
        if (cm_LeftPlayerId == -1)
            hud_MessageBox("$3AEs trat ein Netzwerkfehler auf! Das Spiel wurde beendet...$2A%ia[Okay]", 0);
        else if (cm_LeftPlayerId != main_LocalPlayerId())
            hud_MessageBox("$3AEin Spieler hat die Partie verlassen. Das Spiel wurde beendet...$2A%ia[Okay]", 0);
    }
    if (mode & M_TUTORIAL)
        FTStop();
    main_SessionEnd();
    setView(false);
}

// Creates the player and his parents in three batches. Each is waited for, because the next one
// needs the records and ids the last one produced. An age of 0 means that no player was set up,
// and only the missions are initialised.
void main_CreateDynasty()
{
    const NewPlayerRecord& np = main_NewPlayer;
    mis_Init();
    if (np.age == 0)
        return;
    cm_BeginBatch();
    const int playerSlot = cm_RequestCreateChrNamed(-1, -1, 16, np.profession, np.crest, np.sex, np.faith,
                                                    np.firstName, np.familyName);
    cm_EndBatch();
    main_WaitBatch();
    Spieler* player = static_cast<Spieler*>(cm_GetCmdResult(playerSlot));
    // A failed creation ends the work quietly: without the player there are no parents, and
    // without both parents no ties are set.
    if (!player)
        return;
    cm_BeginBatch();
    const int motherSlot = cm_RequestCreateChr(9, -1, -1, 32 + rnd_Int(4), -1, np.motherProfession, 0, 1);
    const int fatherSlot = cm_RequestCreateChr(9, -1, -1, 32 + rnd_Int(4), -1, np.fatherProfession, 0, 0);
    cm_EndBatch();
    main_WaitBatch();
    Spieler* mother = static_cast<Spieler*>(cm_GetCmdResult(motherSlot));
    Spieler* father = static_cast<Spieler*>(cm_GetCmdResult(fatherSlot));
    if (!mother || !father)
        return;
    // The names and family ties: set by one value command per person.
    char fatherFirst[16] = {}, motherFirst[16] = {}, family[16] = {};
    std::snprintf(fatherFirst, sizeof fatherFirst, "%s", main_Text(679 + rnd_Int(191)));
    std::snprintf(motherFirst, sizeof motherFirst, "%s", main_Text(876 + rnd_Int(112)));
    std::memcpy(family, player->name, sizeof family);
    const int32_t pid = player->id, mid = mother->id, fid = father->id;
    cm_BeginBatch();
    cm_DeltaBegin(father, fid);
    cm_DeltaSet(1, 16, offsetof(Spieler, vorname), fatherFirst);
    cm_DeltaSet(1, 16, offsetof(Spieler, name), family);
    cm_DeltaSet(4, 1, offsetof(Spieler, partner), &mid);
    cm_RequestSetValues();
    cm_DeltaBegin(mother, mid);
    cm_DeltaSet(1, 16, offsetof(Spieler, vorname), motherFirst);
    cm_DeltaSet(4, 1, offsetof(Spieler, partner), &fid);
    cm_RequestSetValues();
    char model[24] = {};
    // At most 23 characters are copied into the zeroed array, so it stays terminated. An empty
    // model leaves the field as it was created.
    std::memcpy(model, np.model, strnlen(np.model, sizeof model - 1));
    const int32_t head = np.headIcons[2];
    cm_DeltaBegin(player, pid);
    cm_DeltaSet(4, 1, offsetof(Spieler, vater), &fid);
    cm_DeltaSet(4, 1, offsetof(Spieler, mutter), &mid);
    if (model[0])
        cm_DeltaSet(1, 24, offsetof(Spieler, modell), model);
    cm_DeltaSet(4, 1, offsetof(Spieler, kopfIcon), &head);
    cm_DeltaSet(1, 5, offsetof(Spieler, attribut), np.talents);
    cm_RequestSetValues();
    // Relations have a direction, so three people need six commands, each with 127.
    const int32_t trio[3] = {pid, mid, fid};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (a != b)
                cm_RequestChangeRelation(trio[a], trio[b], 127, 0);
    // Each parent starts with at least 500 * 32 = 16000, paid by nobody.
    cm_RequestPayChecked(mid, -1, 0, (rnd_Int(512) + 500) * 32);
    cm_RequestPayChecked(fid, -1, 0, (rnd_Int(512) + 500) * 32);
    cm_EndBatch();
    main_WaitBatch();
    gm_ChooseSpielerModel(father->index);
    gm_ChooseSpielerModel(mother->index);
    // The cast to a signed byte turns a result of 255 into -1, which, like an absent hook, means
    // no mission.
    const int choice = pol_SetupHooks.historyScenario ? int8_t(pol_SetupHooks.historyScenario()) : -1;
    if (choice >= 0)
        mis_AddMission(pid, np.mission);
}
