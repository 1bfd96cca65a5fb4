/*
 * Keeps the cutscene requests in fixed slots and serves them to commands, events, savegames and
 * the digest through hook tables. A request enters by cut_Add, is looked up by identifier or
 * handle while it waits, and leaves by cut_Free. Identifier -1 marks a free slot; a request with
 * no participants keeps its slot but is hidden from cut_FindCut and the searches by type or round
 * end. Outside modules hold handles, not pointers, and each hook turns them back with
 * cut_OfHandle.
 */
#include "cutscenes/cut_queue.h"

#include <cstring>

#include "cutscenes/cut_decisions.h"
#include "cutscenes/kampf_records.h"
#include "events/hooks/cut_event_hooks.h"
#include "platform/bytes.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/save/ls_hooks.h"

// Static storage starts with identifier 0 in every slot, which does not count as free. The slots
// must be cleared, as lsClear does, before cut_Add can find room.
Cut cut_Queue[CUT_SLOTS];
CutTyp cut_Typ[CUT_TYPES];
int32_t cut_NextId = 1;
Cut* cut_Running = nullptr;
bool cut_Silent = false;

namespace {

void clearSlot(Cut& c)
{
    std::memset(&c, 0, sizeof c);
    c.id = -1;
}

bool used(const Cut& c)
{
    return c.id != -1 && c.anzahl != 0;
}

Cut* byId(int32_t id)
{
    // Free slots carry -1, so without this test the search would return one. Hidden requests are
    // found as well, which lets cut_AddParticipant fill a request that has nobody yet.
    if (id == -1)
        return nullptr;
    for (Cut& c : cut_Queue)
        if (c.id == id)
            return &c;
    return nullptr;
}

}  // namespace

void cut_SetType(int type, CutMainFn main, CutDecideFn local, CutDecideFn remote, CutInfoFn info,
                 uint8_t parallel)
{
    if (type >= 0 && type < CUT_TYPES)
        cut_Typ[type] = CutTyp{main, local, remote, info, parallel};
}

uint32_t cut_Handle(const Cut* cut)
{
    return cut ? uint32_t(cut - cut_Queue) + 1 : 0;
}

Cut* cut_OfHandle(uint32_t handle)
{
    // Checks only the range: 96 is the last slot and 97 gives null. The slot may be free, so a
    // caller that cares must look at its identifier.
    return handle >= 1 && handle <= uint32_t(CUT_SLOTS) ? &cut_Queue[handle - 1] : nullptr;
}

Cut* cut_FindFreeSlot()
{
    for (Cut& c : cut_Queue)
        if (c.id == -1)
            return &c;
    return nullptr;
}

Cut* cut_Add(const uint8_t* request)
{
    // Type and participant count are checked before the copy because later code uses them as index
    // and loop bound. The request must be a full 276-byte record.
    if (!request || request[offsetof(Cut, typ)] >= CUT_TYPES ||
        request[offsetof(Cut, anzahl)] > CUT_MAX_PARTICIPANTS)
        return nullptr;
    Cut* c = cut_FindFreeSlot();
    if (!c)
        return nullptr;
    std::memcpy(c, request, sizeof(Cut));
    // Does not raise the counter; that is done through hSetNextId. It has to move between two
    // adds, or both requests share an identifier and byId finds only the first.
    c->id = cut_NextId;
    if (c->byte49 == 0)
        c->byte49 = 8;
    return c;
}

bool cut_AddParticipant(int32_t id, int32_t person)
{
    Cut* c = byId(id);
    if (!c || c->anzahl >= CUT_MAX_PARTICIPANTS)
        return false;
    for (int i = 0; i < c->anzahl; ++i)
        if (c->teilnehmer[i] == person)
            return false;
    // Appends after the counted slots and does not refill gaps: with 7, -1, 9 and a count of 3,
    // the newcomer takes index 3.
    c->teilnehmer[c->anzahl++] = person;
    return true;
}

bool cut_RemoveParticipant(int32_t id, int32_t person)
{
    Cut* c = byId(id);
    if (!c)
        return false;
    for (int32_t& p : c->teilnehmer)
        if (p == person) {
            // The count stays and the slot becomes -1, so the others keep their indices, which are
            // also their indices in the decision records.
            p = -1;
            break;
        }
    // The running round waits on the decision record, not on the request, so the person must be
    // vacated there too or cut_AllDecided would keep waiting.
    if (c == cut_Running)
        if (CutDecision* d = cut_FindParticipant(person))
            d->person = -1;
    // True means the request exists, even if the person was not in it.
    return true;
}

void cut_Free(int32_t id)
{
    if (Cut* c = byId(id)) {
        // Dropped before the slot is cleared, so cut_Running does not point at a slot that the
        // next request may take.
        if (c == cut_Running)
            cut_Running = nullptr;
        clearSlot(*c);
    }
}

Cut* cut_FindCut(int32_t id)
{
    Cut* c = byId(id);
    return c && used(*c) ? c : nullptr;
}

Cut* cut_FindByTypeKey(int type, int32_t key)
{
    for (Cut& c : cut_Queue)
        if (used(c) && c.typ == type && c.key == key)
            return &c;
    return nullptr;
}

bool cut_IsParticipant(int32_t person, const Cut* cut)
{
    if (!cut)
        return false;
    // The person must also still exist as a Spieler; being listed is not enough.
    for (int i = 0; i < cut->anzahl && i < CUT_MAX_PARTICIPANTS; ++i)
        if (cut->teilnehmer[i] == person)
            return gm_GetSpieler(person) != nullptr;
    return false;
}

Cut* cut_NextRoundEndCut()
{
    Cut* best = nullptr;
    // Picks the lowest identifier. Slots are reused, so slot order says nothing about age:
    // identifier 12 in slot 5 goes before 40 in slot 0.
    for (Cut& c : cut_Queue)
        if (used(c) && (c.flags & CUT_F_ROUND_END) && (!best || c.id < best->id))
            best = &c;
    return best;
}

int cut_TypeOf(const Cut* cut)
{
    return cut ? cut->typ : -1;
}

// ---- Hooks ------------------------------------------------------------------------

namespace {

uint32_t hAdd(const uint8_t* request) { return cut_Handle(cut_Add(request)); }
uint32_t hFind(int32_t id) { return cut_Handle(cut_FindCut(id)); }
int32_t hNextId() { return cut_NextId; }
void hSetNextId(int32_t id) { cut_NextId = id; }
int hType(uint32_t h)
{
    const Cut* c = cut_OfHandle(h);
    return c ? c->typ : -1;
}
int32_t hParticipant(uint32_t h, int n)
{
    const Cut* c = cut_OfHandle(h);
    // Bounded by the array, not by the participant count, so indices past the count return what
    // the record holds there.
    return c && n >= 0 && n < CUT_MAX_PARTICIPANTS ? c->teilnehmer[n] : -1;
}
void hSetFlag80(uint32_t h, bool on)
{
    if (Cut* c = cut_OfHandle(h))
        c->flags = uint8_t(on ? c->flags | CUT_F_NETWORK : c->flags & ~CUT_F_NETWORK);
}
void hSetSeed(uint32_t h, int32_t seed)
{
    if (Cut* c = cut_OfHandle(h))
        c->seed = seed;
}
void hSetMaster(uint32_t h, int32_t person)
{
    if (Cut* c = cut_OfHandle(h))
        c->master = person;
}
int32_t hMasterOf(uint32_t h)
{
    const Cut* c = cut_OfHandle(h);
    return c ? c->master : -1;
}
int32_t hRunningId() { return cut_Running ? cut_Running->id : -1; }

bool evTime(uint32_t h, GameTime* out)
{
    const Cut* c = cut_OfHandle(h);
    // A free slot is refused, because its zeroed time could pass for a real due time.
    if (!c || c->id == -1 || !out)
        return false;
    *out = c->faellig;
    return true;
}
uint8_t evFlags(uint32_t h)
{
    const Cut* c = cut_OfHandle(h);
    return c ? c->flags : 0;
}
void evSetAnswer(uint32_t h, int32_t value)
{
    if (Cut* c = cut_OfHandle(h))
        c->answer = value;
}

// Savegame: the fields the file carries; the rest as a fresh queue has them.
bool lsGet(int slot, LsCut* out)
{
    // Tests the identifier alone, so hidden requests are saved too.
    if (slot < 0 || slot >= CUT_SLOTS || cut_Queue[slot].id == -1)
        return false;
    const Cut& c = cut_Queue[slot];
    *out = LsCut{};
    out->id = c.id;
    out->typ = c.typ;
    out->key = c.key;
    out->flags = c.flags;
    out->anzahl = c.anzahl;
    std::memcpy(out->teilnehmer, c.teilnehmer, sizeof c.teilnehmer);
    out->danach = c.byte116;
    std::memcpy(out->typDaten, c.typDaten, sizeof c.typDaten);
    out->faellig = c.faellig;
    out->master = c.master;
    return true;
}
void lsClear()
{
    cut_Running = nullptr;
    for (Cut& c : cut_Queue)
        clearSlot(c);
}
void lsPut(int slot, const LsCut* in)
{
    if (slot < 0 || slot >= CUT_SLOTS || !in)
        return;
    Cut& c = cut_Queue[slot];
    // Fields not assigned below, such as form, seed and byte49, stay 0 from this clearing.
    clearSlot(c);
    c.id = in->id;
    c.typ = in->typ;
    c.key = in->key;
    c.flags = in->flags;
    c.anzahl = in->anzahl;
    std::memcpy(c.teilnehmer, in->teilnehmer, sizeof c.teilnehmer);
    c.byte116 = in->danach;
    std::memcpy(c.typDaten, in->typDaten, sizeof c.typDaten);
    c.faellig = in->faellig;
    c.master = in->master;
}
// A command's result names a request by its handle, as the executors store it.
int32_t lsCutIdOf(void* ref)
{
    // The pointer is a handle in disguise and must not be dereferenced.
    const Cut* c = cut_OfHandle(uint32_t(reinterpret_cast<uintptr_t>(ref)));
    return c ? c->id : -1;
}
void* lsFindCut(int32_t id)
{
    return reinterpret_cast<void*>(uintptr_t(cut_Handle(byId(id))));
}

// The queue and its counter are shared state of every machine and the server. (The
// decision records are not: the server runs no cutscene.)
void digest(gm_DigestVisit visit, void* ctx)
{
    visit(ctx, "cut", 0, "nextId", &cut_NextId, sizeof cut_NextId);
    // Whole records are visited, reserved bytes included, so leftovers in an occupied slot would
    // change the digest. Free slots are left out.
    for (int i = 0; i < CUT_SLOTS; ++i)
        if (cut_Queue[i].id != -1)
            visit(ctx, "cut", i, "request", &cut_Queue[i], sizeof(Cut));
}

}  // namespace

// Fills the three hook tables. The lambdas resolve building and person identifiers at the time of
// the call, so no record pointer is kept.
void cut_InstallQueue()
{
    CutCommandHooks& h = cut_CommandHooks;
    h.add = hAdd;
    h.find = hFind;
    h.free = cut_Free;
    h.addParticipant = cut_AddParticipant;
    h.removeParticipant = cut_RemoveParticipant;
    h.nextId = hNextId;
    h.setNextId = hSetNextId;
    h.type = hType;
    h.participant = hParticipant;
    h.setFlag80 = hSetFlag80;
    h.setValue = hSetSeed;
    h.setMaster = hSetMaster;
    h.masterOf = hMasterOf;
    h.runningId = hRunningId;

    cut_EventHooks.time = evTime;
    cut_EventHooks.flags = evFlags;
    cut_EventHooks.setAnswer = evSetAnswer;
    cut_EventHooks.parteiTyp = [](int32_t building) { return kampf_GetParteiTyp(gm_GetGebaeude(building)); };
    cut_EventHooks.pendingOfTypeKey = [](int type, int32_t key) { return cut_FindByTypeKey(type, key) != nullptr; };
    cut_EventHooks.equipParty = [](uint8_t* request, int code) { kampf_EquipParty(reinterpret_cast<Cut*>(request), code); };
    cut_EventHooks.beute = [](int32_t loserBuilding, int32_t winnerBuilding, int32_t winner, int32_t loser) {
        return kampf_Beute(gm_GetGebaeude(loserBuilding), gm_GetGebaeude(winnerBuilding), gm_GetSpieler(winner),
                           gm_GetSpieler(loser));
    };

    ls_Hooks.getCut = lsGet;
    ls_Hooks.clearCuts = lsClear;
    ls_Hooks.putCut = lsPut;
    ls_Hooks.cutIdOf = lsCutIdOf;
    ls_Hooks.findCut = lsFindCut;
    ls_Hooks.getCutId = hNextId;
    ls_Hooks.setCutId = hSetNextId;

    // Removed first, so a repeated install does not register the section twice.
    gm_RemoveDigestSection(digest);
    gm_AddDigestSection(digest);
}
