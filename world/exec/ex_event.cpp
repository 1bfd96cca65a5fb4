// Executors of the action-event, cutscene and combat commands (types 28, 29, 38-42,
// 71, 80-82, 85, 88, 89, 101). The events, cutscenes and fighters belong to their own
// modules, reached through their command hooks; a hook that is missing fails the
// command alike on every machine. Attached records are taken only whole.
#include "world/exec/ex_events.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/error.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/exec/ex_things.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

const CutCommandHooks& cut()
{
    return cut_CommandHooks;
}

void* handleResult(uint32_t h)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(h));
}

// The attachment when it holds at least n bytes; null (with a log line) otherwise.
const uint8_t* attached(const char* fn, int n, int* length = nullptr)
{
    int len = 0;
    const uint8_t* data = cm_AttachedData(&len);
    if (length)
        *length = len;
    if (!data || len < n) {
        ex_Refuse(fn, "attachment of bytes", len);
        return nullptr;
    }
    return data;
}

// Length of a zero-terminated text inside [p, p + room); -1 when it does not end there.
int textLength(const uint8_t* p, int room)
{
    if (room <= 0)
        return -1;
    const void* end = std::memchr(p, 0, size_t(room));
    return end ? int(static_cast<const uint8_t*>(end) - p) : -1;
}

bool isHuman(const Spieler* s)
{
    return s && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

int32_t localPlayer()
{
    return cm_Hook.localPlayerId ? cm_Hook.localPlayerId() : -1;
}

void getTime(const cm_Command* r, int offset, GameTime* t)
{
    t->tag = cm_I32(r, offset);
    t->stunde = cm_U16(r, offset + 4);
    t->minute = cm_I32(r, offset + 6);
    t->sekunde = cm_I32(r, offset + 10);
}

bool finite3(const cm_Command* r, int offset)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(cm_F32(r, offset + 4 * i)))
            return false;
    return true;
}

// A human participant bound to another cutscene than id.
bool boundElsewhere(const cm_Command* r, int32_t id)
{
    for (int i = 0; i < CUT_PARTICIPANTS; ++i) {
        const Spieler* s = gm_GetSpieler(cm_I32(r, 20 + 4 * i));
        if (!isHuman(s))
            continue;
        int32_t bound = gm_GetI32(s, SP_CUTSCENE);
        if (bound != -1 && bound != id)
            return true;
    }
    return false;
}

// Types 80 and 81: the entry of the fighter in the decision record of the player.
uint8_t* fighterEntry(const cm_Command* r)
{
    const CutCommandHooks& h = cut();
    if (!h.decision || !h.fighterEntry || !cm_Hook.boundCutscene)
        return nullptr;
    int32_t combat = cm_I32(r, 64);
    if (combat == -1 || cm_Hook.boundCutscene() != combat)
        return nullptr;     // this machine's player takes no part
    // Orders are of kinds 0 to 8.
    const int32_t kind = cm_I32(r, 24);
    if (kind < 0 || kind > CUT_ORDER_KINDS - 1) {
        ex_Refuse("cm_ExCmbState", "order of kind", kind);
        return nullptr;
    }
    uint8_t* decision = h.decision(cm_I32(r, 16));
    if (!decision)
        return nullptr;
    return h.fighterEntry(decision, cm_I32(r, 20));
}

// The server runs no fight: it passes the combat commands on without effect.
int serverPasses(cm_CmdStatus* st)
{
    return ex_Ok(st, CM_RESULT_DECISION);
}

// Commands 82 and 85 come from the machine of the running fight's master alone.
bool fromFightMaster(const cm_Command* r)
{
    const CutCommandHooks& h = cut();
    const int32_t combat = h.combatId ? h.combatId() : -1;
    const uint32_t c = combat != -1 && h.find ? h.find(combat) : 0;
    if (!c || !h.masterOf)
        return true;    // no fight runs: the command finds no fighter
    return cm_SenderMayActFor(r, h.masterOf(c));
}

}  // namespace

int cm_ExCreateHE(cm_Command* r, cm_CmdStatus* st)
{
    static const char* fn = "cm_ExCreateHE";
    int length = 0;
    const uint8_t* data = attached(fn, HE_REQUEST_BYTES, &length);
    if (!data)
        return 1;
    uint8_t request[HE_REQUEST_BYTES];
    std::memcpy(request, data, sizeof request);
    const int type = request[4];
    const Spieler* person = gm_GetSpieler(by_GetI32(request + 8));

    // Message texts behind the request: one, or two when the box flags (type data
    // byte 68) have 0x10, the voice name behind the text; each must end inside the
    // attachment.
    const uint8_t* text = data + HE_REQUEST_BYTES;
    const int room = length - HE_REQUEST_BYTES;
    int textBytes = 0;
    if (type == 17) {
        int first = textLength(text, room);
        if (first < 0) {
            ex_Refuse(fn, "unterminated text of bytes", room);
            return 1;
        }
        textBytes = first + 1;
        if (request[88 + 68] & 0x10) {
            int second = textLength(text + textBytes, room - textBytes);
            if (second < 0) {
                ex_Refuse(fn, "unterminated second text of bytes", room - textBytes);
                return 1;
            }
            textBytes += second + 1;
        }
    }

    // In a network game the serial comes from the server's slot. A machine that makes
    // no event still moves its counter past that serial, so the counter stays alike on
    // every machine (the event, where made, took it).
    const bool net = cm_IsNetworkGame();
    auto none = [&]() {
        if (net && he_CommandHooks.setNextSerial)
            he_CommandHooks.setNextSerial(cm_I32(r, 16) + 1);
        return 1;
    };
    if (net) {
        if (request[54] & 0x01) {
            // A local event lives only on the machine that computes its person.
            if (!person || person->art == RELATIVE_PLAYER)
                return none();
            if (person->art != REMOTE_PLAYER && !cm_IsOwn(r))
                return none();
        }
        if (!cm_IsOwn(r) && (request[54] & 0x02))
            request[54] = uint8_t((request[54] & ~0x02) | 0x04);
        if (he_CommandHooks.setNextSerial)
            he_CommandHooks.setNextSerial(cm_I32(r, 16));
    }
    if (type == 17 && cm_Hook.isCategoryFiltered && cm_Hook.isCategoryFiltered(by_GetI32(request + 88)))
        return none();  // switched off here: nothing is made
    if (!he_CommandHooks.create)
        return 1;
    uint32_t event = he_CommandHooks.create(request);
    if (!event)
        return none();
    if (type == 17 && he_CommandHooks.setText)
        he_CommandHooks.setText(event, reinterpret_cast<const char*>(text), textBytes);
    return ex_Ok(st, CM_RESULT_EVENT, handleResult(event));
}

int cm_ExSetHE(cm_Command* r, cm_CmdStatus* st)
{
    const uint8_t* data = attached("cm_ExSetHE", HE_DATA_BYTES);
    if (!data)
        return 1;
    if (!he_CommandHooks.findSerial || !he_CommandHooks.applyUpdate)
        return 1;
    uint32_t event = he_CommandHooks.findSerial(cm_I32(r, 16));
    if (!event)
        return 1;
    HeUpdateFields f;
    std::memset(&f, 0, sizeof f);
    f.serial = cm_I32(r, 16);
    getTime(r, 20, &f.startTime);
    getTime(r, 34, &f.runTime);
    getTime(r, 48, &f.stepTime);
    std::memcpy(f.typeName, cm_Bytes(r, 63), HE_TYPE_NAME);
    f.typeName[HE_TYPE_NAME - 1] = 0;
    std::memcpy(f.data, data, HE_DATA_BYTES);
    he_CommandHooks.applyUpdate(event, &f, static_cast<int8_t>(cm_U8(r, 62)));
    return ex_Ok(st, CM_RESULT_EVENT, handleResult(event));
}

int cm_ExSendCutInfo(cm_Command* r, cm_CmdStatus* st)
{
    static const char* fn = "cm_ExSendCutInfo";
    const uint8_t* data = attached(fn, CUT_DECISION_BYTES);
    const int32_t person = cm_I32(r, 16);
    if (!data || person == -1)
        return 1;
    if (cm_ServerRules()) {
        // The server runs no cutscene and holds no decisions: it passes them on, a
        // human's only from his own machine.
        if (isHuman(gm_GetSpieler(person)) && !cm_SenderMayActFor(r, person)) {
            ex_Refuse(fn, "sender may not decide for person", person);
            return 1;
        }
        return ex_Ok(st);
    }
    if (!cut().decision)
        return 1;
    uint8_t* decision = cut().decision(person);
    if (!decision)
        return 1;
    const int32_t running = cut().runningId ? cut().runningId() : -1;
    if (running == -1 || running != cm_I32(r, 20))
        return ex_Ok(st, CM_RESULT_DECISION, decision);    // an ended request: nothing changes
    // A human decides only for himself; a computer person's decision comes from the
    // machine of the request's master.
    int32_t actor = person;
    if (!isHuman(gm_GetSpieler(person))) {
        const uint32_t c = cut().find ? cut().find(running) : 0;
        actor = c && cut().masterOf ? cut().masterOf(c) : -1;
    }
    if (!cm_SenderMayActFor(r, actor)) {
        ex_Refuse(fn, "sender may not decide for person", person);
        return 1;
    }
    // The record keeps its in-use word and person; the rest is the sender's.
    uint8_t keep[8];
    std::memcpy(keep, decision, 4);
    std::memcpy(keep + 4, decision + 16, 4);
    std::memcpy(decision, data, CUT_DECISION_BYTES);
    std::memcpy(decision, keep, 4);
    std::memcpy(decision + 16, keep + 4, 4);
    if (cut().clearSent)
        cut().clearSent(decision);
    return ex_Ok(st, CM_RESULT_DECISION, decision);
}

int cm_ExCreateCutscene(cm_Command* r, cm_CmdStatus* st)
{
    const uint8_t* data = attached("cm_ExCreateCutscene", CUT_REQUEST_BYTES);
    const CutCommandHooks& h = cut();
    if (!data || !h.add || !h.nextId || !h.setNextId)
        return 1;
    // The server's model takes the network game's values as every machine does.
    const bool net = cm_IsNetworkGame() || cm_ServerRules();
    if (net)
        h.setNextId(cm_I32(r, 16));
    uint32_t c = h.add(data);
    if (c) {
        if (net) {
            if (h.setFlag80)
                h.setFlag80(c, true);
            if (h.setValue)
                h.setValue(c, cm_I32(r, 20));
        } else if (h.type && h.participant && h.setFlag80 && h.type(c) == 5 &&
                   h.participant(c, 0) != localPlayer()) {
            h.setFlag80(c, false);
        }
    }
    h.setNextId(h.nextId() + 1);
    if (!c)
        return 1;
    return ex_Ok(st, CM_RESULT_CUTSCENE, handleResult(c));
}

int cm_ExAllocCutscene(cm_Command*, cm_CmdStatus* st)
{
    const uint8_t* data = attached("cm_ExAllocCutscene", CUT_REQUEST_BYTES);
    if (!data || !cut().add)
        return 1;
    uint32_t c = cut().add(data);
    if (!c) {
        err_Message("cm_ExAllocCutscene(): Cutscene-Queue is full!");
        return 1;
    }
    if ((cm_IsNetworkGame() || cm_ServerRules()) && cut().setFlag80)
        cut().setFlag80(c, true);
    return ex_Ok(st, CM_RESULT_CUTSCENE, handleResult(c));
}

int cm_ExCutAddParticipant(cm_Command* r, cm_CmdStatus* st)
{
    const CutCommandHooks& h = cut();
    if (!h.find || !h.addParticipant || !h.find(cm_I32(r, 16)))
        return 1;
    return h.addParticipant(cm_I32(r, 16), cm_I32(r, 20)) ? ex_Ok(st) : 1;
}

int cm_ExCutRemoveParticipant(cm_Command* r, cm_CmdStatus* st)
{
    const CutCommandHooks& h = cut();
    if (!h.find || !h.removeParticipant || !h.find(cm_I32(r, 16)))
        return 1;
    return h.removeParticipant(cm_I32(r, 16), cm_I32(r, 20)) ? ex_Ok(st) : 1;
}

int cm_ExFreeCutscene(cm_Command* r, cm_CmdStatus* st)
{
    const CutCommandHooks& h = cut();
    const int32_t id = cm_I32(r, 16);
    uint32_t c = h.find && h.free ? h.find(id) : 0;
    if (!c)
        return 1;
    if (h.participant)
        for (int i = 0; i < CUT_PARTICIPANTS; ++i)
            if (Spieler* s = gm_GetSpieler(h.participant(c, i)))
                if (gm_GetI32(s, SP_CUTSCENE) == id)
                    gm_SetI32(s, SP_CUTSCENE, -1);
    h.free(id);
    return ex_Ok(st);
}

int cm_CheckCutBindParticipants(cm_Command* r)
{
    const int32_t id = cm_I32(r, 16);
    return id == -1 || boundElsewhere(r, id) ? 1 : 0;
}

int cm_ExCutBindParticipants(cm_Command* r, cm_CmdStatus* st)
{
    if (cm_CheckCutBindParticipants(r))
        return 1;
    const int32_t id = cm_I32(r, 16);
    for (int i = 0; i < CUT_PARTICIPANTS; ++i)
        if (Spieler* s = gm_GetSpieler(cm_I32(r, 20 + 4 * i)))
            gm_SetI32(s, SP_CUTSCENE, id);
    return ex_Ok(st);
}

int cm_ExCutSetMaster(cm_Command* r, cm_CmdStatus* st)
{
    const CutCommandHooks& h = cut();
    uint32_t c = h.find && h.setMaster ? h.find(cm_I32(r, 16)) : 0;
    if (!c)
        return 1;
    h.setMaster(c, cm_I32(r, 20));
    return ex_Ok(st);
}

int cm_ExChangePlayerHe(cm_Command* r, cm_CmdStatus* st)
{
    Spieler* s = gm_GetSpieler(cm_I32(r, 16));
    if (!s) {
        err_Message("cm_ExChangePlayerHe(): invalid sp->id");
        return 1;
    }
    if (!sv_ModelHooks.changePlayerHE)
        return 1;
    // The building only matters with a room: the one the room stands in.
    const int32_t room = cm_I32(r, 20);
    ObjektInst* o = room != -1 ? gm_GetObjekt(room) : nullptr;
    GebaeudeInst* g = o ? gm_FindOwnerBuilding(o) : nullptr;
    if (room != -1 && !o) {
        err_Message("cm_ExChangePlayerHe(): invalid room");
        return 1;
    }
    sv_ModelHooks.changePlayerHE(g, o, s->index, cm_I32(r, 24), cm_I32(r, 28));
    return ex_Ok(st);
}

int cm_ExCmbState(cm_Command* r, cm_CmdStatus* st)
{
    if (cm_ServerRules())
        return serverPasses(st);
    uint8_t* entry = fighterEntry(r);
    if (!entry)
        return 1;
    std::memcpy(entry, cm_Bytes(r, 20), CUT_FIGHTER_ENTRY);
    if (by_GetI32(entry + 4) == 0)
        by_PutI32(entry, -1);
    return ex_Ok(st, CM_RESULT_DECISION);
}

int cm_ExCmbSyncState(cm_Command* r, cm_CmdStatus* st)
{
    if (cm_ServerRules())
        return serverPasses(st);
    uint8_t* entry = fighterEntry(r);
    if (!entry)
        return 1;
    const int32_t state = cm_I32(r, 24);
    if (by_GetI32(entry + 4) == state && (state != 2 || by_GetI32(entry + 16) == cm_I32(r, 36))) {
        std::memcpy(entry, cm_Bytes(r, 20), CUT_FIGHTER_ENTRY);
        if (by_GetI32(entry + 4) == 0)
            by_PutI32(entry, -1);
    }
    return ex_Ok(st, CM_RESULT_DECISION);
}

int cm_ExCmbDamage(cm_Command* r, cm_CmdStatus* st)
{
    static const char* fn = "cm_ExCmbDamage";
    const CutCommandHooks& h = cut();
    if (cm_ServerRules())
        return serverPasses(st);
    if (!h.fighter || !h.damage)
        return 1;
    // Poison's damage from the master's machine: never negative, the state an
    // activity byte.
    if (cm_I32(r, 20) < 0 || cm_I32(r, 24) < 0 || cm_I32(r, 24) > 255) {
        ex_Refuse(fn, "damage or state out of range of fighter", cm_I32(r, 16));
        return 1;
    }
    if (!fromFightMaster(r)) {
        ex_Refuse(fn, "sender is not the fight's master, fighter", cm_I32(r, 16));
        return 1;
    }
    if (uint32_t f = h.fighter(cm_I32(r, 16)))
        h.damage(f, cm_I32(r, 20), cm_I32(r, 24));
    return ex_Ok(st, CM_RESULT_DECISION);
}

int cm_ExCmbAction(cm_Command* r, cm_CmdStatus* st)
{
    static const char* fn = "cm_ExCmbAction";
    const CutCommandHooks& h = cut();
    if (cm_ServerRules())
        return serverPasses(st);
    if (!h.combatId || !h.fighter || !h.action)
        return 1;
    const int32_t combat = cm_I32(r, 16);
    if (combat == -1 || h.combatId() != combat)
        return 1;
    if (!fromFightMaster(r)) {
        ex_Refuse(fn, "sender is not the fight's master, action", cm_U8(r, 20));
        return 1;
    }
    if (!finite3(r, 21) || !finite3(r, 37)) {
        ex_Refuse(fn, "non-finite pose of action", cm_U8(r, 20));
        return 1;
    }
    const int action = cm_U8(r, 20);
    const uint8_t* block = cm_Bytes(r, 53);
    if (action >= 1 && action <= 6) {
        uint32_t f = h.fighter(by_GetI32(block));
        if (!f || !h.fighterActive || !h.fighterActive(f))
            return ex_Ok(st, CM_RESULT_DECISION);
        if (action == 2 || action == 3 || action == 6) {
            float pos[3], dir[3];
            int32_t value = 0;
            if (h.pose && h.pose(f, pos, dir, &value)) {
                float sentPos[3], sentDir[3];
                bool movePos = false, turn = false;
                for (int i = 0; i < 3; ++i) {
                    sentPos[i] = cm_F32(r, 21 + 4 * i);
                    sentDir[i] = cm_F32(r, 37 + 4 * i);
                    movePos |= std::fabs(pos[i] - sentPos[i]) > 8.0f;
                    turn |= std::fabs(dir[i] - sentDir[i]) > 8.0f;
                }
                if (movePos && h.setPosition)
                    h.setPosition(f, sentPos);
                if (turn && h.setDirection)
                    h.setDirection(f, sentDir);
                if (h.setValue2)
                    h.setValue2(f, cm_I32(r, 49));
            }
        }
        h.action(action, block);
    } else if (action == 7) {
        h.action(7, block);
    }
    return ex_Ok(st, CM_RESULT_DECISION);
}
