// The network lobby screen: the players of a network game meet, choose their
// character, chat and mark themselves ready until the game starts.
#pragma once
#include <cstdint>

// 0 when the game starts (or the lobby could not be shown), -1 when the player
// left, the connection was lost or the join was refused.
int newgame_PlayerSetup();
// The player form and the profession list inside the lobby.
int newgame_ChoosePlayer(uint32_t flagWord, int unused);
int newgame_ChooseProfession(uint32_t flagWord);

void newgame_ShowLobbyButtons();
void newgame_AddChatScrollBar();
void newgame_ShowGameInfo();
void newgame_ShowPlayerInfo();
void newgame_ClearLobby();
void newgame_ShowPlayerList();
void newgame_ShowChat();

// What the player form asks of the lobby: the town of the own host entry (made
// safe), the crest indices other players use (bit n for crest n), and a refresh
// when a lobby command ran (1 when the lobby changed; the settings are fetched).
const char* newgame_LobbyTown();
uint32_t newgame_UsedCrests();
int newgame_LobbyRefresh();

// Sends a lobby command (its slot) and steps the network until it is no longer
// pending: 1 executed, 2 refused or not sent, 0 connection lost or no answer.
int newgame_Wait(int slot);

// The own entry of a lobby entry's fields, out-of-range values replaced by defaults.
enum {
    LOBBY_AT_READY = 4, LOBBY_AT_AGE = 10, LOBBY_AT_PROFESSION = 11, LOBBY_AT_CREST = 12,
    LOBBY_AT_SEX = 16, LOBBY_AT_FAITH = 17, LOBBY_AT_VALUES = 50, LOBBY_AT_VALUE_INT = 56,
};
int newgame_EntryCrest(const uint8_t* entry);
int newgame_EntrySex(const uint8_t* entry);
int newgame_EntryFaith(const uint8_t* entry);
int newgame_EntryProfession(const uint8_t* entry);
// A name field, terminated and made safe for the text language.
void newgame_EntryName(const uint8_t* entry, int at, char out[17]);

// Text identifiers of the lobby.
enum {
    TXT_LOBBY_NONE = 135, TXT_LOBBY_REFUSED = 136,
    TXT_LOBBY_READY = 7345, TXT_LOBBY_CHARACTER = 7359, TXT_LOBBY_LEAVE = 7347, TXT_LOBBY_PRIVATE = 7348,
    TXT_LOBBY_TITLE_MALE = 7349, TXT_LOBBY_TITLE_FEMALE = 7350, TXT_LOBBY_PROFESSION = 7351,
    TXT_LOBBY_FAITH = 7352, TXT_LOBBY_PLAYERS = 7353, TXT_LOBBY_READY_MARK = 7354,
    TXT_LOBBY_FAITH_NAMES = 7357,       // two: catholic, protestant
    TXT_LOBBY_PROF_MALE = 7400,         // + profession code
    TXT_LOBBY_PROF_FEMALE = 7500,
};
