// Builders of the action-event, cutscene and combat commands.
#pragma once
#include <cstdint>

#include "world/hooks/he_command_hooks.h"

enum {
    CM_CREATE_HE = 28, CM_SET_HE = 29, CM_SEND_CUT_INFO = 38, CM_CREATE_CUTSCENE = 39,
    CM_ALLOC_CUTSCENE = 40, CM_CUT_ADD_PARTICIPANT = 41, CM_CUT_REMOVE_PARTICIPANT = 42,
    CM_CHANGE_PLAYER_HE = 71, CM_CMB_STATE = 80, CM_CMB_SYNC_STATE = 81, CM_CMB_DAMAGE = 82,
    CM_CMB_ACTION = 85, CM_FREE_CUTSCENE = 88, CM_CUT_BIND_PARTICIPANTS = 89, CM_CUT_SET_MASTER = 101,
};

// Each returns the slot of cm_PutCommand or -1.

// An action event on every machine from a 248-byte request; participant ids 0 in the
// caller's request become -1 first.
int cm_RequestCreateHE(uint8_t* request);
// The same with the message text(s) behind the request (at most 1022 bytes together);
// -1 when the request's person does not exist.
int cm_RequestCreateHEText(uint8_t* request, int textLength, const char* texts);

// Update of a live event on every machine: its serial, its three times, the
// state (one signed byte), its type's name and, attached, its 160 bytes of type
// data. -1 when the event is unknown, data is already attached to the next
// command, or the ring refuses.
int cm_RequestSetHE(int state, uint32_t event);
// The same from fields the caller took from the event and changed.
int cm_RequestSetHEFields(int state, const HeUpdateFields* fields);

// A participant's decision record: the requester attaches its 860 bytes first.
int cm_RequestSendCutInfo(int32_t player, int32_t cutscene);
// A cutscene queued on every machine (276 bytes attached): 39 takes its identifier
// from the server, 40 allocates it as it stands.
int cm_RequestCreateCutscene(const uint8_t* request);
int cm_RequestAllocCutscene(const uint8_t* request);
int cm_RequestCutAddParticipant(int32_t cutscene, int32_t player);
int cm_RequestCutRemoveParticipant(int32_t cutscene, int32_t player);
// The person's current action becomes the event of the serial (-1 none) on every
// machine; with a room (-1 none) his figure goes there. The event's type goes along:
// a local event lives on one machine only, yet the person's action type is shared.
int cm_RequestChangePlayerHe(int32_t person, int32_t room, int32_t eventSerial, int32_t eventType = 0);
// A fighter entry (44 bytes, word 0 the fighter) in a player's decision record, with
// the running combat's identifier (-1 when none runs).
int cm_RequestCmbState(int32_t player, const uint8_t* entry);
int cm_RequestCmbSyncState(int32_t player, const uint8_t* entry);
int cm_RequestCmbDamage(int32_t fighter, int32_t damage, int32_t state);
// A combat action 1-7 with its 44-byte block; the fighter's pose and value when he has
// a figure, and for action 2 the target's value (block word 4).
int cm_RequestCmbAction(int action, int32_t fighter, const uint8_t* block);
int cm_RequestFreeCutscene(int32_t cutscene);
// block: the cutscene id and 16 participant ids (-1 none).
int cm_RequestCutBindParticipants(const int32_t block[17]);
// record: the cutscene id and the new master.
int cm_RequestCutSetMaster(const int32_t record[2]);
