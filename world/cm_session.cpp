// Session, time and system commands (types 0 to 9, 30 to 32 and 75).
#include "world/cm_session.h"

#include <cstdio>

#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

// Builds session, time and system commands and carries them out when their turn comes. The request
// functions fill a blank record and queue it with cm_PutCommand; the cm_Ex functions then change
// the state kept here and call whichever hooks are installed, returning 0 when done and 1 when
// refused. Requests leave this state alone, so a new speed or time shows only after its command
// has been executed. Save requests, sync waits and checksums are merely noted at execution and
// collected later through the accessors. cm_ResetSessionState returns the session state to its
// start values.
cm_HookTable cm_Hook;
bool cm_RunActionEvents = true;
bool cm_RunStatistics = true;
bool cm_RunCharacters = true;

uint32_t cm_NetFlags;
int32_t cm_LeftPlayerId = -1;
uint8_t cm_PlayerCount = 1;
int32_t cm_PlayerNumber;
// Id of the player holding the mission lock, -1 when free; sub-type 8 takes it and sub-type 10
// with the same id releases it.
int32_t cm_MissionLock = -1;

namespace {

int s_speed = 2;
uint32_t s_timeStepRandom;
// Owned here: allocated by cm_ExLoadBuf, filled in 128-byte blocks by cm_ExLoadBufData, released
// by cm_FreeLoadBuf.
uint8_t* s_loadBuf;
int32_t s_loadLength;
int32_t s_loadFilled;
bool s_saveRequested;
int32_t s_saveSlot;
char s_saveName[CM_SAVE_NAME];
int s_syncWaits;
// A personId of -1 marks a free entry.
cm_CheckEntry s_checks[CM_CHECK_ENTRIES] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0},
                                            {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
int s_missionKind;
int32_t s_missionValue;
char s_chat[CM_CHAT_BYTES];
uint32_t s_chatTick;

void logf(const char* format, int a, int b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    err_Message(text);
}

int succeed(cm_CmdStatus* status)
{
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

int refuseSender(const cm_Command* r, int sub)
{
    logf("cm_ExSysMessage(): sub-type %i from sender %i refused", sub, r->sender);
    return 1;
}

int32_t localPlayer()
{
    return cm_Hook.localPlayerId ? cm_Hook.localPlayerId() : -1;
}

int put(cm_Command& r)
{
    return cm_PutCommand(&r);
}

// At most 128 characters are copied into the zeroed 129-byte payload, so its last byte stays 0 and
// ends even the longest label.
int putLabel(int type, const char* label)
{
    cm_Command r = cm_Blank(type);
    if (label)
        std::strncpy(reinterpret_cast<char*>(cm_Bytes(&r, 16)), label, 128);
    return put(r);
}

int countLineEnds(const char* text)
{
    int n = 0;
    for (const char* p = std::strstr(text, "$A"); p; p = std::strstr(p + 2, "$A"))
        ++n;
    return n;
}

void clampSpeed(int& speed)
{
    if (speed > 3)
        speed = 4;
    if (speed < 0)
        speed = 0;
}

}  // namespace

int cm_RequestStartMarker()
{
    cm_Command r = cm_Blank(CM_START_MARKER);
    cm_SetI32(&r, 16, CM_START_MARKER_VALUE);
    cm_SetI32(&r, 20, 0);
    return put(r);
}

int cm_RequestGroupBegin(const char* label)
{
    return putLabel(CM_GROUP_BEGIN, label);
}

int cm_RequestGroupEnd(const char* label)
{
    return putLabel(CM_GROUP_END, label);
}

int cm_RequestLoadBuf(int32_t length)
{
    cm_Command r = cm_Blank(CM_LOAD_BUF);
    cm_SetI32(&r, 16, length);
    return put(r);
}

int cm_RequestLoadBufData(const void* bytes128)
{
    cm_Command r = cm_Blank(CM_LOAD_BUF_DATA);
    std::memcpy(cm_Bytes(&r, 16), bytes128, 128);
    return put(r);
}

// Queues nothing and returns -1 unless the time is valid and later than Jetzt. cm_ExSetTime
// compares again, since Jetzt may have moved on while the command waited.
int cm_RequestSetTime(const GameTime* time)
{
    if (!gm_CheckTime(time, "cm_RequestSetTime") || gm_CompareTime(time, &Jetzt) <= 0)
        return -1;
    cm_Command r = cm_Blank(CM_SET_TIME);
    std::memcpy(cm_Bytes(&r, 16), time, sizeof(GameTime));
    return put(r);
}

int cm_RequestReturnToSession()
{
    cm_Command r = cm_Blank(CM_RETURN_TO_SESSION);
    return put(r);
}

// The sub-type byte plus 124 data bytes after the 16-byte header make the 141 wire bytes of this
// type. Without data the block stays zero.
int cm_RequestSysMessage(int subType, const void* data124)
{
    cm_Command r = cm_Blank(CM_SYS_MESSAGE);
    cm_SetU8(&r, 16, static_cast<uint8_t>(subType));
    if (data124)
        std::memcpy(cm_Bytes(&r, 17), data124, 124);
    return put(r);
}

int cm_RequestChatText(const void* block128)
{
    cm_Command r = cm_Blank(CM_CHAT_TEXT);
    std::memcpy(cm_Bytes(&r, 16), block128, 128);
    // Payload byte 127 is the last of the 96 text bytes, which follow eight 4-byte player ids.
    r.payload[127] = 0;
    return put(r);
}

// The speed goes into the first data bytes, record offset 17, where cm_ExSysMessage reads its
// first argument.
static int putSpeed(int speed)
{
    uint8_t data[124] = {};
    std::memcpy(data, &speed, 4);
    return cm_RequestSysMessage(18, data);
}

int cm_RequestSetSpeed(int speed)
{
    clampSpeed(speed);
    if (speed == s_speed)
        return -1;
    return putSpeed(speed);
}

// Steps from the executed speed, not the requested one: two calls at speed 2 before the first is
// executed both ask for 3.
int cm_RequestSpeedUp()
{
    return s_speed < 4 ? putSpeed(s_speed + 1) : -1;
}

int cm_RequestSpeedDown()
{
    return s_speed > 0 ? putSpeed(s_speed - 1) : -1;
}

int cm_GetGameSpeed()
{
    return s_speed;
}

int cm_RequestLeaveGame()
{
    uint8_t data[124] = {};
    int32_t id = localPlayer();
    std::memcpy(data, &id, 4);
    return cm_RequestSysMessage(19, data);
}

// Shared by the types that need no action; a start marker arriving here is reported as refused.
int cm_ExNop(cm_Command* r, cm_CmdStatus* status)
{
    if (r->type == CM_START_MARKER)
        return 1;
    return succeed(status);
}

int cm_ExGroupOk(cm_Command* r, cm_CmdStatus* status)
{
    (void)r;
    return succeed(status);
}

int cm_ExGroupFailed(cm_Command* r, cm_CmdStatus* status)
{
    (void)r;
    (void)status;
    return 1;
}

int cm_ExSetGameFlags(cm_Command* r, cm_CmdStatus* status)
{
    if (!cm_FromServer(r)) {
        logf("cm_ExSetGameFlags(): flags from sender %i refused", r->sender);
        return 1;
    }
    // Bits are only added; this command cannot clear a flag.
    cm_NetFlags |= cm_U8(r, 16);
    return succeed(status);
}

int cm_ExLoadBuf(cm_Command* r, cm_CmdStatus* status)
{
    // The game file comes from the server alone.
    if (!cm_FromServer(r)) {
        logf("cm_ExLoadBuf(): transfer from sender %i refused", r->sender);
        return 1;
    }
    int32_t length = cm_I32(r, 16);
    // Whole blocks only, because cm_ExLoadBufData always copies 128 bytes. A refused length leaves
    // an earlier transfer untouched.
    if (length <= 0 || length > CM_LOADBUF_MAX || length % 128 != 0) {
        logf("cm_ExLoadBuf(): transfer length %i refused", length);
        return 1;
    }
    // A new transfer replaces the old one, and pointers handed out by cm_GetLoadBuf end here.
    cm_FreeLoadBuf();
    s_loadBuf = static_cast<uint8_t*>(m_alloc_debug(static_cast<size_t>(length), "cm_LoadBuf"));
    if (!s_loadBuf) {
        logf("cm_ExLoadBuf(): no memory for %i bytes", length);
        return 1;
    }
    s_loadLength = length;
    s_loadFilled = 0;
    return succeed(status);
}

int cm_ExLoadBufData(cm_Command* r, cm_CmdStatus* status)
{
    if (!cm_FromServer(r)) {
        logf("cm_ExLoadBufData(): transfer from sender %i refused", r->sender);
        return 1;
    }
    // With a length of 256, blocks are taken at fill 0 and 128; at 256 the buffer is full and
    // further blocks are dropped, though the command still succeeds.
    if (s_loadBuf && s_loadFilled <= s_loadLength - 128) {
        std::memcpy(s_loadBuf + s_loadFilled, cm_Bytes(r, 16), 128);
        s_loadFilled += 128;
    }
    return succeed(status);
}

// The buffer stays owned here and is complete once filled equals length; null means no transfer is
// open.
const uint8_t* cm_GetLoadBuf(int32_t* length, int32_t* filled)
{
    if (length)
        *length = s_loadLength;
    if (filled)
        *filled = s_loadFilled;
    return s_loadBuf;
}

void cm_FreeLoadBuf()
{
    if (s_loadBuf)
        m_free(s_loadBuf);
    // Clearing the pointer and both counters makes later data blocks be ignored and a second call
    // do nothing.
    s_loadBuf = nullptr;
    s_loadLength = s_loadFilled = 0;
}

// Each due step that may draw starts from a seed of the command's time, so what the
// machines drew locally before (sound variations, flicker) cannot reach it.
static void seedStep(uint32_t base, int step)
{
    rnd_Seed(base + uint32_t(step));
}

// Moves the game clock forward and runs everything that falls due. A time that is not later than
// Jetzt succeeds without running any step. Jetzt is already the new time when the hooks run, and
// their order matters because each one sees what the earlier ones changed.
int cm_ExSetTime(cm_Command* r, cm_CmdStatus* status)
{
    if (!cm_FromServer(r)) {
        logf("cm_ExSetTime(): time from sender %i refused", r->sender);
        return 1;
    }
    GameTime t;
    std::memcpy(&t, cm_Bytes(r, 16), sizeof t);
    if (!gm_CheckTime(&t, "cm_ExSetTime"))
        return 1;
    if (gm_CompareTime(&t, &Jetzt) > 0) {
        // Kept before Jetzt is overwritten, as the statistics need the minutes between the two.
        GameTime before = Jetzt;
        Jetzt = t;
        // Computed from the time carried by the command, so machines executing the same command
        // get the same base.
        uint32_t base = crc32_Compute(&t, sizeof t);
        seedStep(base, 0);
        if (cm_RunActionEvents && cm_Hook.runDueEvents)
            cm_Hook.runDueEvents();
        if (cm_RunStatistics && cm_Hook.updateStatistics) {
            seedStep(base, 1);
            cm_Hook.updateStatistics(gm_DiffMinutes(&before, &Jetzt));
        }
        if (cm_RunCharacters && cm_Hook.aiUpdateCharacters) {
            seedStep(base, 2);
            cm_Hook.aiUpdateCharacters();
        }
        if (cm_Hook.aiClearScratch)
            cm_Hook.aiClearScratch();
        if (cm_RunCharacters) {
            if (cm_Hook.aiBeginEvaluation)
                cm_Hook.aiBeginEvaluation();
            if (cm_Hook.aiEvaluateMaster)
                for (int i = 0; i < GM_MAX_SPIELER; ++i)
                    if (SpielerTab[i].index != GM_NO_SPIELER) {
                        // Seeds follow the table index, not a running count, so an empty entry
                        // does not shift the others: index 3 gets base + 19. Starting at 16 keeps
                        // them apart from steps 0 to 5.
                        seedStep(base, 16 + i);
                        cm_Hook.aiEvaluateMaster(i);
                    }
            if (cm_Hook.aiSchedule) {
                seedStep(base, 3);
                cm_Hook.aiSchedule();
            }
        }
        if (cm_Hook.checkItemExpiry) {
            seedStep(base, 4);
            cm_Hook.checkItemExpiry();
        }
        if (cm_Hook.updateCartFlags) {
            seedStep(base, 5);
            cm_Hook.updateCartFlags();
        }
        // Taken after the last step, so it reflects the draws made since the final reseeding.
        s_timeStepRandom = rnd_GetState();
    }
    return succeed(status);
}

uint32_t cm_GetTimeStepRandom()
{
    return s_timeStepRandom;
}

int cm_ExReturnToSession(cm_Command* r, cm_CmdStatus* status)
{
    if (!cm_FromServerOrHost(r)) {
        logf("cm_ExReturnToSession(): from sender %i refused", r->sender);
        return 1;
    }
    if (cm_Hook.returnToSession)
        cm_Hook.returnToSession();
    return succeed(status);
}

// The sub-type sits at offset 16 and its arguments start at 17. Unknown sub-types do nothing and
// succeed; a refusal returns 1 before the status is set.
int cm_ExSysMessage(cm_Command* r, cm_CmdStatus* status)
{
    int sub = cm_U8(r, 16);
    int32_t a = cm_I32(r, 17);
    switch (sub) {
    case 0:
        // Seeded before the hook, so the weather plan draws from the number in the command.
        rnd_Seed(static_cast<uint32_t>(cm_I32(r, 21)));
        if (cm_Hook.planDayWeather)
            cm_Hook.planDayWeather(a);
        break;
    case 2:
        if (!cm_FromServer(r))
            return refuseSender(r, sub);
        if (cm_Hook.roundEnd)
            cm_Hook.roundEnd();
        // The two work flags exclude each other: setting one clears the other.
        if (a)
            cm_NetFlags = (cm_NetFlags | CM_NET_GLOBAL_WORK) & ~uint32_t(CM_NET_NO_GLOBAL_WORK);
        else
            cm_NetFlags = (cm_NetFlags | CM_NET_NO_GLOBAL_WORK) & ~uint32_t(CM_NET_GLOBAL_WORK);
        break;
    case 3: {
        if (!cm_FromServerOrHost(r))
            return refuseSender(r, sub);
        GameTime t;
        std::memcpy(&t, cm_Bytes(r, 17), sizeof t);
        if (!gm_CheckTime(&t, "cm_ExSysMessage"))
            return 1;
        // Unlike cm_ExSetTime, this may also set the clock back, and it runs none of the due
        // steps.
        Jetzt = t;
        if (cm_Hook.setLocalClock)
            cm_Hook.setLocalClock(&t);
        break;
    }
    case 4:
        if (cm_Hook.showBuildingDetails)
            cm_Hook.showBuildingDetails(a, cm_I32(r, 21));
        break;
    case 5:
        if (!cm_FromServerOrHost(r))
            return refuseSender(r, sub);
        rnd_Seed(static_cast<uint32_t>(a));
        if (cm_Hook.historySeedDone)
            cm_Hook.historySeedDone();
        break;
    case 6:
        if (!cm_FromServerOrHost(r))
            return refuseSender(r, sub);
        cm_PlayerCount = cm_U8(r, 17);
        break;
    case 7:
        if (!cm_FromServer(r))
            return refuseSender(r, sub);
        cm_PlayerNumber = a;
        break;
    case 8:
        if (!cm_SenderMayActFor(r, a))
            return refuseSender(r, sub);
        // The lock must be free and the player must exist; even the current holder cannot take it
        // twice.
        if (cm_MissionLock != -1 || !gm_GetSpieler(a))
            return 1;
        cm_MissionLock = a;
        break;
    case 9:
        if (!cm_FromServerOrHost(r))
            return refuseSender(r, sub);
        s_missionKind = cm_U8(r, 17);
        s_missionValue = cm_I32(r, 21);
        break;
    case 10:
        if (!cm_SenderMayActFor(r, a))
            return refuseSender(r, sub);
        if (cm_MissionLock != a)
            return 1;
        // Released before the hooks, which therefore already find the lock free.
        cm_MissionLock = -1;
        if (cm_I32(r, 33) == 1 && cm_Hook.setEndFlag)
            cm_Hook.setEndFlag();
        // The kind is the one last stored by sub-type 9 or cm_SetMissionKind.
        if (s_missionKind == 5 && cm_Hook.execSetMission)
            cm_Hook.execSetMission(a, cm_I32(r, 49));
        break;
    case 12:
        if (cm_Hook.rebuildTownMap)
            cm_Hook.rebuildTownMap();
        break;
    case 13:
        if (!cm_SenderMayActFor(r, a))
            return refuseSender(r, sub);
        if (cm_Hook.applyWappen)
            cm_Hook.applyWappen(a);
        break;
    case 15:
        if (!cm_FromServerOrHost(r))
            return refuseSender(r, sub);
        s_saveSlot = a;
        std::memcpy(s_saveName, cm_Bytes(r, 21), CM_SAVE_NAME);
        s_saveName[CM_SAVE_NAME - 1] = 0;
        // Execution only notes the request; cm_TakeSaveRequest hands it out. A second request
        // before that replaces the first.
        s_saveRequested = true;
        break;
    case 16: {
        if (!cm_SenderMayActFor(r, a))
            return refuseSender(r, sub);
        // Takes the first free entry. When all are in use the checksum is dropped, until
        // cm_ClearCheckEntries frees them.
        for (cm_CheckEntry& e : s_checks) {
            if (e.personId == -1) {
                e.personId = a;
                e.checksum = cm_I32(r, 21);
                break;
            }
        }
        break;
    }
    case 17:
        if (!cm_SenderInCutscene(r, a))
            return refuseSender(r, sub);
        // Counts a wait only when a local player exists and is not bound to cutscene a; an a of -1
        // counts regardless of the binding.
        if (localPlayer() != -1 &&
            (a == -1 || !cm_Hook.boundCutscene || cm_Hook.boundCutscene() != a))
            ++s_syncWaits;
        break;
    case 18: {
        int speed = a;
        // Clamped again, because the value comes from the received record: 9 becomes 4, -2 becomes
        // 0.
        clampSpeed(speed);
        s_speed = speed;
        if (cm_Hook.speedChanged)
            cm_Hook.speedChanged(speed);
        break;
    }
    case 19:
        // A player's own leave, or the server's word that it dropped a player.
        if (!cm_FromServer(r) && !cm_SenderMayActFor(r, a))
            return refuseSender(r, sub);
        cm_LeftPlayerId = a;
        break;
    case 20:
        if (cm_Hook.setSonderAmtIndex)
            cm_Hook.setSonderAmtIndex(a);
        break;
    default:
        break;
    }
    return succeed(status);
}

// Appends a message to the chat buffer if it concerns this machine: either a status entry was
// passed in or the local player is among the eight ids. Other messages return 0 and add no text.
int cm_ExChatText(cm_Command* r, cm_CmdStatus* status)
{
    char text[96];
    std::memcpy(text, cm_Bytes(r, 48), sizeof text);
    text[sizeof text - 1] = 0;
    // The sixth "$A" empties the buffer when the next message arrives, even one not meant for this
    // player.
    if (countLineEnds(s_chat) > 5)
        s_chat[0] = 0;
    bool concerned = status != nullptr;
    int32_t self = localPlayer();
    for (int i = 0; i < 8 && !concerned; ++i)
        if (self != -1 && cm_I32(r, 16 + 4 * i) == self)
            concerned = true;
    if (!concerned)
        return 0;
    size_t used = std::strlen(s_chat);
    // One byte is held back for the terminator strncat adds; text beyond the room is cut off.
    size_t room = sizeof s_chat - 1 - used;
    std::strncat(s_chat, text, room);
    s_chatTick = cm_Tick();
    return succeed(status);
}

const char* cm_GetChat()
{
    return s_chat;
}

uint32_t cm_GetChatTick()
{
    return s_chatTick;
}

void cm_SetChatTick(uint32_t tick)
{
    s_chatTick = tick;
}

void cm_ClearChat()
{
    s_chat[0] = 0;
}

// Hands out each noted request once: the mark is cleared even when both outputs are null, and the
// next call returns 0.
int cm_TakeSaveRequest(int32_t* slot, char name[CM_SAVE_NAME])
{
    if (!s_saveRequested)
        return 0;
    s_saveRequested = false;
    if (slot)
        *slot = s_saveSlot;
    if (name)
        std::memcpy(name, s_saveName, CM_SAVE_NAME);
    return 1;
}

// Uses up one counted wait per call, never going below zero; cm_PendingSyncWaits looks without
// taking.
int cm_TakeSyncWait()
{
    if (s_syncWaits <= 0)
        return 0;
    --s_syncWaits;
    return 1;
}

int cm_PendingSyncWaits()
{
    return s_syncWaits;
}

const cm_CheckEntry* cm_GetCheckEntries()
{
    return s_checks;
}

void cm_ClearCheckEntries()
{
    for (cm_CheckEntry& e : s_checks)
        e = {-1, 0};
}

int cm_GetMissionKind()
{
    return s_missionKind;
}

void cm_SetMissionKind(int kind)
{
    s_missionKind = kind;
}

int32_t cm_GetMissionValue()
{
    return s_missionValue;
}

// Hooks and the cm_Run switches survive a reset. The speed returns to 2 without calling
// speedChanged, and the save slot and name may stay because they are read only while
// s_saveRequested is set.
void cm_ResetSessionState()
{
    cm_NetFlags = 0;
    cm_LeftPlayerId = -1;
    cm_PlayerCount = 1;
    cm_PlayerNumber = 0;
    cm_MissionLock = -1;
    s_speed = 2;
    s_timeStepRandom = 0;
    // Goes through the function so that the memory of an unfinished transfer is released too.
    cm_FreeLoadBuf();
    s_saveRequested = false;
    s_syncWaits = 0;
    cm_ClearCheckEntries();
    s_missionKind = 0;
    s_missionValue = 0;
    s_chat[0] = 0;
    s_chatTick = 0;
}
