// The server's connection table: eight slots and the overflow slot, their record pools,
// the listening socket, framed non-blocking receive and send, and the dispatch of every
// complete incoming record by the connection's state.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

#include "server/srv_records.h"
#include "world/cm_record.h"

enum : uint32_t {
    SRV_USED = 0x1,
    SRV_HANDSHAKE = 0x2,
    SRV_NEEDS_GAME = 0x4,
    SRV_GAME_SOURCE = 0x8,
    SRV_AWAIT_FIRST = 0x10,
    SRV_CLOCK_READY = 0x20,
    SRV_SYNC_HELD = 0x40,
    SRV_RECORD_DONE = 0x80,
    SRV_SEND_IDLE = 0x100,
    SRV_LOBBY = 0x200,
    SRV_HOST = 0x400,
    SRV_READY = 0x800,
    SRV_LEAVING = 0x1000,
    SRV_NOT_JOINED = 0x2000,
    SRV_STARTED = 0x4000,
};

enum {
    SRV_SLOTS = 8,
    SRV_OVERFLOW = SRV_SLOTS,       // index of srv_OverflowSlot in srv_Conn
    SRV_POOL = 8192,
    SRV_DEADLINE_MS = 300000,
    // A peer is dropped alone when it breaks the rules: a handshake or a record begun and
    // not finished within SRV_STALL_MS, no join within SRV_JOIN_MS of its coming (the
    // overflow slot closes after SRV_STALL_MS), an outgoing list above SRV_HIGH_WATER
    // of which no record went out for SRV_FULL_MS (it stopped reading) or full. Execution waits while any outgoing list is
    // above the mark (an honest burst queues); a full incoming list is not read further.
    SRV_STALL_MS = 5000,
    SRV_JOIN_MS = 15000,
    SRV_FULL_MS = 10000,
    SRV_HIGH_WATER = SRV_POOL * 3 / 4,
    // A lobby member sending more than SRV_LOBBY_RATE records within a second floods the
    // lobby (a player's actions send a few) and is dropped before it fills its lists.
    SRV_LOBBY_RATE = 200,
    SRV_HEAD = 3,
    SRV_NONE = -1,                  // end of a record chain
};

struct srv_Connection {
    uint32_t flags;                 // 0: slot free
    int32_t playerId;               // 1, 2, 3 ... across the library's life; 0 when free
    int socket;                     // -1 when free
    cm_Command recv;                // the record being received
    cm_Command send;                // the record being sent
    uint16_t received;
    uint16_t sent;
    uint32_t deadline;              // milliseconds on the server clock
    cm_Command inPool[SRV_POOL];
    cm_Command outPool[SRV_POOL];
    cm_Command sync;                // the player's last synchronisation record
    // Chains by pool index through each record's previous and next fields.
    int32_t inFirst, inLast, inFree;
    int32_t outFirst, outLast, outFree;
    int32_t lastPerson, lastBuilding, lastObject;   // for the placeholders -2, -3, -4
    lb_PlayerEntry entry;
    int32_t inCount, outCount;      // records in the two lists
    uint32_t accepted;              // when the connection came (server clock)
    uint32_t progress;              // when the record being received last grew
    uint32_t fullSince;             // since when the outgoing list is above its mark with no record taken, 0 not
    uint32_t rateSince;             // start of the second the lobby records are counted in
    int32_t rateCount;              // lobby records within it
};

// Slot 0..7, or SRV_OVERFLOW; null outside.
srv_Connection* srv_Conn(int slot);

// The server clock: milliseconds, wrapping at 2^32. Null restores the system clock.
void srv_SetClock(uint32_t (*now)());
uint32_t srv_Now();
// Whether a deadline has passed, compared across the wrap of the clock.
bool srv_DeadlinePassed(uint32_t deadline, uint32_t now);

// Address the listening socket binds to (dotted IPv4); default any local address.
void srv_SetListenAddress(const char* address);
int srv_OpenListenSocket(int port);
// The port the listening socket is bound to (0 when none); closes it.
int srv_ListenPort();
void srv_CloseListenSocket();

int srv_AcceptConnection();
int srv_CloseConnection(int slot);
// Closes the connection of a peer that broke the rules, with a log line naming its slot
// and why; a joined lobby member's leave is told to the others.
void srv_DropConn(int slot, const char* why);
// A player dropped after the game start, until the game loop has told the others
// (srv_TakeGameLeave): its slot, or -1 when none waits.
int srv_TakeGameLeave();
// Whether every used slot's outgoing list is at or below the high-water mark.
bool srv_RoomToSend();
// The per-pass rules of time: handshakes, joins and records that stall, the overflow
// slot, peers that stopped reading.
void srv_CheckStalls();
int srv_RecvConn(int slot);
int srv_SendConn(int slot);
int srv_ProcessRequests();
int srv_SendAll();
// Sends what one connection has queued until its socket would block.
int srv_FlushConn(int slot);

int srv_PutConnRCommand(int slot, const cm_Command* record);
int srv_PutConnSCommand(int slot, const cm_Command* record);
void srv_FreeConnCommand(int slot, cm_Command* record);
// The incoming list (arrival order) and the return of a record to its free list.
cm_Command* srv_FirstRCommand(int slot);
cm_Command* srv_NextRCommand(int slot, const cm_Command* record);
void srv_FreeConnRCommand(int slot, cm_Command* record);
int srv_CountSCommands(int slot);

// Closes every connection and the listening socket, and restarts the player ids.
void srv_ResetConnections();

// Where complete records of a connection that sends the game file go (the upload);
// null drops them.
struct srv_ConnHooks {
    int (*upload)(int slot, cm_Command* record);
};
extern srv_ConnHooks srv_ConnHook;
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot srv_ConnHookSlots[] = {
    {"upload"},
};
static_assert(hook_Covers<srv_ConnHooks>(srv_ConnHookSlots));
