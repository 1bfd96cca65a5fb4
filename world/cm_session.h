// Session, time and system commands: group brackets, the start handshake,
// the server's role flags, the transfer buffer, the game clock, the end of
// modal loops, the system messages and the chat lines.
#pragma once
#include "world/cm_record.h"

struct GameTime;

// Role flags of this client, ORed in by type 4 and switched by system message 2.
enum : uint32_t {
    CM_NET_SENDS_GAME = 0x1, CM_NET_RECEIVES_GAME = 0x2, CM_NET_GLOBAL_WORK = 0x8,
    CM_NET_NO_GLOBAL_WORK = 0x10,
};
extern uint32_t cm_NetFlags;
extern int32_t cm_LeftPlayerId;
extern uint8_t cm_PlayerCount;
extern int32_t cm_PlayerNumber;
extern int32_t cm_MissionLock;

enum { CM_CHAT_BYTES = 2048, CM_CHECK_ENTRIES = 8, CM_SAVE_NAME = 120, CM_LOADBUF_MAX = 64 << 20 };

// Builders (slot or -1).
int cm_RequestStartMarker();
int cm_RequestGroupBegin(const char* label);
int cm_RequestGroupEnd(const char* label);
int cm_RequestLoadBuf(int32_t length);
int cm_RequestLoadBufData(const void* bytes128);
int cm_RequestSetTime(const GameTime* time);
int cm_RequestReturnToSession();
int cm_RequestSysMessage(int subType, const void* data124);
int cm_RequestChatText(const void* block128);
int cm_RequestSetSpeed(int speed);
int cm_RequestSpeedUp();
int cm_RequestSpeedDown();
int cm_GetGameSpeed();
int cm_RequestLeaveGame();

// Executors.
int cm_ExNop(cm_Command* record, cm_CmdStatus* status);
int cm_ExGroupOk(cm_Command* record, cm_CmdStatus* status);
int cm_ExGroupFailed(cm_Command* record, cm_CmdStatus* status);
int cm_ExSetGameFlags(cm_Command* record, cm_CmdStatus* status);
int cm_ExLoadBuf(cm_Command* record, cm_CmdStatus* status);
int cm_ExLoadBufData(cm_Command* record, cm_CmdStatus* status);
int cm_ExSetTime(cm_Command* record, cm_CmdStatus* status);
int cm_ExReturnToSession(cm_Command* record, cm_CmdStatus* status);
int cm_ExSysMessage(cm_Command* record, cm_CmdStatus* status);
int cm_ExChatText(cm_Command* record, cm_CmdStatus* status);

// The transfer buffer of a network game (its bytes, allocated length and fill count).
const uint8_t* cm_GetLoadBuf(int32_t* length, int32_t* filled);
void cm_FreeLoadBuf();

// The save request of system message 15: 1 and the request when one is
// waiting (taking it clears it), else 0.
int cm_TakeSaveRequest(int32_t* slot, char name[CM_SAVE_NAME]);
// Synchronisation waits counted by system message 17: 1 when one was taken.
int cm_TakeSyncWait();
int cm_PendingSyncWaits();

// The check entries of system message 16.
struct cm_CheckEntry {
    int32_t personId;       // -1 free
    int32_t checksum;
};
const cm_CheckEntry* cm_GetCheckEntries();
void cm_ClearCheckEntries();

// Mission state of system messages 9 and 10.
int cm_GetMissionKind();
// Marks the mission kind unknown (-2) until the next system message 9 sets it.
void cm_SetMissionKind(int kind);
int32_t cm_GetMissionValue();

// The chat buffer: lines ending in "$A", and the tick of the last line.
const char* cm_GetChat();
uint32_t cm_GetChatTick();
// Sets the tick of the last line (0 closes the overlay, 0xFFFFFFFF: no line yet).
void cm_SetChatTick(uint32_t tick);
void cm_ClearChat();

// The general generator's state as the last time command's due steps left it.
uint32_t cm_GetTimeStepRandom();

// Resets the state these executors keep to its start values.
void cm_ResetSessionState();
