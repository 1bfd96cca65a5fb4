// Execution of received commands through the executor and check tables,
// groups, placeholder identifiers, and the conventions executors share
// (identifiers and seeds filled by the server).
#pragma once
#include "world/cm_record.h"

// Executor: the record and its status entry (null for a foreign command);
// 0 on success. Check: the record; 0 passes.
typedef int (*cm_Executor)(cm_Command* record, cm_CmdStatus* status);
typedef int (*cm_Check)(cm_Command* record);

extern cm_Executor cm_ExecTable[CM_TYPES];
extern cm_Check cm_CheckTable[CM_TYPES];

// Registration of the catalogue's executors and checks; 0 for a type out of range.
int cm_SetExecutor(int type, cm_Executor executor);
int cm_SetCheck(int type, cm_Check check);

// The executor of types without one yet: fails.
int cm_ExUnregistered(cm_Command* record, cm_CmdStatus* status);
int cm_CheckNone(cm_Command* record);

// One execution pass over the execution list; 0.
int cm_ExecCommand();
// Judges a closed group: brackets become type 1, or the whole group type 2.
int cm_CheckGroup(cm_Command* opening);

// -2, -3 and -4 become the last created person, building and object.
int32_t cm_MapPlayerId(cm_Command* record, int32_t identifier);
// Resolves the identifier field at offset in place and returns it.
int32_t cm_MapIdField(cm_Command* record, int offset);
// Creating executors record what they made (kind person, building or object).
void cm_NoteCreated(int kind, int32_t identifier);
// The three placeholders (person, building, object), for the savegame.
void cm_GetPlaceholders(int32_t out[3]);
void cm_SetPlaceholders(const int32_t in[3]);

// Seed convention: without a connection draws a new seed and writes it into
// the field; then seeds the general generator with the field. Returns it.
uint32_t cm_TakeSeed(cm_Command* record, int offset);
// Identifier convention: in a network game the next identifier is taken from
// the field the server filled.
void cm_TakeIdentifier(const cm_Command* record, int offset);

// The server's model: every record is foreign and the game is a network game, whatever
// connection this process has (the server library sets it before it executes).
void cm_SetServerRules(bool on);
bool cm_ServerRules();

// Sender rules, read from the sender byte that the server stamps into every record
// it relays (the sender's own copy too), so that every machine and the server judge a
// record alike; without a connection this machine's own records pass.
bool cm_IsOwn(const cm_Command* record);
bool cm_FromServer(const cm_Command* record);
bool cm_FromServerOrHost(const cm_Command* record);
// Whether the sender of the record may act for the person: once the network start
// has told which person a sender plays, only for that person; before, for any human
// player (kind 6 or 7, which every machine knows alike).
bool cm_SenderMayActFor(const cm_Command* record, int32_t personId);
// Whether the sender may act for a person bound to the cutscene (its synchronisation):
// never for the id -1.
bool cm_SenderInCutscene(const cm_Command* record, int32_t cutscene);
void cm_SetSenderPerson(int sender, int32_t personId);
// The person the sender plays, -1 when not known.
int32_t cm_SenderPerson(int sender);
void cm_ClearSenderPersons();
