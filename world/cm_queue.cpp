// Send ring, status ring, receive pool and execution list; loop-back and the
// TCP command stream; attached data; the start handshake.
#include "world/cm_queue.h"

#include <cstdio>
#include <vector>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/timebase.h"
#include "units/net/tcpstream.h"
#include "world/cm_session.h"
#include "world/cm_hooks.h"
#include "world/cm_exec.h"

// Carries commands from the builders to execution. cm_PutCommand copies a record into the ring
// slot given by its running count and links it into the send list; cm_Send passes it to the TCP
// stream or, without a connection, straight to cm_EnqueueReceived, which cm_Receive feeds as well.
// Records wait in the execution list until cm_FreeReceived returns them to the pool, while callers
// follow their slot through the status table. Data from cm_AttachData goes with the next command
// in linked continuation records. The pool must first be linked by cm_Reset, cm_ClearQueues or
// cm_SetQueueImage.
int32_t cm_RequCount;
uint32_t cm_StepTick;

// The TCP command stream as this layer uses it.
namespace {

bool net_IsOpen() { return nt_Socket != -1; }
bool net_IsLost() { return nt_Lost != 0; }
void net_Close() { nt_Close(); }
// The stream's packet pointer doubles as the state: this layer takes a non-null pointer as a
// transfer under way and null as finished.
void net_SetRecvTarget(cm_Command* r) { nt_RecvPacket = reinterpret_cast<uint8_t*>(r); }
bool net_Receiving() { return nt_RecvPacket != nullptr; }
void net_ContinueRecv() { nt_Recv(); }
bool net_Sending() { return nt_SendPacket != nullptr; }
void net_ContinueSend() { nt_Send(); }
// Hands over a pointer to the ring record, not a copy, so the record must stay unchanged until the
// stream is done with it.
void net_StartSend(cm_Command* r) { nt_SendPacket = reinterpret_cast<uint8_t*>(r); nt_Send(); }

}  // namespace

uint32_t cm_Tick()
{
    return tb_Tick;
}

namespace {

constexpr int32_t kNone = -1;
constexpr int32_t kStartMarker = CM_START_MARKER_VALUE;

cm_Command s_ring[CM_RING];
cm_CmdStatus s_status[CM_RING];
// Result pointers are kept beside s_status, not in it, because the status table goes into the
// savegame image and pointers would mean nothing there.
void* s_result[CM_RING];
int32_t s_sendHead = kNone;
int32_t s_sendTail = kNone;
int32_t s_sendLength;
int32_t s_sending = kNone;      // ring index the stream is writing

cm_Command s_pool[CM_POOL];
int32_t s_freeHead = kNone;
int32_t s_execHead = kNone;
int32_t s_execTail = kNone;
cm_Command s_recvBuffer;

// A two-byte length followed by the data. Sending and gathering move whole 128-byte blocks, so 2 +
// CM_ATTACH_MAX has to be a multiple of 128 for the last block to stay inside the buffers.
uint8_t s_attachOut[2 + CM_ATTACH_MAX];
int s_attachPending;            // n + 2, 0 when nothing is attached
uint8_t s_attachIn[CM_ATTACH_MAX];
int s_attachInLength;

// Counts, not slots: the batch covers s_batchStart up to but not including s_batchEnd.
int32_t s_batchStart;
int32_t s_batchEnd;
int s_received;
int s_refused;

void logf(const char* format, int a, int b = 0, int c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    err_Message(text);
}

int32_t poolIndex(const cm_Command* r)
{
    return static_cast<int32_t>(r - s_pool);
}

// The head has no predecessor and would look like a free record, so it is compared separately. The
// test relies on records outside the list having previous at -1.
bool inSendList(int32_t slot)
{
    return s_sendHead == slot || s_ring[slot].previous != kNone;
}

// The record being written has already left the send list, but the stream still reads from it, so
// its slot may not be reused yet.
bool slotBusy(int32_t slot)
{
    return inSendList(slot) || (cm_IsNetworkGame() && s_sending == slot);
}

void appendSend(int32_t slot)
{
    cm_Command& r = s_ring[slot];
    r.previous = s_sendTail;
    r.next = kNone;
    if (s_sendTail != kNone)
        s_ring[s_sendTail].next = slot;
    else
        s_sendHead = slot;
    s_sendTail = slot;
    ++s_sendLength;
}

// Needs a non-empty list; the head is used as an index without a test.
int32_t popSend()
{
    int32_t slot = s_sendHead;
    cm_Command& r = s_ring[slot];
    s_sendHead = r.next;
    if (s_sendHead != kNone)
        s_ring[s_sendHead].previous = kNone;
    else
        s_sendTail = kNone;
    // Resetting both links is what makes inSendList see the slot as free.
    r.previous = r.next = kNone;
    --s_sendLength;
    return slot;
}

void markPending(int32_t slot)
{
    s_status[slot].state = CM_PENDING;
    s_status[slot].kind = CM_RESULT_NONE;
    s_status[slot].slot = slot;
    s_status[slot].result = 0;
    s_result[slot] = nullptr;
}

// Splits the waiting data into continuation records and returns the count of the first one, which
// the command stores as its link, or 0 when there is nothing to send.
int32_t sendAttachedData()
{
    if (!s_attachPending || cm_IsConnectionLost())
        return 0;
    int32_t first = cm_RequCount + 1;
    int32_t previous = kNone;
    // With 200 bytes attached, 202 are pending, which makes two records: the first holds the
    // length and 126 bytes, the second the remaining 74.
    for (int offset = 0; offset < s_attachPending; offset += 128) {
        ++cm_RequCount;
        // The slot is the low 15 bits of the count: count 32768 uses slot 0 again, while the count
        // itself goes on and tells the two records apart.
        int32_t slot = cm_RequCount & 0x7fff;
        cm_Command& r = s_ring[slot];
        std::memset(&r, 0, sizeof r);
        r.type = CM_CONTINUATION;
        r.length = static_cast<uint16_t>(cm_WireLength(&r));
        std::memcpy(r.payload, s_attachOut + offset, 128);
        r.sender = 0;
        r.slot = slot;
        r.count = cm_RequCount;
        r.link = 0;
        // Each record names the count of its successor; the last keeps link 0, which ends the
        // chain.
        if (previous != kNone)
            s_ring[previous].link = cm_RequCount;
        markPending(slot);
        appendSend(slot);
        previous = slot;
    }
    s_attachPending = 0;
    return first;
}

void rebuildPool()
{
    for (int32_t i = 0; i < CM_POOL; ++i) {
        std::memset(&s_pool[i], 0, sizeof s_pool[i]);
        // For the first record i - 1 is -1, the same value as kNone, so the head needs no special
        // case.
        s_pool[i].previous = i - 1;
        s_pool[i].next = i + 1 < CM_POOL ? i + 1 : kNone;
    }
    s_freeHead = 0;
    s_execHead = s_execTail = kNone;
    s_recvBuffer.type = 0;
}

void clearQueues()
{
    rebuildPool();
    cm_RequCount = 0;
    for (int32_t i = 0; i < CM_RING; ++i) {
        s_ring[i].previous = s_ring[i].next = kNone;
        // Unused slots count as finished, so a wait on one does not hang on a command that was
        // never sent.
        s_status[i].state = CM_SUCCESS;
        s_status[i].kind = CM_RESULT_NONE;
        s_status[i].slot = kNone;
        s_status[i].result = 0;
        s_result[i] = nullptr;
    }
    s_sendHead = s_sendTail = kNone;
    s_sendLength = 0;
    s_attachPending = 0;
    s_attachInLength = 0;
}

// A received record must be as long as its type and content say.
bool acceptReceived(cm_Command* r, int received)
{
    // Has to come before the memset: a length above the record size would make the number of bytes
    // to clear wrap to a huge value.
    if (received < CM_HEADER || received > CM_WIRE_MAX) {
        logf("cm_Receive(): record of type %i with length %i refused", r->type, received);
        return false;
    }
    // Clears what lies behind the received bytes, so the length computed next depends on nothing
    // left over.
    std::memset(reinterpret_cast<uint8_t*>(r) + received, 0, sizeof *r - received);
    int expected = cm_WireLength(r);
    if (r->type >= CM_TYPES || expected != received) {
        logf("cm_Receive(): record of type %i with length %i refused (expected %i)", r->type,
             received, expected);
        return false;
    }
    return true;
}

void startRead()
{
    std::memset(&s_recvBuffer, 0, sizeof s_recvBuffer);
    net_SetRecvTarget(&s_recvBuffer);
}

// Finds the continuation record of a sender by its count.
cm_Command* findContinuation(uint8_t sender, int32_t count)
{
    if (count == 0)
        return nullptr;
    // Searches the execution list, since continuation records are queued there like commands. The
    // sender is compared too, because counts are numbered by each sender and may coincide.
    for (int32_t i = s_execHead; i != kNone; i = s_pool[i].next) {
        cm_Command& r = s_pool[i];
        if (r.type == CM_CONTINUATION && r.sender == sender && r.count == count)
            return &r;
    }
    return nullptr;
}

}  // namespace

void cm_SetNoConnection()
{
    nt_Close();
    // While nt_Lost is set cm_PutCommand refuses everything; clearing it after the close lets
    // commands run through the local loop-back.
    nt_Lost = 0;
}

bool cm_IsNetworkGame()
{
    return net_IsOpen();
}

bool cm_IsConnectionLost()
{
    return net_IsLost();
}

// Returns the slot for cm_GetCmdState, or -1. The checks all come before cm_RequCount is raised,
// so a refused command leaves no gap in the counts and no half-queued record.
int cm_PutCommand(const cm_Command* record)
{
    // A refused command takes its attached data with it, so it cannot stick to the next one.
    auto refuse = [] {
        s_attachPending = 0;
        return -1;
    };
    if (cm_IsConnectionLost())
        return refuse();
    int32_t slot = (cm_RequCount + 1) & 0x7fff;
    if (slotBusy(slot))
        return refuse();
    // The continuation records take the slots right behind.
    for (int offset = 0, k = 2; offset < s_attachPending; offset += 128, ++k)
        if (slotBusy((cm_RequCount + k) & 0x7fff))
            return refuse();
    cm_Command r = *record;
    r.length = static_cast<uint16_t>(cm_WireLength(&r));
    if (r.length > CM_WIRE_MAX) {
        logf("cm_PutCommand(): record of type %i would be %i bytes long", r.type, r.length);
        return refuse();
    }
    ++cm_RequCount;
    r.sender = 0;
    r.slot = slot;
    r.count = cm_RequCount;
    r.link = 0;
    s_ring[slot] = r;
    markPending(slot);
    appendSend(slot);
    // The data records take the counts directly behind the command. Their slots were tested above,
    // so the command is not queued without room for its data.
    if (s_attachPending)
        s_ring[slot].link = sendAttachedData();
    return slot;
}

// Holds data for the next cm_PutCommand. Only one attachment can wait at a time, and a second is
// refused with 0. An attachment of 0 bytes still leaves two pending, so one continuation record
// carries the length 0.
int cm_AttachData(int n, const void* bytes)
{
    if (s_attachPending || n < 0 || n > CM_ATTACH_MAX)
        return 0;
    std::memset(s_attachOut, 0, sizeof s_attachOut);
    by_PutU16(s_attachOut, uint16_t(n));
    if (n)
        std::memcpy(s_attachOut + 2, bytes, n);
    s_attachPending = n + 2;
    return 1;
}

int cm_GetCmdState(int slot)
{
    if (slot < 0 || slot >= CM_RING)
        return -1;
    return s_status[slot].state;
}

void* cm_GetCmdResult(int slot)
{
    if (slot < 0 || slot >= CM_RING)
        return nullptr;
    return s_result[slot];
}

int cm_GetCmdResultKind(int slot)
{
    if (slot < 0 || slot >= CM_RING)
        return 0;
    return s_status[slot].kind;
}

cm_CmdStatus* cm_StatusEntry(int slot)
{
    if (slot < 0 || slot >= CM_RING)
        return nullptr;
    return &s_status[slot];
}

void cm_SetResult(cm_CmdStatus* status, int kind, void* result)
{
    if (!status)
        return;
    status->state = CM_SUCCESS;
    status->kind = static_cast<uint8_t>(kind);
    status->result = 0;
    // Recovers the slot from the position of the entry in s_status, so the pointer must come from
    // that table, as cm_StatusEntry returns it.
    int32_t slot = static_cast<int32_t>(status - s_status);
    if (slot >= 0 && slot < CM_RING)
        s_result[slot] = result;
}

void cm_SetFailed(cm_CmdStatus* status)
{
    // cm_SetResult clears kind and pointer but sets success, so the failure has to be written
    // after it.
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    if (status)
        status->state = CM_FAILURE;
}

void cm_SetAllStates(int state)
{
    for (cm_CmdStatus& s : s_status)
        s.state = static_cast<uint8_t>(state);
}

int cm_BeginBatch()
{
    s_batchStart = cm_RequCount + 1;
    return s_batchStart;
}

void cm_EndBatch()
{
    // One past the last command. Attached data uses counts too, so its records belong to the batch
    // and are waited for as well.
    s_batchEnd = cm_RequCount + 1;
}

// Returns 0 as soon as one command is pending, even if an earlier one has failed; -1 therefore
// means that all are finished and at least one failed. An empty batch gives 1.
int cm_BatchDone()
{
    int result = 1;
    for (int32_t c = s_batchStart; c < s_batchEnd; ++c) {
        int state = s_status[c & 0x7fff].state;
        if (state == CM_PENDING)
            return 0;
        if (state == CM_FAILURE)
            result = -1;
    }
    return result;
}

// Sends as much as possible without waiting. The result is 1 only in loop-back when the pool is
// full, otherwise 0.
int cm_Send()
{
    if (s_sendHead == kNone && s_sending == kNone)
        return 0;
    if (!cm_IsNetworkGame()) {
        while (s_sendHead != kNone) {
            // The record is popped only after it was taken over, so with a full pool it stays at
            // the head and the next call tries it again.
            if (cm_EnqueueReceived(&s_ring[s_sendHead]))
                return 1;
            popSend();
        }
        return 0;
    }
    // A record left half written must be finished first, because the stream holds just one send
    // pointer.
    if (s_sending != kNone) {
        if (net_Sending())
            net_ContinueSend();
        if (net_Sending())
            return 0;
        s_sending = kNone;
    }
    while (s_sendHead != kNone && cm_IsNetworkGame()) {
        int32_t slot = popSend();
        s_sending = slot;
        net_StartSend(&s_ring[slot]);
        // The stream could not take the whole record; s_sending keeps the slot reserved until a
        // later call completes it.
        if (net_Sending())
            return 0;
        s_sending = kNone;
    }
    return 0;
}

// Reads until no further complete record is available. A partly read record stays in s_recvBuffer
// and the next call carries on with it.
int cm_Receive()
{
    if (!cm_IsNetworkGame())
        return 0;
    for (;;) {
        if (!net_Receiving()) {
            // A full receive pool reads no further: the bytes wait in the socket, and the
            // server holds the rest back (an honest burst queues, it ends nobody's game).
            if (s_freeHead == kNone)
                return 0;
            startRead();
        }
        net_ContinueRecv();
        if (!cm_IsNetworkGame() || net_Receiving())
            return 0;
        ++s_received;
        int received = s_recvBuffer.length;
        if (acceptReceived(&s_recvBuffer, received)) {
            if (cm_EnqueueReceived(&s_recvBuffer))
                return 1;
        } else {
            // A refused record is only counted; reading goes on with the next one.
            ++s_refused;
        }
    }
}

// Copies the record into the first free pool entry and appends it to the execution list, so
// execution follows arrival. With an empty pool it returns 1, and in a network game it also closes
// the connection.
int cm_EnqueueReceived(const cm_Command* record)
{
    if (s_freeHead == kNone) {
        if (cm_IsNetworkGame()) {
            err_Message("cm_EnqueueReceived(): receive pool exhausted, connection closed");
            net_Close();
        }
        return 1;
    }
    int32_t index = s_freeHead;
    cm_Command& r = s_pool[index];
    // The successor must be taken out before the copy below overwrites the entry's links.
    s_freeHead = r.next;
    // Both lists keep their back links: a savegame's queue image is checked by them.
    if (s_freeHead != kNone)
        s_pool[s_freeHead].previous = kNone;
    r = *record;
    r.length = static_cast<uint16_t>(cm_WireLength(&r));
    // The copy also brought the source's own links, in loop-back those of the send list, so both
    // are set anew.
    r.previous = s_execTail;
    r.next = kNone;
    if (s_execTail != kNone)
        s_pool[s_execTail].next = index;
    else
        s_execHead = index;
    s_execTail = index;
    return 0;
}

// Unlinks a record from the execution list and puts it at the head of the free list. Its next then
// points into the free list, so a walk has to fetch cm_ExecNext before freeing. Pointers outside
// the pool are ignored.
void cm_FreeReceived(cm_Command* record)
{
    int32_t index = poolIndex(record);
    if (index < 0 || index >= CM_POOL)
        return;
    cm_Command& r = s_pool[index];
    if (r.previous != kNone)
        s_pool[r.previous].next = r.next;
    else
        s_execHead = r.next;
    if (r.next != kNone)
        s_pool[r.next].previous = r.previous;
    else
        s_execTail = r.previous;
    r.previous = kNone;
    r.next = s_freeHead;
    if (s_freeHead != kNone)
        s_pool[s_freeHead].previous = index;
    s_freeHead = index;
}

cm_Command* cm_ExecFirst()
{
    return s_execHead == kNone ? nullptr : &s_pool[s_execHead];
}

cm_Command* cm_ExecNext(const cm_Command* record)
{
    int32_t next = record->next;
    return next == kNone ? nullptr : &s_pool[next];
}

// 1 when the command has all its data or needs none, 0 while a continuation record has yet to
// arrive, -1 when the announced length cannot be valid.
int cm_AttachState(const cm_Command* r)
{
    if (r->type == CM_CONTINUATION || r->link == 0)
        return 1;
    const cm_Command* c = findContinuation(r->sender, r->link);
    if (!c)
        return 0;
    int n = cm_U16(c, 16);
    if (n > CM_ATTACH_MAX)
        return -1;
    // The first record holds 126 data bytes beside the length, each further one 128. For 300 bytes
    // the cover grows 126, 254, 382, so three records are needed.
    int covered = 126;
    while (covered < n) {
        c = findContinuation(r->sender, c->link);
        if (!c)
            return 0;
        covered += 128;
    }
    return 1;
}

bool cm_IsComplete(const cm_Command* record)
{
    return cm_AttachState(record) == 1;
}

// Collects the data of one command in s_attachIn and returns its length. It expects a chain that
// cm_AttachState has reported as complete; a missing record merely ends the copying.
int cm_GatherAttached(cm_Command* r)
{
    s_attachInLength = 0;   // a command without data never sees the previous one's
    if (r->link == 0)
        return 0;
    cm_Command* c = findContinuation(r->sender, r->link);
    r->link = 0;
    if (!c)
        return 0;
    int n = cm_U16(c, 16);
    if (n > CM_ATTACH_MAX)
        n = CM_ATTACH_MAX;
    std::memcpy(s_attachIn, c->payload + 2, 126);
    // As CM_NOP the record stays in the execution list but is no longer found as a continuation,
    // so its data is used once.
    c->type = CM_NOP;
    for (int k = 0; 126 + 128 * k < n; ++k) {
        cm_Command* d = findContinuation(r->sender, c->link);
        c->link = 0;
        if (!d)
            break;
        std::memcpy(s_attachIn + 126 + 128 * k, d->payload, 128);
        d->type = CM_NOP;
        c = d;
    }
    c->link = 0;
    s_attachInLength = n;
    return n;
}

void cm_DiscardAttached(cm_Command* r)
{
    cm_Command* c = findContinuation(r->sender, r->link);
    r->link = 0;
    // The limit of 16 records ends the walk whatever the links say.
    for (int guard = 0; c && guard < 16; ++guard) {
        cm_Command* d = findContinuation(r->sender, c->link);
        c->type = CM_NOP;
        c->link = 0;
        c = d;
    }
}

// Points into the shared receive buffer, so the bytes hold only until the next cm_GatherAttached
// or cm_SetAttachedData.
const uint8_t* cm_AttachedData(int* length)
{
    if (length)
        *length = s_attachInLength;
    return s_attachIn;
}

// Null bytes or a negative length empty the buffer; a longer block is cut to CM_ATTACH_MAX.
void cm_SetAttachedData(const void* bytes, int length)
{
    if (length < 0 || !bytes)
        length = 0;
    if (length > CM_ATTACH_MAX)
        length = CM_ATTACH_MAX;
    if (length)
        std::memcpy(s_attachIn, bytes, size_t(length));
    s_attachInLength = length;
}

void cm_ClearQueues()
{
    clearQueues();
}

void cm_ClearQueuesAtExit()
{
    clearQueues();
}

// Keeps sending and receiving until a record of the type is queued, without executing anything.
// The record found stays in the list and is the caller's to free; null means timeout or a lost
// connection.
cm_Command* cm_WaitForType(int type, int ticks)
{
    uint32_t end = cm_Tick() + static_cast<uint32_t>(ticks);
    for (;;) {
        cm_Send();
        cm_Receive();
        for (cm_Command* r = cm_ExecFirst(); r; r = cm_ExecNext(r))
            if (r->type == type)
                return r;
        // The signed difference survives a wrap of the tick counter: with end at 5 and the tick at
        // 0xFFFFFFFE it is -7, so the wait goes on.
        if (cm_IsConnectionLost() || static_cast<int32_t>(cm_Tick() - end) >= 0)
            return nullptr;
        if (cm_Hook.waitStep)
            cm_Hook.waitStep();
    }
}

void cm_Reset()
{
    cm_LeftPlayerId = -1;
    // A new connection has no role yet. From here on the server's role flags may come
    // at any step (a slow machine may still be in its lobby): they are kept, not
    // cleared again by the waits that read them.
    cm_NetFlags = 0;
    clearQueues();
    s_sending = kNone;
    // Points the stream at an empty buffer, dropping any record half read before the reset.
    startRead();
    // Start handshake.
    cm_RequestStartMarker();
    cm_Command* reply = cm_WaitForType(CM_START_MARKER, 357);
    if (!reply || cm_I32(reply, 16) != kStartMarker) {
        err_Message("cm_Reset(): start handshake failed");
        net_Close();
    } else {
        if (cm_Hook.lobbyOpen)
            cm_Hook.lobbyOpen(cm_I32(reply, 20), cm_I32(reply, 24));
        // The reply was handled here, so it is removed before cm_ExecCommand could meet it.
        cm_FreeReceived(reply);
    }
    cm_StepTick = cm_Tick();
}

int cm_ReceivedCount()
{
    return s_received;
}

int cm_RefusedCount()
{
    return s_refused;
}

int cm_SendListLength()
{
    return s_sendLength;
}

// ---- Savegame image ------------------------------------------------------------------

void cm_GetQueueImage(cm_QueueImage* out)
{
    // Tails, list length, result pointers and attachment buffers are not saved; cm_SetQueueImage
    // rebuilds the first two by walking the lists and resets the others.
    std::memcpy(out->pool, s_pool, sizeof s_pool);
    out->execHead = s_execHead;
    out->freeHead = s_freeHead;
    std::memcpy(out->ring, s_ring, sizeof s_ring);
    out->sendHead = s_sendHead;
    out->requCount = cm_RequCount;
    std::memcpy(out->status, s_status, sizeof s_status);
    out->batchStart = s_batchStart;
    out->batchEnd = s_batchEnd;
    cm_GetPlaceholders(out->placeholders);
}

namespace {

// Walks one list from its head; the tail and the length, or false when an index
// leaves the table, a back link does not match or a record is met twice.
bool walkList(const cm_Command* table, int32_t size, int32_t head, std::vector<uint8_t>& seen,
              int32_t* tail, int32_t* length)
{
    int32_t previous = kNone;
    int32_t n = 0;
    for (int32_t i = head; i != kNone; i = table[i].next) {
        // The range test has to stand first, as the other two use i as an index.
        if (i < 0 || i >= size || seen[i] || table[i].previous != previous)
            return false;
        seen[i] = 1;
        previous = i;
        ++n;
    }
    *tail = previous;
    *length = n;
    return true;
}

}  // namespace

// Both pool walks share one set of marks, so a record that is in the execution list and the free
// list at once is refused too.
int cm_CheckQueueImage(const cm_QueueImage* m)
{
    std::vector<uint8_t> pool(CM_POOL, 0), ring(CM_RING, 0);
    int32_t tail, length;
    if (!walkList(m->pool, CM_POOL, m->execHead, pool, &tail, &length) ||
        !walkList(m->pool, CM_POOL, m->freeHead, pool, &tail, &length)) {
        err_Message("cm_SetQueueImage(): broken receive pool lists");
        return 0;
    }
    if (!walkList(m->ring, CM_RING, m->sendHead, ring, &tail, &length)) {
        err_Message("cm_SetQueueImage(): broken send list");
        return 0;
    }
    for (int32_t i = 0; i < CM_RING; ++i)
        if (m->status[i].slot < -1 || m->status[i].slot >= CM_RING) {
            logf("cm_SetQueueImage(): status entry %i names slot %i", i, m->status[i].slot);
            return 0;
        }
    return 1;
}

int cm_SetQueueImage(const cm_QueueImage* m)
{
    // The whole image is checked before anything is copied, so a broken one leaves the running
    // queues as they were.
    if (!cm_CheckQueueImage(m))
        return 0;
    std::memcpy(s_pool, m->pool, sizeof s_pool);
    std::memcpy(s_ring, m->ring, sizeof s_ring);
    std::memcpy(s_status, m->status, sizeof s_status);
    // Fresh marks; those of the ring are used again below to find the records outside the send
    // list.
    std::vector<uint8_t> pool(CM_POOL, 0), ring(CM_RING, 0);
    int32_t length;
    s_execHead = m->execHead;
    walkList(s_pool, CM_POOL, s_execHead, pool, &s_execTail, &length);
    s_freeHead = m->freeHead;
    int32_t freeTail;
    walkList(s_pool, CM_POOL, s_freeHead, pool, &freeTail, &length);
    s_sendHead = m->sendHead;
    walkList(s_ring, CM_RING, s_sendHead, ring, &s_sendTail, &s_sendLength);
    // A ring record outside the send list must not look queued.
    for (int32_t i = 0; i < CM_RING; ++i)
        if (!ring[i])
            s_ring[i].previous = s_ring[i].next = kNone;
    cm_RequCount = m->requCount;
    s_batchStart = m->batchStart;
    s_batchEnd = m->batchEnd;
    cm_SetPlaceholders(m->placeholders);
    // Pointers from before the load no longer fit the loaded commands; cm_SetResultRef can enter
    // new ones afterwards.
    for (void*& r : s_result)
        r = nullptr;
    s_sending = kNone;
    s_attachPending = 0;
    s_attachInLength = 0;
    s_recvBuffer.type = 0;
    return 1;
}

void cm_SetResultRef(int slot, void* result)
{
    if (slot >= 0 && slot < CM_RING)
        s_result[slot] = result;
}

// Sending before receiving and executing lets a local command get from the send list to execution
// within one step.
void cm_ModelStep()
{
    cm_Send();
    if (cm_Hook.waitStep)
        cm_Hook.waitStep();
    cm_Receive();
    cm_ExecCommand();
}

// Takes the result of a builder directly: -1 from a refused command counts as failure. Failure is
// also the answer when the command is still pending after maxSteps steps.
int cm_WaitSlot(int slot, int maxSteps)
{
    if (slot < 0)
        return CM_FAILURE;
    for (int i = 0; i < maxSteps; i++) {
        const int st = cm_GetCmdState(slot);
        if (st != CM_PENDING)
            return st;
        cm_ModelStep();
    }
    return CM_FAILURE;
}

int cm_WaitStep()
{
    if (cm_IsConnectionLost())
        return 0;
    cm_Send();
    cm_Receive();
    cm_ExecCommand();
    if (cm_Hook.waitStep)
        cm_Hook.waitStep();
    // Asked again, because the connection may have been lost during this very step.
    return cm_IsConnectionLost() ? 0 : 1;
}
