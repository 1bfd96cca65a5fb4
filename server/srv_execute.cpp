// The server's execution pass: each connection's incoming list in arrival order, slot
// by slot, so that every player receives the accepted commands in one order.
#include "server/srv_execute.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "platform/timer.h"
#include "server/srv_conn.h"
#include "server/srv_exec.h"
#include "world/cm_exec.h"
#include "world/gm_records.h"

int32_t srv_NextEventId = 1;
int32_t srv_NextCrimeId = 1000000;
int32_t srv_NextCutsceneId = 1;

namespace {

enum { kCreateNamed = 12, kSysSync = 14, kSysLeave = 19 };

// Offsets at which a type carries the next identifier.
struct IdStamp {
    uint8_t type;
    uint8_t offset;
};
constexpr IdStamp kIdStamps[] = {
    {10, 16}, {11, 16}, {12, 16}, {45, 16}, {73, 16}, {94, 16}, {58, 20}, {76, 20}, {98, 20},
    {99, 20}, {15, 24}, {16, 24}, {17, 26}, {18, 26}, {61, 31}, {96, 39}, {21, 53},
};
// Offsets at which a type carries a value of the general generator.
constexpr IdStamp kDraws[] = {
    {11, 38}, {12, 69}, {61, 35}, {73, 34}, {96, 43}, {98, 16}, {99, 16},
};

bool inGroup(const cm_Command* r)
{
    return r->type == CM_GROUP_BEGIN;
}

// Every member from the opening to the closing record passes its check: brackets
// become type 1; else every record of the group becomes type 2.
void judge(int slot, cm_Command* open, cm_Command* closing)
{
    bool failed = false;
    for (cm_Command* m = srv_NextRCommand(slot, open); m && m != closing; m = srv_NextRCommand(slot, m))
        if (!failed && m->type < CM_TYPES && m->type != CM_CONTINUATION && srv_CheckOf(m->type)(m) != 0)
            failed = true;
    if (!failed) {
        open->type = CM_GROUP_OK;
        closing->type = CM_GROUP_OK;
        return;
    }
    for (cm_Command* m = open; m; m = srv_NextRCommand(slot, m)) {
        m->type = CM_GROUP_FAILED;
        if (m == closing)
            break;
    }
}

int toOthers(int slot, cm_Command* r)
{
    r->slot = -1;
    for (int s = 0; s < SRV_SLOTS; ++s)
        if (s != slot && (srv_Conn(s)->flags & SRV_USED) && srv_PutConnSCommand(s, r) != 0)
            return -1;
    return 0;
}

}  // namespace

void srv_StampRecord(cm_Command* r)
{
    for (const IdStamp& s : kIdStamps)
        if (s.type == r->type)
            cm_SetI32(r, s.offset, NaechsteId);
    for (const IdStamp& s : kDraws)
        if (s.type == r->type)
            cm_SetI32(r, s.offset, rnd_Draw());
    switch (r->type) {
    case 28: cm_SetI32(r, 16, srv_NextEventId++); break;
    case 34: cm_SetI32(r, 16, srv_NextCrimeId++); break;
    case 39:
        cm_SetI32(r, 16, srv_NextCutsceneId++);
        cm_SetI32(r, 20, int32_t(tmr_Milliseconds()));
        break;
    default: break;
    }
}

int srv_ExecOne(int slot, cm_Command* record)
{
    srv_Connection* c = srv_Conn(slot);
    cm_Command r = *record;
    srv_FreeConnRCommand(slot, record);
    if (r.type >= CM_TYPES)
        return 0;
    srv_StampRecord(&r);
    // Placeholders are the sending connection's own.
    int32_t held[3];
    cm_GetPlaceholders(held);
    const int32_t own[3] = {c->lastPerson, c->lastBuilding, c->lastObject};
    cm_SetPlaceholders(own);
    int refused = srv_Execute(&r, nullptr);
    int32_t made[3];
    cm_GetPlaceholders(made);
    cm_SetPlaceholders(held);
    c->lastPerson = made[0];
    c->lastBuilding = made[1];
    c->lastObject = made[2];
    bool used = (c->flags & SRV_USED) != 0;
    if (refused) {
        r.type = CM_GROUP_FAILED;
        return used && srv_PutConnSCommand(slot, &r) != 0 ? -1 : 0;
    }
    // The player a connection's type-12 command made is the one its later records act for.
    if (r.type == kCreateNamed && made[0] != own[0])
        cm_SetSenderPerson(slot, made[0]);
    if (r.type == CM_SYS_MESSAGE && cm_U8(&r, 16) == kSysSync) {
        std::memcpy(&c->sync, &r, sizeof r);
        return 0;
    }
    if (used && srv_PutConnSCommand(slot, &r) != 0)
        return -1;
    return toOthers(slot, &r);
}

int srv_ExecCommands()
{
    for (int slot = 0; slot < SRV_SLOTS; ++slot) {
        cm_Command* open = nullptr;
        cm_Command* r = srv_FirstRCommand(slot);
        while (r) {
            // Back-pressure: what is accepted waits while a player's outgoing list is
            // above its mark (it is read as fast as that player takes it).
            if (!srv_RoomToSend())
                return 0;
            cm_Command* next = srv_NextRCommand(slot, r);
            if (!open) {
                if (inGroup(r)) {
                    open = r;
                } else if (srv_ExecOne(slot, r) < 0) {
                    return -1;
                }
                if (!(srv_Conn(slot)->flags & SRV_USED))
                    break;      // dropped while its record ran: its list is gone
                r = next;
                continue;
            }
            if (r->type != CM_GROUP_END) {
                r = next;
                continue;
            }
            judge(slot, open, r);
            r = open;
            open = nullptr;
        }
        // A group that never closes while its sender's list is full can never run.
        if (open && srv_Conn(slot)->inCount >= SRV_POOL - 1)
            srv_DropConn(slot, "an open group fills its incoming list");
    }
    return 0;
}

int srv_AnnounceLeaves()
{
    for (int slot; (slot = srv_TakeGameLeave()) >= 0;) {
        const int32_t person = cm_SenderPerson(slot);
        cm_Command r = cm_Blank(CM_SYS_MESSAGE);
        r.sender = CM_SENDER_SERVER;
        r.slot = -1;
        cm_SetU8(&r, 16, kSysLeave);
        cm_SetI32(&r, 17, person);
        char text[120];
        std::snprintf(text, sizeof text, "srv_AnnounceLeaves(): slot %i (person %i) has left, the others are told",
                      slot, int(person));
        err_Message(text);
        for (int s = 0; s < SRV_SLOTS; ++s)
            if ((srv_Conn(s)->flags & SRV_USED) && srv_PutConnSCommand(s, &r) != 0)
                return -1;
    }
    return 0;
}

void srv_ResetExecution()
{
    srv_NextEventId = 1;
    srv_NextCrimeId = 1000000;
    srv_NextCutsceneId = 1;
    cm_ClearSenderPersons();
}
