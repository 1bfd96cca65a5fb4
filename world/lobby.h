// The network lobby's records on this client: the game settings, the player table and
// the chat ring, kept alike on every client by command 95 and read by the lobby screen.
#pragma once
#include <cstdint>

struct cm_Command;
struct cm_CmdStatus;

enum {
    LOBBY_PLAYERS = 8, LOBBY_ENTRY = 87, LOBBY_SETTINGS = 36, LOBBY_CHAT_LINES = 15,
    LOBBY_CHAT_TEXT = 64, LOBBY_CHAT_NAME = 36, LOBBY_NAME = 16,
    LOBBY_VORNAME_AT = 18, LOBBY_FAMILIE_AT = 34,
};

struct LobbyState {
    int32_t open;       // 1 once lobby_Open ran
    int32_t changed;    // set by every executed lobby command; the screen clears it
    int32_t leaving;    // set by sub-command 3 with flag 1
};

struct LobbyChatLine {
    char text[LOBBY_CHAT_TEXT];
    char name[LOBBY_CHAT_NAME];
    int32_t value;
    int32_t sender;
};
static_assert(sizeof(LobbyChatLine) == 108, "a chat line is 108 bytes");

// Clears the settings and the player table, opens the lobby, stores this player's
// identifier and role (1 host, 2 guest). The start handshake calls it (cm_Hook.lobbyOpen).
void lobby_Open(int32_t ownId, int32_t role);
// Sets cm_Hook.lobbyOpen.
void lobby_Register();
// The 36 bytes of game settings: i32 connected players, i32 x 8 player identifiers.
const uint8_t* lobby_GetSettings();
LobbyState* lobby_GetState();
int32_t lobby_OwnId();
// How many lobby commands have run (a screen tells by it what came in during a wait).
uint32_t lobby_ExecutedCount();
int32_t lobby_Role();
// The entry of the identifier, else the first free one; null when the table is full
// or for identifier 0.
uint8_t* lobby_PlayerByIndex(int32_t id);
uint8_t* lobby_OwnEntry();
// 1 when as many players as expected (the set-up record's player count) are connected,
// every listed one has an entry and exactly that many of them are ready.
int lobby_CanStart(int expectedPlayers);
// The chat: the count newest lines (14 when all 15 are used), oldest first.
const LobbyChatLine* lobby_FirstNewChatLine();
const LobbyChatLine* lobby_NextChatLine();
void lobby_ClearChat();

// Command 95 (the executor of the lobby): sub-command 0 only from the server; 1 to 6
// only for the sender's own player (a sender is bound to the first identifier it acts
// for, alike on every machine).
int lobby_Execute(cm_Command* record, cm_CmdStatus* status);

// Builders (slot or -1); every one starts from a zeroed payload.
int cm_RequestLobbyReset();
int cm_RequestLobbySetValue(int32_t value);
int cm_RequestLobbyJoin(const uint8_t* entry);
int cm_RequestLobbyLeave(int32_t flag);
int cm_RequestLobbyUpdate(const uint8_t* entry);
int cm_RequestLobbyClearEntry(int32_t id);
int cm_RequestLobbyChat(int32_t value, const char* text);
