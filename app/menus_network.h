// The network game set-up: the network menu, hosting a new or saved game, the
// search of the local network and joining by address. They leave the set-up
// record, the own host entry, the host address, the game file and the mode byte
// for the session loop and the lobby.
#pragma once
#include <cstdint>

#include "units/net/net_setup.h"
#include "units/net/udpsearch.h"

struct SaveHeaderInfo;

// The identity stored in this machine's network savegame (48 bytes).
struct SavedPlayerInfo {
    char firstName[16];
    char familyName[16];
    int32_t profession;
    int32_t sex;
    int32_t faith;
    int32_t crest;              // graphic 1434..1441
};
static_assert(sizeof(SavedPlayerInfo) == 48, "SavedPlayerInfo is 48 bytes");

enum { MENU_HOST_ADDRESS = 260, MENU_GAME_FILE = 260 };

extern SavedPlayerInfo menu_SavedPlayer;
// The set-up record the host hands the server library (menu_SetupBytes packs it).
// The session's own record (main_SetupRecord): the session starts and joins by it.
extern srv_SetupRecord& menu_Setup;
// The game this client hosts or joins: its address, announced record, kind 63 or 127.
extern NetHostEntry menu_OwnHost;
// The address the session connects to.
extern char menu_HostAddress[MENU_HOST_ADDRESS];
// A new game's start file ("gamedata/cities/<town>.net") or a saved game's name.
extern char menu_NetGameFile[MENU_GAME_FILE];
// The number of human players of a network game.
extern uint8_t menu_NetHumans;

// This machine's loopback address: the hosting client's and the Host default.
extern const char* const menu_Loopback;

// 1 when a game to host or join was set up, else 0.
int menu_NetworkMenu();
int menu_NetworkSavegameMenu();
int menu_ChoosePlayerCount();
int menu_HostNewNetworkGame();
int menu_HostNetworkSavegame();
// Savegame flag 0 lists new games, 1 saved ones.
int menu_SearchNetworkGames(int savegameFlag);
int menu_JoinByAddress();

// The set-up record packed for the server library.
void menu_SetupBytes(uint8_t out[SRV_SETUP_SIZE]);

// ---- Building blocks of the screens --------------------------------------------
// The record of a saved game from its header (players = header byte 49, at most 8).
void menu_SetupFromHeader(const SaveHeaderInfo& header, const char* saveName, int port, srv_SetupRecord* out);
// SavedPlayerInfo from a header; before version 65620 only first name, profession, sex.
void menu_SavedPlayerFromHeader(const SaveHeaderInfo& header, SavedPlayerInfo* out);
// Whether the search lists the entry: its kind fits the flag; a saved game only when
// this machine's savegame of that name has the same first n checks (n = byte 49).
// checkSave reads the header (null: "Gamedata\network\%s.SAV"); 1 when read.
typedef int (*MenuHeaderReader)(const char* saveName, SaveHeaderInfo* out);
bool menu_HostListed(const NetHostEntry& entry, int savegameFlag, MenuHeaderReader read = nullptr);
// A listed entry can be chosen unless it is a new game whose players are all there.
bool menu_HostSelectable(const NetHostEntry& entry);
// Text of a peer made safe for the text language: "$", "%" and "{" become "?".
// Returns the number replaced.
int menu_PeerText(char* text);
