// Set-up record and its announcement, the start handshake and the server's side of
// the lobby command (type 95).
#pragma once
#include <cstdint>

#include "server/srv_records.h"
#include "world/cm_record.h"

enum {
    SRV_ANNOUNCE_PORT = 12345,
    LB_LIST = 0, LB_READY = 1, LB_JOIN = 2, LB_LEAVE = 3, LB_CHANGE = 4, LB_GET = 5, LB_MESSAGE = 6,
    LB_TEXT = 64,
};

// The set-up record the host passed to Init (byte 39 written before each announcement).
extern srv_SetupRecord srv_Setup;
// Players expected in the lobby (byte 38 of the set-up record).
extern int srv_ExpectedPlayers;
// Takes the 106 bytes given to Init.
void srv_SetSetup(const uint8_t bytes[SRV_SETUP_SIZE]);

// Where announcements go: [Network] Broadcast of the server's game.ini, default
// 127.255.255.255 (on this machine only). An address that does not parse keeps the default.
void srv_SetBroadcastAddress(const char* address);
const char* srv_GetBroadcastAddress();
void srv_ReadBroadcastSetting(const char* iniPath);
// Sends the record once as a UDP datagram to the broadcast address on the port; 0 or -1.
int srv_BroadcastSetup(int port, const srv_SetupRecord* record);
// Writes the number of used slots into byte 39 of srv_Setup and announces it (the
// lobby loop on port 12345).
int srv_AnnounceSetup(int port = SRV_ANNOUNCE_PORT);

// The first complete record of a connection: a type-3 record is answered with the
// player id and the role; the connection enters the lobby. 0, or -1 when the pool is full.
int srv_StartHandshake(int slot, cm_Command* record);

// 0, 1 for an unknown sub-command (no answer), -1 when an outgoing pool is full.
int lb_ExLobbyServerCommand(int slot, cm_Command* record);
int lb_ExListPlayers(int slot, cm_Command* record);
int lb_ExSetReady(int slot, cm_Command* record);
int lb_ExPlayerHasJoined(int slot, cm_Command* record);
int lb_ExLeaveLobby(int slot, cm_Command* record);
int lb_ExChangePlayerInfo(int slot, cm_Command* record);
int lb_ExGetPlayerInfo(int slot, cm_Command* record);
int lb_ExSendMessage(int slot, cm_Command* record);
// A dropped member's leave, told to the other members as its own leave record would.
void lb_TellLeave(int slot, int32_t playerId, bool host);
