// The city watch's orders. Each is network-owned: the ordering machine moves the
// guards by figure commands and sends every change of the event with command 29;
// the copies follow and free themselves with it.
#include "events/types/ht_citywatch.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_accident.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/cut_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "hud/io_text.h"
#include "platform/bytes.h"
#include "units/d3/d3_engine.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/hooks/d3_model_hooks.h"

namespace {

// GUARDS is the length of a patrol's list in the data words; RAIDERS and WATCHMEN are how many
// entries of e->extra a raid and an outland patrol go through.
enum : int { PROT_KONTOR = 71, CUT_COMBAT = 3, CODE_COMBAT = 162, GUARDS = 4, RAIDERS = 8, WATCHMEN = 6 };
// The file object's fields: the building it is kept on and its value.
enum : int { FILE_BUILDING = 28, FILE_VALUE = 32 };



// A missing person, figure or hook counts as not walking, so the states that wait for an arrival
// go on and do not hang on someone who is gone.
bool walking(const Spieler* s)
{
    if (!s || !s->hFigur || !ch_ModelHooks.runningAction)
        return false;
    switch (ch_ModelHooks.runningAction(s->hFigur)) {
    case CH_ACT_WALK: case CH_ACT_MOVE2UNIVERSE: case CH_ACT_GATE: case CH_ACT_WALKRANDOM: case CH_ACT_WALKPATH:
        return true;
    default:
        return false;
    }
}

// out may be read only after true; a null node or an unset hook gives false.
bool position(uint32_t node, float out[3])
{
    return node && d3_ModelHooks.worldPosition && d3_ModelHooks.worldPosition(node, out);
}

float distance(const float a[3], const float b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool human(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

Spieler* ownerOf(const GebaeudeInst* g)
{
    return g && g->besitzer != GM_NO_SPIELER ? gm_SpielerAt(g->besitzer) : nullptr;
}

int32_t currentPlayer()
{
    const Spieler* s = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
    return s ? s->id : -1;
}

// A box to a person with text and arguments; quick jump to a building when given.
void box(const Spieler* to, int text, std::initializer_list<IoArg> args, int32_t icon, const GebaeudeInst* jump)
{
    // Persons who are neither a remote nor a relative player get no box, and null is allowed, so
    // callers pass owners unchecked.
    if (!human(to))
        return;
    char out[HE_BOX_TEXT_MAX];
    if (io_FormatTextArgs(out, sizeof out, text, args.begin(), int(args.size())) < 0)
        return;
    if (jump)
        he_MessageBoxQuickjump(to->id, -1, out, 0, icon, jump->id, -1, nullptr, nullptr);
    else
        he_MessageBox(to->id, -1, out, 0, icon, nullptr);
}

// One guard's walk into a building: his action becomes the event (or ends), his figure
// stops and walks.
void guardWalk(HeEvent* e, const Spieler* s, const GebaeudeInst* g, int32_t room, int mode, const char* label,
               bool endAction)
{
    // The person's event link is set first, then the stop clears the way for the new walk. A null
    // building is sent as -1.
    sv_ChangePlayerHE(nullptr, nullptr, s->index, endAction ? nullptr : e);
    cm_RequestChrStop(s->id);
    cm_RequestChrGotoBuilding(s->id, g ? g->id : -1, room, nullptr, mode, label);
}

// The guards of a word list: a listed guard without a figure leaves the list.
template <typename F>
void eachGuard(HeEvent* e, int first, int count, F f)
{
    // The slot stays in place and is only set to -1, so n remains the guard's position in the
    // list. f is not called for an empty or dropped slot.
    for (int n = 0; n < count; ++n) {
        const int32_t id = he_DataWord(e, first + n);
        if (id == -1)
            continue;
        const Spieler* s = gm_GetSpieler(id);
        if (!s || !s->hFigur) {
            he_SetDataWord(e, first + n, -1);
            continue;
        }
        f(s, n);
    }
}

// Asks only whether the person exists. A guard without a figure still counts here until eachGuard
// drops him.
bool anyListed(const HeEvent* e, int first, int count)
{
    for (int n = 0; n < count; ++n)
        if (gm_GetSpieler(he_DataWord(e, first + n)))
            return true;
    return false;
}

bool anyWalking(const HeEvent* e, int first, int count)
{
    for (int n = 0; n < count; ++n)
        if (walking(gm_GetSpieler(he_DataWord(e, first + n))))
            return true;
    return false;
}

bool anyExtraWalking(const HeEvent* e, int count)
{
    for (int n = 0; n < count; ++n)
        if (walking(gm_GetSpieler(e->extra[n])))
            return true;
    return false;
}

// Counts from now and replaces the old run time, unlike a bare ht_AddMinutes on e->runTime, which
// adds to the time already there.
void after(HeEvent* e, int minutes, int seconds = 0)
{
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, minutes);
    ht_AddSeconds(&e->runTime, seconds);
}

GebaeudeInst* buildingOf(const HeEvent* e, int word)
{
    const int32_t id = he_DataWord(e, word);
    return id == -1 ? nullptr : gm_GetGebaeude(id);
}

ObjektInst* guardRoom(GebaeudeInst* watch)
{
    return watch ? gm_FindInBaum(gm_FirstObjekt(watch), HW_GUARD_ROOM) : nullptr;
}

int32_t roomId(const ObjektInst* o)
{
    return o ? o->id : -1;
}

// The watch's file value on a building, -1 without a file.
int fileValue(GebaeudeInst* watch, int32_t target)
{
    // The first file on the target decides. The watch must not be null here; he_RunRazzia checks
    // it before the call.
    for (ObjektInst* o = gm_FirstObjekt(watch); o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == HW_FILE_PROT && gm_GetI32(o, FILE_BUILDING) == target)
            return o->wert[FILE_VALUE - 28];
    return -1;
}

// The cutscene's identifier from a done request, -1 none.
int32_t cutResult(int slot)
{
    // Only a slot in command state 1 has its result read; a negative slot is not asked about at
    // all.
    const void* r = slot >= 0 && cm_GetCmdState(slot) == 1 ? cm_GetCmdResult(slot) : nullptr;
    int32_t id = -1;
    if (r)
        std::memcpy(&id, r, 4);
    return id;
}

// Without the find hook a fight counts as over, so the states waiting for its end go on.
bool cutExists(int32_t id)
{
    return id != -1 && cut_CommandHooks.find && cut_CommandHooks.find(id) != 0;
}

}  // namespace

// out needs HW_PLACE_BYTES + 1 bytes. The name lies at the start of the event's data, and the
// extra byte ends it even when it fills the field.
void ht_PlaceName(const HeEvent* e, char out[HW_PLACE_BYTES + 1])
{
    std::memcpy(out, e->data, HW_PLACE_BYTES);
    out[HW_PLACE_BYTES] = 0;
    if (std::memchr(e->data, 0, HW_PLACE_BYTES))
        return;
    // A name with no end inside the field loses its last character and the event's serial is
    // reported.
    out[HW_PLACE_BYTES - 1] = 0;
    char line[96];
    std::snprintf(line, sizeof line, "ht_PlaceName(): event %d: place name without its end, cut", int(e->serial));
    err_Message(line);
}

// True when the raid finds something. With k = 1 and f = 1 this is 125 < draw + 100: a draw of 25
// fails, 26 succeeds. A higher k makes a find harder, a higher f easier.
bool ht_RaidFinds(float k, float f, int draw)
{
    return k * 125.0f < float(draw) + f * 100.0f;
}

// ---- Type 67 --------------------------------------------------------------------------

void he_AllocStreife(HeEvent* e)
{
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    e->startTime = Jetzt;
    GebaeudeInst* target = buildingOf(e, HW_TARGET);
    const int32_t start = he_DataWord(e, HW_START);
    int32_t cand[8];
    int n = 0;
    float t[3], p[3];
    // Takes the first eight buildings in table order that lie within 950 of the target, leaving
    // out the target, the start building and PROT_KONTOR. If the target has no position the loop
    // ends at once and no waypoint is set.
    for (int i = 0; target && position(target->hNode, t) && i < GM_MAX_GEBAEUDE && n < 8; ++i) {
        const GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || g == target || g->id == start || g->prot == PROT_KONTOR || !position(g->hNode, p) ||
            distance(t, p) >= 950.0f)
            continue;
        cand[n++] = g->id;
    }
    // All four words are cleared first: with fewer than four candidates the remaining -1 marks the
    // end of the lap for state 3.
    for (int w = 0; w < 4; ++w)
        he_SetDataWord(e, HW_WAYPOINTS + w, -1);
    if (n > 0) {
        int32_t order[8];
        for (int i = 0; i < n; ++i)
            order[i] = i;
        HtLocalDraws draws(e, 0);
        // Shuffling the indices picks up to four of the candidates in random order, none of them
        // twice.
        gm_Shuffle(n, order);
        for (int w = 0; w < n && w < 4; ++w)
            he_SetDataWord(e, HW_WAYPOINTS + w, cand[order[w]]);
    }
    after(e, 0, 1);
    he_SetDataWord(e, HW_WAYPOINT_INDEX, 0);
    e->data[HW_LAPS_BYTE] = 0;
    he_SetDataWord(e, HW_DETECTED, -1);
    e->state = 0;
    // Requested last, when every word of the patrol is filled.
    e->pendingCmd = cm_RequestSetHE(0, he_Handle(e));
}

void he_RunStreife(HeEvent* e)
{
    // State -1 frees the event on every machine. State -2 frees only the copies at once; the owner
    // must first send the guards home.
    if (e->state == -1 || (!ht_Owns(e) && e->state == -2)) {
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    // With nobody left on the list there is no one to send home or pay for, so the next run frees
    // the event.
    if (!anyListed(e, HW_GUARDS, GUARDS)) {
        ht_AddMinutes(&e->runTime, 1);
        e->state = -1;
        return;
    }
    bool freeAfter = false;
    // A cancelled patrol goes through the way home in this same run and is freed at its end.
    if (e->state == -2) {
        freeAfter = true;
        e->state = 1;
    } else if (he_DataWord(e, HW_DETECTED) != -1) {
        // Overrides whatever state was stored, for as long as the detection word is set.
        e->state = 1024;
    }
    // The normal course is 0 (to the target), 2 (wait for arrival), 3 (choose the next waypoint),
    // back to 2, and at the end 1 (home and pay). 1024 is the stay at a detected crime.
    switch (e->state) {
    case 0: {
        GebaeudeInst* target = buildingOf(e, HW_TARGET);
        if (!target) {
            after(e, 1);
            e->state = -1;
            break;
        }
        eachGuard(e, HW_GUARDS, GUARDS, [&](const Spieler* s, int) { guardWalk(e, s, target, -1, 1, "Streife", false); });
        after(e, 2);
        e->state = 2;
        break;
    }
    case 2:
        // Returns without moving the run time, so the arrival is looked at again on the next run.
        if (anyWalking(e, HW_GUARDS, GUARDS))
            return;
        after(e, 2);
        e->state = 3;
        break;
    case 3: {
        const int index = he_DataWord(e, HW_WAYPOINT_INDEX);
        const int minutes = gm_DiffMinutes(&e->startTime, &Jetzt);
        // The index is tested before the word is read, since index 4 would lie behind the four
        // waypoints.
        if (index <= 3 && he_DataWord(e, HW_WAYPOINTS + index) != -1) {
            GebaeudeInst* w = buildingOf(e, HW_WAYPOINTS + index);
            // A waypoint building that no longer exists ends the patrol just as the time limit
            // does. 480 minutes still allow another waypoint, 481 do not.
            if (minutes < 481 && w) {
                static const char* const kGestures[3] = {"gestik/kopf_kratzen", "gestik/durch_haar_fahr",
                                                         "gestik/kinn_kratzen"};
                he_SetDataWord(e, HW_WAYPOINT_INDEX, index + 1);
                HtLocalDraws draws(e, 10 + index);
                eachGuard(e, HW_GUARDS, GUARDS, [&](const Spieler* s, int) {
                    guardWalk(e, s, w, -1, 1, "Streife", false);
                    // Each guard draws his own gesture and its count, queued behind his walk.
                    const char* g = kGestures[rnd_Int(3)];
                    cm_RequestChrPlayAnim(s->id, g, 1 + rnd_Int(2));
                });
                after(e, 2);
                e->state = 2;
            } else {
                after(e, 2);
                e->state = 1;
            }
            break;
        }
        after(e, 2);
        // The lap is done. Within the 480 minutes a new one starts at the target with the same
        // waypoints; the lap counter is one byte and wraps after 255.
        if (minutes <= 480) {
            he_SetDataWord(e, HW_WAYPOINT_INDEX, 0);
            e->data[HW_LAPS_BYTE] = uint8_t(e->data[HW_LAPS_BYTE] + 1);
            e->state = 0;
        } else {
            e->state = 1;
        }
        break;
    }
    case 1: {
        GebaeudeInst* watch = buildingOf(e, HW_START);
        if (!watch) {
            after(e, 1);
            e->state = -1;
            break;
        }
        const int32_t room = roomId(guardRoom(watch));
        int32_t total = 0;
        int returned = 0;
        HtLocalDraws draws(e, 20);
        eachGuard(e, HW_GUARDS, GUARDS, [&](const Spieler* s, int) {
            // The factor is about 1/42. An attribute of 100 gives 2.38, cut to 2, so h = 3; each
            // of the 3 to 6 rounds then adds 6 plus a draw below 12, which makes 18 to 102 credits
            // for this guard.
            const int h = int(float(s->attribut[2]) * 0.023809524f) + 1;
            const int times = 3 + rnd_Int(4);
            for (int k = 0; k < times; ++k)
                total += 2 * h + rnd_Int(h * (h + 1));
            guardWalk(e, s, watch, room, 0, "Streife", true);
            ++returned;
        });
        // Leaves before the payment: a cancelled patrol sends its guards home but earns nothing.
        if (freeAfter) {
            he_Free(e);
            return;
        }
        // Only guards who still had a figure were counted, so a patrol that lost them all brings
        // no box and no money.
        if (returned > 0) {
            const int32_t amount = eval_Credits2Geld(total, eval_CurrentMarket());
            Spieler* owner = gm_GetSpieler(e->personId);
            box(owner, 6762, {IoArg(int(amount))}, 1516, watch);
            if (owner)
                cm_RequestPayChecked(owner->id, -1, eval_CurrentMarket(), amount);
        }
        after(e, 2);
        e->state = -1;
        break;
    }
    case 1024:
        // The state 0 set here is not carried out while HW_DETECTED is set: the next run turns it
        // into 1024 again. The effect is another look four minutes later.
        if (anyWalking(e, HW_GUARDS, GUARDS)) {
            ht_AddMinutes(&e->runTime, 4);
            e->state = 0;
            break;
        }
        // Clearing the word lets he_PatrolDetect use this patrol again, and state 3 goes on with
        // the waypoint it had reached.
        he_SetDataWord(e, HW_DETECTED, -1);
        after(e, 2);
        e->state = 3;
        break;
    default:
        e->state = -1;
        break;
    }
}

// ---- Type 68 --------------------------------------------------------------------------

void he_AllocRazzia(HeEvent* e)
{
    // Set on every machine, before the owner test, so that no slot is taken for a sent fight
    // request.
    e->localCmd[0] = -1;
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    after(e, 0, 1);
    // A raid without an existing target starts in its end state and is only cleaned up.
    e->state = buildingOf(e, HR_TARGET) ? 0 : -1;
    he_SetDataWord(e, HR_FIGHT_CMD, -1);
    he_SetDataWord(e, HR_FIGHT_CUT, -1);
    e->pendingCmd = cm_RequestSetHE(e->state, he_Handle(e));
}

void he_RunRazzia(HeEvent* e)
{
    if (!ht_Owns(e)) {
        if (e->state == -1 || e->state == -2)
            he_Free(e);
        return;
    }
    if (ht_Waiting(e))
        return;
    GebaeudeInst* target = buildingOf(e, HR_TARGET);
    GebaeudeInst* watch = buildingOf(e, HR_START);
    // The owner's last step: the raiders who still exist are sent to the watch's main room, then
    // the event goes. After state 1 this is a second order, following the one to the guard room.
    if (e->state == -1) {
        const ObjektInst* main = watch ? gm_GetHauptraum(watch) : nullptr;
        for (int n = 0; n < RAIDERS; ++n)
            if (const Spieler* s = gm_GetSpieler(e->extra[n]))
                cm_RequestChrGotoBuilding(s->id, watch ? watch->id : -1, roomId(main), nullptr, 0, "Razzia");
        he_Free(e);
        return;
    }
    HtOwnerRun run(e);
    bool freeAfter = false;
    if (e->state == -2) {
        freeAfter = true;
        e->state = 1;
    }
    // The course is 0 (to the target), 2 (wait), 3 (search), then either 4 and 5 (the fight) or
    // straight to 1 (home). An unsuccessful search goes to -1.
    switch (e->state) {
    case 0:
        // A building without an owner is not raided, even if it still exists.
        if (!target || !ownerOf(target)) {
            after(e, 1);
            e->state = -1;
            break;
        }
        for (int n = 0; n < RAIDERS; ++n) {
            const Spieler* s = gm_GetSpieler(e->extra[n]);
            // A raider without a figure is passed over but keeps his entry, unlike in eachGuard,
            // so later states can still count him.
            if (s && s->hFigur)
                guardWalk(e, s, target, -1, 0, "Razzia", false);
        }
        after(e, 2);
        e->state = 2;
        break;
    case 2:
        after(e, 2);
        e->state = anyExtraWalking(e, RAIDERS) ? 2 : 3;
        break;
    case 3: {
        if (!target || !watch) {
            e->state = -1;
            break;
        }
        // Production value 20 gives k = 1.2 and a file value of 40 gives f = 1.4. The test is then
        // 150 < draw + 140: a draw of 5 finds nothing, 20 does. No file counts the same as a file
        // of value 0.
        const float k = float(eval_GetProduktionWert(target, 5, 1)) * 0.01f + 1.0f;
        const int v = fileValue(watch, target->id);
        const float f = v < 0 ? 1.0f : float(v + 100) * 0.01f;
        int draw;
        {
            HtLocalDraws draws(e, 3);
            draw = rnd_Int(75);
        }
        Spieler* watchOwner = gm_GetSpieler(e->personId);
        Spieler* targetOwner = ownerOf(target);
        if (!ht_RaidFinds(k, f, draw)) {
            // The word for the watch follows its party type; without the hook it is the first one,
            // 4389.
            const int w = 4389 + (cut_EventHooks.parteiTyp ? cut_EventHooks.parteiTyp(watch->id) : 0);
            box(watchOwner, 4427, {IoArg(w), io_Person(targetOwner ? int(targetOwner->index) : int(GM_NO_SPIELER)),
                                   IoArg(static_cast<const GebaeudeInst*>(target)), IoArg(w)},
                1520, nullptr);
            box(targetOwner, 7254, {IoArg(static_cast<const GebaeudeInst*>(target))}, 1520, target);
            e->state = -1;
            break;
        }
        HeCutRequest q;
        int d = 0, a = 0;
        // The defenders are the living persons whose home is the target, at most six.
        for (int i = 0; i < GM_MAX_SPIELER && d < 6; ++i) {
            const Spieler& s = SpielerTab[i];
            if (s.index != GM_NO_SPIELER && s.lebt > 0 && gm_Wohnung(&s) == target)
                q.defenders[d++] = s.id;
        }
        // Eight raiders may arrive but the fight takes only the first six who still exist.
        for (int n = 0; n < RAIDERS && a < 6; ++n)
            if (gm_GetSpieler(e->extra[n]))
                q.attackers[a++] = e->extra[n];
        // A fight needs someone on both sides. Otherwise the building is looted at once, further
        // down.
        if (d > 0 && a > 0) {
            q.type = CUT_COMBAT;
            q.code = CODE_COMBAT;
            q.key = target->id;
            q.master = currentPlayer();
            q.sides = 2;
            q.persons[0] = e->personId;
            q.persons[1] = targetOwner ? targetOwner->id : -1;
            q.combatFlags = 2;
            q.home = watch->id;
            q.due = Jetzt;
            ht_AddMinutes(&q.due, 30);
            // The slot is kept for state 4, which reads the cutscene's identifier from it.
            e->localCmd[0] = he_SendCutRequest(q);
            after(e, 0, 1);
            e->state = 4;
            break;
        }
        // Without the hook nothing is taken and both boxes report 0.
        const int32_t loot = cut_EventHooks.beute
                                 ? cut_EventHooks.beute(target->id, watch->id, e->personId,
                                                        targetOwner ? targetOwner->id : -1)
                                 : 0;
        box(targetOwner, 7252, {IoArg(static_cast<const GebaeudeInst*>(target)), IoArg(int(loot))}, 1520, target);
        box(watchOwner, 7253,
            {io_Person(targetOwner ? int(targetOwner->index) : int(GM_NO_SPIELER)),
             IoArg(static_cast<const GebaeudeInst*>(target)), IoArg(int(loot))},
            1520, target);
        after(e, 0, 1);
        e->state = 1;
        break;
    }
    case 4:
        // Command state 0 means the request is still open. Any other outcome goes on; without a
        // result the identifier is -1 and state 5 finds no fight to wait for.
        if (e->localCmd[0] != -1 && cm_GetCmdState(e->localCmd[0]) == 0)
            return;
        he_SetDataWord(e, HR_FIGHT_CUT, cutResult(e->localCmd[0]));
        e->localCmd[0] = -1;
        after(e, 1);
        e->state = 5;
        break;
    case 5:
        if (cutExists(he_DataWord(e, HR_FIGHT_CUT))) {
            after(e, 5);
            return;
        }
        after(e, 0, 1);
        e->state = 1;
        break;
    case 1: {
        if (!watch) {
            after(e, 1);
            e->state = -1;
            break;
        }
        const int32_t room = roomId(guardRoom(watch));
        for (int n = 0; n < RAIDERS; ++n) {
            const Spieler* s = gm_GetSpieler(e->extra[n]);
            // After a possible fight only the living are sent home, and guardWalk ends their
            // action here.
            if (s && s->lebt > 0)
                guardWalk(e, s, watch, room, 0, "Razzia", true);
        }
        if (freeAfter) {
            he_Free(e);
            return;
        }
        after(e, 2);
        e->state = -1;
        break;
    }
    default:
        e->state = -1;
        break;
    }
}

// ---- Type 101 -------------------------------------------------------------------------

void he_AllocUmlandPatrol(HeEvent* e)
{
    e->localCmd[0] = -1;
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    he_SetDataWord(e, HU_FIGHT_CUT, -1);
    he_SetDataWord(e, HU_CUT_CMD, -1);
    e->data[48] = 0;
    after(e, 1);
    e->pendingCmd = cm_RequestSetHE(0, he_Handle(e));
}

// The states run 0 (go out), 1 (wait for arrival), 2 (watch the place), 3 and 4 (request and
// fight), 5 (home). As with the patrol, -2 makes the owner do the way home and free the event in
// one run.
void he_RunUmlandPatrol(HeEvent* e)
{
    if (e->state == -1 || (!ht_Owns(e) && e->state == -2)) {
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    bool freeAfter = false;
    if (e->state == -2) {
        freeAfter = true;
        e->state = 5;
    }
    char place[HW_PLACE_BYTES + 1];
    ht_PlaceName(e, place);
    // All the waits below are added to the present moment, so each state has to add its own or the
    // event is due again at once.
    e->runTime = Jetzt;
    auto watchmen = [&](auto f) {
        for (int n = 0; n < WATCHMEN; ++n) {
            const Spieler* s = gm_GetSpieler(e->extra[n]);
            if (s && s->hFigur)
                f(s);
        }
    };
    switch (e->state) {
    case 0:
        watchmen([&](const Spieler* s) {
            sv_ChangePlayerHE(nullptr, nullptr, s->index, e);
            cm_RequestChrStop(s->id);
            cm_RequestChrGotoBuilding(s->id, -1, -1, place, 1, "Patrol");
        });
        ht_AddMinutes(&e->runTime, 5);
        e->state = 1;
        break;
    case 1:
        if (anyExtraWalking(e, WATCHMEN)) {
            ht_AddMinutes(&e->runTime, 4);
            break;
        }
        // The watch's day starts with the arrival, so the walk out does not count towards it.
        e->startTime = Jetzt;
        ht_AddMinutes(&e->runTime, 10);
        e->state = 2;
        break;
    case 2: {
        // More than 1440 minutes at the place send the watchmen home.
        if (gm_DiffMinutes(&e->startTime, &Jetzt) > 24 * 60) {
            ht_AddMinutes(&e->runTime, 2);
            e->state = 5;
            break;
        }
        HeSearch s{};
        const int32_t pairs[2] = {HE_KEY_TYPE, HE_UEBERFALL};
        for (HeEvent* raid = he_FindFirstIn(&s, 1, pairs); raid; raid = he_FindNextIn(&s)) {
            char other[HW_PLACE_BYTES + 1];
            ht_PlaceName(raid, other);
            // Only a raid at exactly the same place counts, and none by the person who ordered
            // this patrol.
            if (std::strcmp(other, place) != 0 || raid->personId == e->personId)
                continue;
            int draw;
            {
                HtLocalDraws draws(e, 2);
                draw = rnd_Int(2);
            }
            // A draw of 0 or 1: on 1 the watchmen step in and leave this state.
            if (draw != 0) {
                HeCutRequest q;
                q.type = CUT_COMBAT;
                q.code = CODE_COMBAT;
                q.master = currentPlayer();
                q.sides = 2;
                q.persons[0] = e->personId;
                q.persons[1] = raid->personId;
                q.combatFlags = 4;
                int d = 0;
                for (int n = 0; n < RAIDERS && d < 6; ++n)
                    if (raid->extra[n] != -1)
                        q.defenders[d++] = raid->extra[n];
                // All six entries are copied, empty ones too, so attackers must have room for
                // WATCHMEN.
                for (int n = 0; n < WATCHMEN; ++n)
                    q.attackers[n] = e->extra[n];
                q.home = he_DataWord(e, HU_HOME);
                q.due = Jetzt;
                ht_AddMinutes(&q.due, 30);
                e->localCmd[0] = he_SendCutRequest(q);
                ht_AddMinutes(&e->runTime, 10);
                e->state = 3;
                return;
            }
            // Leaves the search, not the switch: only the first matching raid gets a draw, and the
            // next chance comes ten minutes later.
            break;
        }
        ht_AddMinutes(&e->runTime, 10);
        // The behaviour of people near the place matters only while universe 0 is the current one.
        if (d3_CurrentUniverse == 0 && d3_ModelHooks.findObject) {
            float p[3];
            if (position(d3_ModelHooks.findObject(0, place), p))
                he_CharacterBehavior(e, p);
        }
        break;
    }
    case 3:
        ht_AddMinutes(&e->runTime, 1);
        if (e->localCmd[0] != -1 && cm_GetCmdState(e->localCmd[0]) == 0)
            break;
        he_SetDataWord(e, HU_FIGHT_CUT, cutResult(e->localCmd[0]));
        // Without a cutscene identifier there was no fight to wait for and the watchmen go
        // straight home.
        e->state = he_DataWord(e, HU_FIGHT_CUT) != -1 ? 4 : 5;
        e->localCmd[0] = -1;
        break;
    case 4:
        ht_AddMinutes(&e->runTime, 5);
        if (!cutExists(he_DataWord(e, HU_FIGHT_CUT)))
            e->state = 5;
        break;
    case 5: {
        // If the home building is gone the walk is still ordered, with -1 for the building.
        GebaeudeInst* home = buildingOf(e, HU_HOME);
        const int32_t room = he_DataWord(e, HU_HOME_ROOM);
        watchmen([&](const Spieler* s) {
            sv_ChangePlayerHE(nullptr, nullptr, s->index, nullptr);
            cm_RequestChrStop(s->id);
            cm_RequestChrGotoBuilding(s->id, home ? home->id : -1, room, nullptr, 0, "Patrol");
        });
        if (freeAfter) {
            he_Free(e);
            return;
        }
        ht_AddMinutes(&e->runTime, 2);
        e->state = -1;
        break;
    }
    default:
        e->state = -1;
        break;
    }
}

// ---- Detection ------------------------------------------------------------------------

int he_PatrolDetect(HePatrolDetection* d)
{
    // Returns 1 only when a patrol was near enough and its catch was requested. d->patrol counts
    // only together with that 1.
    if (!d || !d->building || !d->building->hNode || !d->criminal)
        return 0;
    d->patrol = nullptr;
    float at[3];
    if (!position(d->building->hNode, at))
        return 0;
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, HE_STREIFE};
    HeEvent* patrol = nullptr;
    int first = -1;
    for (HeEvent* p = he_FindFirstIn(&s, 1, pairs); p && !patrol; p = he_FindNextIn(&s)) {
        // A patrol already holding a catch is busy, and one ordered by the criminal's own person
        // looks away.
        if (he_DataWord(p, HW_DETECTED) != -1 || p->personId == d->criminal->personId)
            continue;
        for (int n = 0; n < GUARDS && !patrol; ++n) {
            const Spieler* g = gm_GetSpieler(he_DataWord(p, HW_GUARDS + n));
            float pos[3];
            // A single guard within range is enough; he is remembered as the one who beckons.
            if (g && g->hFigur && ch_ModelHooks.position && ch_ModelHooks.position(g->hFigur, pos) &&
                distance(at, pos) < d->range) {
                patrol = p;
                first = n;
            }
        }
    }
    // Tested before any order goes out, so the guards are not moved when the catch cannot be sent.
    if (!patrol || !he_CommandHooks.updateFields)
        return 0;
    d->patrol = patrol;
    HtLocalDraws draws(d->criminal, 77);
    for (int n = 0; n < GUARDS; ++n) {
        const Spieler* g = gm_GetSpieler(he_DataWord(patrol, HW_GUARDS + n));
        if (!g)
            continue;
        // The stop comes first, then the orders queue up: the guard who saw it beckons, all walk
        // to the building, and each makes a dismissive gesture there.
        cm_RequestChrStop(g->id);
        if (n == first)
            cm_RequestChrPlayAnim(g->id, "gestik/herranwinken", 2);
        cm_RequestChrGotoBuilding(g->id, d->building->id, -1, nullptr, 1, "Detected");
        cm_RequestChrPlayAnim(g->id, "gestik/abfaellig", 1 + rnd_Int(2));
    }
    // The patrol's catch goes to every machine with its command 29.
    HeUpdateFields f;
    if (!he_CommandHooks.updateFields(he_Handle(patrol), &f))
        return 0;
    // Data word n starts at byte 4 * n. The serial of the crime's event is what makes
    // he_RunStreife enter state 1024.
    by_PutI32(f.data + 4 * HW_DETECTED, d->criminal->serial);
    // Eight minutes from now the patrol runs again, which leaves the guards time to walk over
    // before state 1024 looks at them.
    f.runTime = Jetzt;
    ht_AddMinutes(&f.runTime, 8);
    cm_RequestSetHEFields(0, &f);
    return 1;
}
