// Builders of the action-event, cutscene and combat commands.
#include "world/cm_events.h"

#include <cstring>

#include "world/hooks/cut_command_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_spieler.h"

namespace {

// Packs action-event, cutscene and combat requests into commands for cm_PutCommand, returning -1
// when an input check or an attachment fails. Short arguments go into the record from offset 16,
// while event and cutscene requests are attached with cm_AttachData before the command is put. The
// combat id, a fighter's pose and an event's current fields come through hooks that may be null. A
// time written by putTime takes 14 bytes, which gives the offsets 20, 34 and 48 in
// cm_RequestSetHEFields.
void putTime(cm_Command* r, int offset, const GameTime& t)
{
    cm_SetI32(r, offset, t.tag);
    cm_SetU16(r, offset + 4, t.stunde);
    cm_SetI32(r, offset + 6, t.minute);
    cm_SetI32(r, offset + 10, t.sekunde);
}

// Participant ids 0 stand for none and travel as -1.
void participantsNone(uint8_t* request)
{
    // The eight ids lie at 56 to 87, and the change is made in the caller's own buffer.
    for (int i = 0; i < 8; ++i)
        if (by_GetI32(request + 56 + 4 * i) == 0)
            by_PutI32(request + 56 + 4 * i, -1);
}

int put2(int type, int32_t a, int32_t b)
{
    cm_Command r = cm_Blank(type);
    cm_SetI32(&r, 16, a);
    cm_SetI32(&r, 20, b);
    return cm_PutCommand(&r);
}

int32_t combatId()
{
    return cut_CommandHooks.combatId ? cut_CommandHooks.combatId() : -1;
}

int entryCommand(int type, int32_t player, const uint8_t* entry)
{
    if (!entry)
        return -1;
    cm_Command r = cm_Blank(type);
    cm_SetI32(&r, 16, player);
    std::memcpy(cm_Bytes(&r, 20), entry, CUT_FIGHTER_ENTRY);
    cm_SetI32(&r, 64, combatId());
    return cm_PutCommand(&r);
}

int cutRequest(int type, const uint8_t* request)
{
    // The command itself carries only its type, so it is put only once the request has been
    // attached.
    if (!request || !cm_AttachData(CUT_REQUEST_BYTES, request))
        return -1;
    cm_Command r = cm_Blank(type);
    return cm_PutCommand(&r);
}

}  // namespace

int cm_RequestCreateHE(uint8_t* request)
{
    if (!request)
        return -1;
    participantsNone(request);
    if (!cm_AttachData(HE_REQUEST_BYTES, request))
        return -1;
    cm_Command r = cm_Blank(CM_CREATE_HE);
    return cm_PutCommand(&r);
}

int cm_RequestCreateHEText(uint8_t* request, int textLength, const char* texts)
{
    // Comparing textLength with the room left avoids an overflowing sum and keeps the later copy
    // inside data.
    if (!request || textLength < 0 || (textLength > 0 && !texts) ||
        textLength > int(CM_ATTACH_MAX) - int(HE_REQUEST_BYTES))
        return -1;
    // With texts, the id at offset 8 must belong to a known person; cm_RequestCreateHE makes no
    // such test.
    if (!gm_GetSpieler(by_GetI32(request + 8)))
        return -1;
    participantsNone(request);
    uint8_t data[CM_ATTACH_MAX];
    // One attachment holds both parts, the texts directly behind the request. With textLength 0 it
    // matches what cm_RequestCreateHE attaches.
    std::memcpy(data, request, HE_REQUEST_BYTES);
    if (textLength > 0)
        std::memcpy(data + HE_REQUEST_BYTES, texts, size_t(textLength));
    if (!cm_AttachData(HE_REQUEST_BYTES + textLength, data))
        return -1;
    cm_Command r = cm_Blank(CM_CREATE_HE);
    return cm_PutCommand(&r);
}

int cm_RequestSetHE(int state, uint32_t event)
{
    HeUpdateFields fields;
    std::memset(&fields, 0, sizeof fields);
    // Event 0, a missing hook or a failed lookup ends here, before a command is built from fields
    // nobody filled.
    if (!event || !he_CommandHooks.updateFields || !he_CommandHooks.updateFields(event, &fields))
        return -1;
    return cm_RequestSetHEFields(state, &fields);
}

int cm_RequestSetHEFields(int state, const HeUpdateFields* f)
{
    if (!f)
        return -1;
    cm_Command r = cm_Blank(CM_SET_HE);
    cm_SetI32(&r, 16, f->serial);
    putTime(&r, 20, f->startTime);
    putTime(&r, 34, f->runTime);
    putTime(&r, 48, f->stepTime);
    // A negative state keeps its byte pattern: -1 travels as 0xFF.
    cm_SetU8(&r, 62, static_cast<uint8_t>(static_cast<int8_t>(state)));
    // The name always ends inside its 32 bytes.
    char* name = reinterpret_cast<char*>(cm_Bytes(&r, 63));
    std::memcpy(name, f->typeName, HE_TYPE_NAME);
    name[HE_TYPE_NAME - 1] = 0;
    if (!cm_AttachData(HE_DATA_BYTES, f->data))
        return -1;
    return cm_PutCommand(&r);
}

int cm_RequestSendCutInfo(int32_t player, int32_t cutscene)
{
    return put2(CM_SEND_CUT_INFO, player, cutscene);
}

int cm_RequestCreateCutscene(const uint8_t* request)
{
    return cutRequest(CM_CREATE_CUTSCENE, request);
}

int cm_RequestAllocCutscene(const uint8_t* request)
{
    return cutRequest(CM_ALLOC_CUTSCENE, request);
}

int cm_RequestCutAddParticipant(int32_t cutscene, int32_t player)
{
    return put2(CM_CUT_ADD_PARTICIPANT, cutscene, player);
}

int cm_RequestCutRemoveParticipant(int32_t cutscene, int32_t player)
{
    return put2(CM_CUT_REMOVE_PARTICIPANT, cutscene, player);
}

int cm_RequestChangePlayerHe(int32_t person, int32_t room, int32_t eventSerial, int32_t eventType)
{
    cm_Command r = cm_Blank(CM_CHANGE_PLAYER_HE);
    cm_SetI32(&r, 16, person);
    cm_SetI32(&r, 20, room);
    cm_SetI32(&r, 24, eventSerial);
    cm_SetI32(&r, 28, eventType);
    return cm_PutCommand(&r);
}

int cm_RequestCmbState(int32_t player, const uint8_t* entry)
{
    return entryCommand(CM_CMB_STATE, player, entry);
}

int cm_RequestCmbSyncState(int32_t player, const uint8_t* entry)
{
    return entryCommand(CM_CMB_SYNC_STATE, player, entry);
}

int cm_RequestCmbDamage(int32_t fighter, int32_t damage, int32_t state)
{
    cm_Command r = cm_Blank(CM_CMB_DAMAGE);
    cm_SetI32(&r, 16, fighter);
    cm_SetI32(&r, 20, damage);
    cm_SetI32(&r, 24, state);
    return cm_PutCommand(&r);
}

int cm_RequestCmbAction(int action, int32_t fighter, const uint8_t* block)
{
    if (!block)
        return -1;
    cm_Command r = cm_Blank(CM_CMB_ACTION);
    cm_SetI32(&r, 16, combatId());
    cm_SetU8(&r, 20, static_cast<uint8_t>(action));
    std::memcpy(cm_Bytes(&r, 53), block, CUT_FIGHTER_ENTRY);
    const CutCommandHooks& h = cut_CommandHooks;
    uint32_t f = h.fighter ? h.fighter(fighter) : 0;
    float pos[3], dir[3];
    int32_t value = 0;
    // Without a fighter or a pose these fields stay as cm_Blank left them, and the command still
    // goes out.
    if (f && h.pose && h.pose(f, pos, dir, &value)) {
        for (int i = 0; i < 3; ++i) {
            // The position fills 21 to 32 and the direction 37 to 48; the value at 49 ends just
            // before the entry at 53.
            cm_SetF32(&r, 21 + 4 * i, pos[i]);
            cm_SetF32(&r, 37 + 4 * i, dir[i]);
        }
        cm_SetI32(&r, 49, value);
    }
    // For action 2 the id at offset 16 of the block names another fighter, whose value is looked
    // up now and sent at 93.
    if (action == 2 && h.fighter && h.fighterValue) {
        if (uint32_t target = h.fighter(by_GetI32(block + 16)))
            cm_SetI32(&r, 93, h.fighterValue(target));
    }
    return cm_PutCommand(&r);
}

int cm_RequestFreeCutscene(int32_t cutscene)
{
    cm_Command r = cm_Blank(CM_FREE_CUTSCENE);
    cm_SetI32(&r, 16, cutscene);
    return cm_PutCommand(&r);
}

int cm_RequestCutBindParticipants(const int32_t block[17])
{
    if (!block)
        return -1;
    cm_Command r = cm_Blank(CM_CUT_BIND_PARTICIPANTS);
    // The last of the 17 values starts at 80, so the block fills 16 to 83.
    for (int i = 0; i < 17; ++i)
        cm_SetI32(&r, 16 + 4 * i, block[i]);
    return cm_PutCommand(&r);
}

int cm_RequestCutSetMaster(const int32_t record[2])
{
    if (!record)
        return -1;
    return put2(CM_CUT_SET_MASTER, record[0], record[1]);
}
