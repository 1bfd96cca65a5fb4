// Execution of the players' commands on the server: groups per connection, the values
// stamped into a record before it runs (identifiers, seeds, counters), the sending
// connection's placeholders, and the answers (accepted to everybody, refused to the
// sender alone as type 2).
#pragma once
#include <cstdint>

#include "world/cm_record.h"

// Counters read from the game file: the next action-event, crime and cutscene ids.
extern int32_t srv_NextEventId;
extern int32_t srv_NextCrimeId;
extern int32_t srv_NextCutsceneId;

// One pass over every connection's incoming list; 0, or -1 when an outgoing pool is full.
int srv_ExecCommands();
// Writes the shared values of the record's type (identifier, seed, counter) into it.
void srv_StampRecord(cm_Command* record);
// Runs one record of the slot and answers it; 0, or -1 when an outgoing pool is full.
int srv_ExecOne(int slot, cm_Command* record);
// Tells every player of each player dropped since the last call (system message 19
// with the person it played, -1 when the server never learnt it), at one point of the
// stream; 0, or -1 when an outgoing pool is full. (The server's model keeps no session
// values: its system messages run the clock alone.)
int srv_AnnounceLeaves();
// Back to the start of a game: counters, and no sender plays a person yet.
void srv_ResetExecution();
