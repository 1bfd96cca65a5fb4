// The network start: waits run the message pump and one command step per round and end
// when the connection is lost.
#include "world/init_netstart.h"

#include <cstdio>
#include <cstring>

#include "world/hooks/main_setup_hooks.h"
#include "base/error.h"
#include "base/random.h"
#include "base/timebase.h"
#include "world/hooks/pol_setup_hooks.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_markt.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/init_newgame.h"
#include "world/init_stadt.h"
#include "world/save/ls_file.h"

namespace {

// MISSION_UNKNOWN must stay different from every result missionKind() can give for an arrived
// kind, -1 included, because the wait in init_StartNetworkCity() ends on that difference.
enum { SYS_PLAYERS = 6, SYS_MISSION = 9, SYS_SYNC = 14, MISSION_UNKNOWN = -2, SYNC_FLAGS = 0x24087 };

// One round of every wait in this file. False ends the wait that called it: either the window was
// closed or cm_WaitStep() returned 0.
bool step()
{
    if (main_SetupHooks.pumpMessages)
        main_SetupHooks.pumpMessages();
    // Tested before the command step, so closing the window ends a wait even while the connection
    // still works.
    if (main_SetupHooks.quitRequested && main_SetupHooks.quitRequested()) {
        err_LogText("init: the window was closed during the network start");
        return false;
    }
    return cm_WaitStep() != 0;
}

// Waits until (cm_NetFlags & mask) != 0; false when the connection was lost.
bool waitFlags(uint32_t mask)
{
    // The flags are tested before the first round, so a role that has already arrived costs no
    // step. One set bit of mask is enough.
    while (!(cm_NetFlags & mask))
        if (!step())
            return false;
    return true;
}

// Waits until the command in slot has left CM_PENDING. A negative slot gives false without a step.
// True says only that the command is finished, not that it succeeded, so callers test the result
// kind afterwards.
bool waitSlot(int slot)
{
    while (slot >= 0 && cm_GetCmdState(slot) == CM_PENDING)
        if (!step())
            return false;
    return slot >= 0;
}

// Turns 255 into -1, which callers read as "no mission"; that keeps it apart from MISSION_UNKNOWN
// (-2), "nothing has arrived yet".
int missionKind()
{
    int k = cm_GetMissionKind();
    return k == 255 ? -1 : k;
}

// The format must take exactly one int; a text longer than 127 characters is cut.
void showf(const char* format, int value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    init_ShowStartText(text);
}

// The lobby's player count (the set-up's humans): every machine takes it from this
// message, and the savegame's header records it.
void sysPlayers()
{
    uint8_t data[124] = {};
    // A human count outside 1-8 is not sent: with menschen = 0 the message carries cm_PlayerCount
    // instead.
    const int n = init_Spiel.menschen;
    data[0] = uint8_t(n >= 1 && n <= 8 ? n : cm_PlayerCount);
    cm_RequestSysMessage(SYS_PLAYERS, data);
}

// Every machine reaches this point before any goes on.
void sync(const char* label)
{
    // With the hook set, it replaces the message altogether and label goes unused.
    if (main_SetupHooks.networkSync) {
        main_SetupHooks.networkSync(SYNC_FLAGS);
        return;
    }
    uint8_t data[124] = {};
    std::snprintf(reinterpret_cast<char*>(data), sizeof data, "%s", label);
    waitSlot(cm_RequestSysMessage(SYS_SYNC, data));
}

// Callers must pass a non-null name, because it is printed with %s.
void refuse(const char* function, const char* name)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s(): '%s' is no plain game name; refused", function, name);
    err_Message(text);
}

}  // namespace

void init_ShowStartText(const char* text)
{
    // Null becomes an empty text, so the hook receives a valid string in either case.
    if (main_SetupHooks.showStartText)
        main_SetupHooks.showStartText(text ? text : "");
}

int init_StartNetworkCity(const char* town)
{
    // Null and "" both select the default. The name is checked before it goes into a path; with at
    // most 31 characters, prefix and extension bring it to 51, well inside path[96].
    const char* name = town && town[0] ? town : "AUGSBURG";
    if (!init_IsPlainName(name)) {
        refuse("init_StartNetworkCity", name);
        return INIT_NET_SEND_FAILED;
    }
    if (!cm_IsNetworkGame()) {
        err_Message("init_StartNetworkCity(): no connection to the server");
        return INIT_NET_RECEIVE_FAILED;
    }
    showf("Warte auf %i Spieler ...", cm_PlayerCount);
    // The role flags are not cleared here: they may have come before this wait.
    cm_SetMissionKind(MISSION_UNKNOWN);
    if (!waitFlags(CM_NET_SENDS_GAME | CM_NET_RECEIVES_GAME | INIT_NET_CONTINUE))
        return INIT_NET_RECEIVE_FAILED;
    // The role is read once here and decides all later sender steps, even if the flags change
    // during the waits.
    const bool sender = (cm_NetFlags & CM_NET_SENDS_GAME) != 0;
    if (sender) {
        char path[96];
        std::snprintf(path, sizeof path, "gamedata/cities/%s.NET", name);
        init_ShowStartText("Sende das Spiel ...");
        if (!ls_SendGame(path))
            return INIT_NET_SEND_FAILED;
    }
    init_ShowStartText("Empfange das Spiel ...");
    // The sender receives as well, so both roles go on from here with a game loaded in the same
    // way.
    if (!ls_ReceiveGame())
        return INIT_NET_RECEIVE_FAILED;
    if (main_SetupHooks.preloadNetworkScene)
        main_SetupHooks.preloadNetworkScene(false);
    if (main_SetupHooks.writePlayerNames)
        main_SetupHooks.writePlayerNames(init_Spiel.vorname, init_Spiel.name);
    if (main_SetupHooks.setLoadingBackdrop)
        main_SetupHooks.setLoadingBackdrop(rnd_Int(2) == 1 ? 1934 : 1937);
    if (sender)
        sysPlayers();

    // A request that returns -1 is repeated after one step. If step() fails, slot stays -1 and
    // waitSlot() below turns that into a failed start.
    int slot = -1;
    for (;;) {
        slot = cm_RequestCreateChrNamed(-1, -1, init_Spiel.alter, init_Spiel.beruf, GM_WAPPEN_ERSTES + init_Spiel.wappen,
                                        init_Spiel.geschlecht, init_Spiel.glaube, init_Spiel.vorname, init_Spiel.name);
        if (slot != -1 || !step())
            break;
    }
    if (!waitSlot(slot))
        return INIT_NET_RECEIVE_FAILED;
    // Null when the command did not produce a person. The start then goes on, but the payment
    // below is left out.
    Spieler* self = cm_GetCmdResultKind(slot) == CM_RESULT_PERSON ? static_cast<Spieler*>(cm_GetCmdResult(slot))
                                                                  : nullptr;
    if (sender) {
        uint8_t data[124] = {};
        data[0] = 0xFF;
        // The clock is copied as four raw bytes to offset 4 of the message; bytes 1-3 stay 0.
        const int32_t now = int32_t(tb_Milliseconds());
        std::memcpy(data + 4, &now, 4);
        cm_RequestSysMessage(SYS_MISSION, data);
    }
    // Ends as soon as the kind differs from the MISSION_UNKNOWN set before the first wait. A
    // received 255 ends it too, read as -1, and then no mission is given.
    while (missionKind() == MISSION_UNKNOWN)
        if (!step())
            return INIT_NET_RECEIVE_FAILED;
    const int kind = missionKind();
    if (kind != -1 && pol_SetupHooks.giveZufallsMission)
        pol_SetupHooks.giveZufallsMission(kind);
    if (self) {
        // The amount is in credits and is converted to the current town's money before it is paid.
        const int32_t credits = init_Spiel.moMoney ? 500000 : 2000;
        cm_RequestPayChecked(self->id, -1, init_StadtIndex, eval_Credits2Geld(credits, init_StadtIndex));
    }
    if (!waitFlags(INIT_NET_CONTINUE))
        return INIT_NET_RECEIVE_FAILED;
    if (sender) {
        init_ShowStartText("Die Stadt wird bevoelkert ...");
        init_NewGame(init_StadtIndex);
    }
    sync("init_StartNetworkCity");
    init_ShowStartText("Lokale Daten ...");
    init_LocalData();
    sync("init_LocalData");
    // The markets are filled only after both sync points. The loop then covers the table up to its
    // first empty name, at most INIT_STAEDTE towns.
    if (sender) {
        init_FillMarkt(init_StadtIndex);
        for (int i = 0; i < INIT_STAEDTE && CityTab[i].name[0]; i++)
            gm_SyncMarkt(i);
        cm_RequestSetSpeed(2);
    }
    // Kind -1 and kinds above 5 skip this second preload.
    if (kind >= 0 && kind <= 5 && main_SetupHooks.preloadNetworkScene)
        main_SetupHooks.preloadNetworkScene(true);
    return INIT_NET_OK;
}

// Lost waits and a failed send give INIT_NET_SEND_FAILED here; only a savegame that does not load
// gives INIT_NET_RECEIVE_FAILED.
int init_LoadNetworkGame(const char* name)
{
    if (!init_IsPlainName(name)) {
        refuse("init_LoadNetworkGame", name ? name : "");
        return INIT_NET_SEND_FAILED;
    }
    if (!cm_IsNetworkGame()) {
        err_Message("init_LoadNetworkGame(): no connection to the server");
        return INIT_NET_SEND_FAILED;
    }
    char sav[96], srv[96];
    std::snprintf(sav, sizeof sav, "gamedata/network/%s.SAV", name);
    std::snprintf(srv, sizeof srv, "gamedata/network/%s.SRV", name);
    showf("Warte auf %i Spieler ...", cm_PlayerCount);
    if (!waitFlags(CM_NET_SENDS_GAME | CM_NET_RECEIVES_GAME | INIT_NET_CONTINUE))
        return INIT_NET_SEND_FAILED;
    // Only the .SRV part is sent. The .SAV part is read below by each machine from its own path.
    if (cm_NetFlags & CM_NET_SENDS_GAME) {
        init_ShowStartText("Sende das Spiel ...");
        if (!ls_SendGame(srv))
            return INIT_NET_SEND_FAILED;
    }
    // Needed although the first wait also accepts this flag: that wait may have ended on a role
    // flag alone.
    if (!waitFlags(INIT_NET_CONTINUE))
        return INIT_NET_SEND_FAILED;
    // Only now: until the server has read the file, it refuses the host's commands.
    if (cm_NetFlags & CM_NET_SENDS_GAME)
        sysPlayers();
    if (!ls_LoadGame(sav, 5)) {
        // A damaged save must not start the game on the old model.
        char text[160];
        std::snprintf(text, sizeof text, "init_LoadNetworkGame(): the network savegame %s cannot be loaded", sav);
        err_Message(text);
        return INIT_NET_RECEIVE_FAILED;
    }
    sync("init_LoadNetworkGame");
    init_ShowStartText("Lokale Daten ...");
    init_LocalData();
    return INIT_NET_OK;
}
