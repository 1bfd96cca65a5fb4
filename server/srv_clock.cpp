// Clock, barrier and rounds on the server thread; the pass time comes from the caller.
#include "server/srv_clock.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "server/srv_conn.h"
#include "server/srv_exec.h"
#include "world/gm_time.h"
#include "world/cm_exec.h"

GameTime srv_GameTime;
int32_t srv_ClockRunning;
uint32_t srv_NextTick;
// Equal to srv_SpeedTable[SRV_SPEED_START]; change the two together.
int32_t srv_TickInterval = 770;
int32_t srv_SpeedIndex = SRV_SPEED_START;
// At speed 2 a game hour takes 60 * 770 ms, about 46 seconds.
const int32_t srv_SpeedTable[SRV_SPEEDS] = {1155, 937, 770, 577, 385};

namespace {

enum { kReady = 1, kRoundEnd = 2, kSetTime = 3, kSync = 14, kSpeed = 18, kRoundEndHour = 23, kRoundStartHour = 6 };

// Any flag counts, so a peer still in its handshake is used as well and holds up both the barrier
// and the start of the clock.
bool used(int slot)
{
    return srv_Conn(slot)->flags != 0;
}

int toEveryone(cm_Command* r)
{
    for (int s = 0; s < SRV_SLOTS; ++s)
        if ((srv_Conn(s)->flags & SRV_USED) && srv_PutConnSCommand(s, r) != 0)
            return -1;
    return 0;
}

cm_Command serverRecord(int type)
{
    cm_Command r = cm_Blank(type);
    r.sender = CM_SENDER_SERVER;
    r.slot = -1;
    r.link = 0;
    return r;
}

}  // namespace

void srv_ResetClock()
{
    srv_ClockRunning = 0;
    srv_NextTick = 0;
    srv_SpeedIndex = SRV_SPEED_START;
    srv_TickInterval = srv_SpeedTable[SRV_SPEED_START];
}

// With three used slots and two requests the clock is held; the third request releases all three
// in the same pass.
bool srv_SyncBarrier(int* failed)
{
    int held = 0, count = 0;
    for (int s = 0; s < SRV_SLOTS; ++s) {
        if (!used(s))
            continue;
        ++count;
        if (srv_Conn(s)->flags & SRV_SYNC_HELD)
            ++held;
    }
    if (held == 0)
        return false;
    if (held < count)
        return true;
    for (int s = 0; s < SRV_SLOTS; ++s) {
        srv_Connection* c = srv_Conn(s);
        if (!used(s))
            continue;
        c->flags &= ~uint32_t(SRV_SYNC_HELD);
        // A failure is only noted, so the remaining slots still get their answer and lose the
        // flag.
        if (srv_PutConnSCommand(s, &c->sync) != 0)
            *failed = -1;
    }
    return false;
}

int srv_Tick()
{
    gm_AddTime(&srv_GameTime, 0, 1, 0);
    cm_Command t = serverRecord(CM_SET_TIME);
    std::memcpy(cm_Bytes(&t, 16), &srv_GameTime, sizeof srv_GameTime);
    if (toEveryone(&t) != 0)
        return -1;
    // The server's model keeps the game's time: its checks read the day as the clients do.
    cm_Command own = t;
    srv_Execute(&own, nullptr);
    if (srv_GameTime.stunde >= kRoundEndHour) {
        bool first = true;
        for (int s = 0; s < SRV_SLOTS; ++s) {
            if (!used(s))
                continue;
            cm_Command e = serverRecord(CM_SYS_MESSAGE);
            cm_SetU8(&e, 16, kRoundEnd);
            // Just the first used slot gets 1, the others 0, so one client alone is marked.
            cm_SetI32(&e, 17, first ? 1 : 0);
            first = false;
            if (srv_PutConnSCommand(s, &e) != 0)
                return -1;
        }
        srv_ClockRunning = 0;
        // Adding 24 hours moves to the next day, then the hour goes back to 6:00. This time is not
        // sent here: the next srv_Tick adds its minute first and sends 6:01.
        gm_AddTime(&srv_GameTime, 24, 0, 0);
        gm_SetTime(&srv_GameTime, kRoundStartHour, 0, 0);
    }
    // Counted from the last due time, not from now: a tick due at 1000 and done at 1100 is
    // followed by one due at 1770.
    srv_NextTick += uint32_t(srv_TickInterval);
    return 0;
}

int srv_ClockStep(uint32_t now, bool held)
{
    // srv_NextTick stays put during a hold, so the minutes missed follow afterwards, one per pass.
    if (held)
        return 0;
    if (!srv_ClockRunning) {
        int count = 0, ready = 0;
        for (int s = 0; s < SRV_SLOTS; ++s) {
            if (!used(s))
                continue;
            ++count;
            if (srv_Conn(s)->flags & SRV_CLOCK_READY)
                ++ready;
        }
        if (count == 0 || ready < count)
            return 0;
        // Used up here, so the next round needs a new ready message from everybody.
        for (int s = 0; s < SRV_SLOTS; ++s)
            if (used(s))
                srv_Conn(s)->flags &= ~uint32_t(SRV_CLOCK_READY);
        srv_ClockRunning = 1;
        // Due at once: the first minute passes in this call, the second one interval later.
        srv_NextTick = now;
        return srv_Tick();
    }
    // The signed difference survives the wrap of the 32-bit time: now 5 and due 0xFFFFFFFB gives
    // 10, so it is due.
    if (int32_t(now - srv_NextTick) >= 0)
        return srv_Tick();
    return 0;
}

int srv_ClockPass(uint32_t now)
{
    int failed = 0;
    bool held = srv_SyncBarrier(&failed);
    if (failed)
        return -1;
    return srv_ClockStep(now, held);
}

namespace {

// The clients' sender rules of the system messages, applied before anybody sees the
// record: what only the server sends, what the server or the host sends, and what a
// player sends for his own person only.
bool senderAllowed(const cm_Command* r)
{
    switch (cm_U8(r, 16)) {
    case 2: case 7:
        return cm_FromServer(r);
    case 3: case 5: case 6: case 9: case 15:
        return cm_FromServerOrHost(r);
    case 17:
        return cm_SenderInCutscene(r, cm_I32(r, 17));
    case 8: case 10: case 13: case 16: case 19:
        return cm_SenderMayActFor(r, cm_I32(r, 17));
    // Ready (1), synchronisation (14) and speed (18) come through here, so every player may send
    // them.
    default:
        return true;
    }
}

}  // namespace

int srv_ExSysMessage(cm_Command* r, cm_CmdStatus* status)
{
    (void)status;
    if (!senderAllowed(r)) {
        char text[120];
        std::snprintf(text, sizeof text, "srv_ExSysMessage(): sub-type %i from slot %i refused", cm_U8(r, 16),
                      r->sender);
        err_Message(text);
        return 1;
    }
    // A sender that is no slot number has no connection, and its ready or synchronisation request
    // has no effect.
    srv_Connection* c = r->sender < SRV_SLOTS ? srv_Conn(r->sender) : nullptr;
    switch (cm_U8(r, 16)) {
    case kSetTime: {
        // The session loop's time (the new day): the model follows, as on every client.
        GameTime t;
        std::memcpy(&t, cm_Bytes(r, 17), sizeof t);
        // Only a time that passes the check replaces Jetzt; srv_GameTime is left alone.
        if (gm_CheckTime(&t, "srv_ExSysMessage"))
            Jetzt = t;
        break;
    }
    case kReady:
        if (c)
            c->flags |= SRV_CLOCK_READY;
        break;
    case kSync:
        if (c)
            c->flags |= SRV_SYNC_HELD;
        break;
    case kSpeed: {
        int32_t speed = cm_I32(r, 17);
        if (speed < 0 || speed >= SRV_SPEEDS) {
            char text[120];
            std::snprintf(text, sizeof text, "srv_ExSysMessage(): speed %i taken as %i", speed,
                          speed < 0 ? 0 : SRV_SPEEDS - 1);
            err_Message(text);
            // 9 becomes 4 (385 ms), -3 becomes 0 (1155 ms). A tick already scheduled keeps its
            // time; the new interval counts from there.
            speed = speed < 0 ? 0 : SRV_SPEEDS - 1;
        }
        srv_SpeedIndex = speed;
        srv_TickInterval = srv_SpeedTable[speed];
        break;
    }
    default:
        break;
    }
    return 0;
}
