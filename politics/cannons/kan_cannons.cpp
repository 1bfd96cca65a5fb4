// Cannon records, shots, the frame step, impacts and the cannon figures.
#include "politics/cannons/kan_cannons.h"

#include <cmath>
#include <cstring>

#include "platform/bytes.h"
#include "politics/cannons/kan_hooks.h"
#include "politics/core/gs_crimes.h"
#include "politics/cannons/kan_records.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/pol_unit_hooks.h"
#include "world/init_city.h"
#include "world/exec/ex_things.h"

KanonenRecord kan_Records[8];
KanTrefferDaten kan_Daten[8];
GameTime kan_LastUpdate{};

namespace {

// Byte offsets into a ball's 104 flight bytes: the position is three floats at 48..59, and the
// last field ends at byte 104.
enum : int { SHOT_POS = 48, SHOT_POWER = 88, SHOT_STATE = 92, SHOT_TICK = 96, SHOT_LAST = 100 };

// Only carried between memory and the saved bytes here. After a reset its first integer is -1 and
// the rest zero.
uint8_t s_aim[KAN_AIM_BYTES];

// Used by a record until another callback is set. It tells only the player of this machine, and
// only about a building that player owns.
void defaultCallback(int record, KanTrefferDaten* d)
{
    if (record < 0 || record >= 8 || !d || d->slot < 0 || d->slot >= 3)
        return;
    const KanHit& h = d->hit[d->slot];
    const GebaeudeInst* g = gm_GetGebaeude(h.gebaeude);
    if (!g || g->besitzer >= GM_MAX_SPIELER || g->besitzer != AktSpieler || !kan_FrameHooks.notifyHit)
        return;
    // A near hit gives 0, a direct hit 1, and a direct hit above 25 damage 2; exactly 25 still
    // gives 1.
    const int severity = h.art != 1 ? 0 : h.schaden > 25.0f ? 2 : 1;
    kan_FrameHooks.notifyHit(g->id, severity);
}

void clearHits(KanTrefferDaten& d)
{
    for (KanHit& h : d.hit)
        h = KanHit{-1, 1000000.0f, 0, 0.0f};
}

// The balls leave the scene first, because the reset below wipes the marks that say which slots
// have one. The building must then be set to -1, the mark of a free record, since the zero left by
// the reset would read as building 0.
void freeRecord(KanonenRecord& k, int index)
{
    for (int s = 0; s < KAN_SLOTS; ++s)
        if (k.kugelObjekt[s] && kan_FrameHooks.removeBall)
            kan_FrameHooks.removeBall(index, s);
    k = KanonenRecord{};
    k.gebaeude = -1;
    k.ladung[0] = k.ladung[1] = k.ladung[2] = 1.0f;
    k.trefferCallback = defaultCallback;
    k.trefferDaten = &kan_Daten[index];
}

int indexOf(const KanonenRecord* k)
{
    // The subtraction holds only for pointers into kan_Records.
    return k ? int(k - kan_Records) : -1;
}

int32_t clampI(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

const Spieler* townPerson()
{
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == GM_KIND_STADT)
            return &s;
    return nullptr;
}

bool has(const GebaeudeInst* g, int prot)
{
    // A null building has nothing, so the figures further down fall back to their base values for
    // it.
    return g && gm_FindInBaum(gm_FirstObjekt(g), prot) != nullptr;
}

}  // namespace

// The saved bytes are refreshed at the end, so a save made before any later change already holds
// the empty state.
void kan_Init()
{
    for (int i = 0; i < 8; ++i) {
        freeRecord(kan_Records[i], i);
        clearHits(kan_Daten[i]);
        kan_Daten[i].slot = -1;
        kan_Daten[i].gebaeude = -1;
    }
    kan_LastUpdate = Jetzt;
    std::memset(s_aim, 0, sizeof s_aim);
    by_PutI32(s_aim, -1);
    kan_ToSaved();
}

KanonenRecord* kan_FindKanone(int32_t id)
{
    // Free records carry -1 themselves, so without this test a search for -1 would return a free
    // one as if it were a cannon.
    if (id == -1)
        return nullptr;
    for (KanonenRecord& k : kan_Records)
        if (k.gebaeude == id)
            return &k;
    return nullptr;
}

int kan_SendAdd(const GebaeudeInst* g)
{
    if (!g)
        return -1;
    // Only the request is sent here: the code, then the building's id. The record appears when the
    // command's executor calls kan_AddGebaeude.
    uint8_t b[8];
    by_PutI32(b, int32_t(CM_CODE_ATCN));
    by_PutI32(b + 4, g->id);
    return cm_RequestKanone(b);
}

bool kan_AddGebaeude(int32_t id)
{
    if (id == -1)
        return false;
    // Adding a building twice keeps its record, with its readiness and any balls in flight, and
    // still counts as success.
    if (kan_FindKanone(id))
        return true;
    for (int i = 0; i < 8; ++i)
        if (kan_Records[i].gebaeude == -1) {
            freeRecord(kan_Records[i], i);
            kan_Records[i].gebaeude = id;
            return true;
        }
    return false;
}

bool kan_RemoveGebaeude(int32_t id)
{
    KanonenRecord* k = kan_FindKanone(id);
    if (!k)
        return false;
    k->flags = KAN_F_REMOVE;
    bool flying = false;
    for (int s = 0; s < KAN_SLOTS; ++s)
        flying = flying || k->aktiv[s];
    if (!flying)
        freeRecord(*k, indexOf(k));
    return true;
}

int kan_Abfeuern(const GebaeudeInst* g, const Spieler* shooter, const uint8_t* s1, const uint8_t* s2,
                 const uint8_t* s3, float cost, int32_t points, int32_t money)
{
    // A record with balls still in the air refuses, so a building has one salvo under way at a
    // time.
    const KanonenRecord* k = g ? kan_FindKanone(g->id) : nullptr;
    if (!k || (k->flags & KAN_F_FLYING) || !shooter)
        return -1;
    // The cannon that pays is the highest one that fires: 2 when a third shot is given, else 1
    // when a second is, else 0.
    const int payer = s3 ? 2 : s2 ? 1 : 0;
    if (s1)
        gs_CommitStraftat(8, 1, shooter->id, -1, -1);
    // The payment and the shots go as one group: a payment the shooter cannot cover
    // fails the shots with it.
    cm_BeginBatch();
    int last = -1;
    bool paid = false;
    const uint8_t* shots[3] = {s1, s2, s3};
    for (const uint8_t* s : shots) {
        if (!s)
            continue;
        // Points and money for the whole salvo are asked for once, ahead of the first shot that is
        // present.
        if (!paid) {
            cm_RequestAddAP(shooter->id, -points);
            cm_RequestPayChecked(-1, shooter->id, init_StadtIndex, money);
        }
        uint8_t b[KAN_FIRE_BYTES] = {};
        by_PutI32(b, g->id);
        // Only the first command carries the cost. The paying cannon therefore loses it once,
        // however many balls the salvo has.
        by_PutF32(b + 4, paid ? 0.0f : cost);
        by_PutI32(b + 8, payer);
        std::memcpy(b + 12, s, KAN_SHOT_BYTES);
        paid = true;
        last = cm_RequestKanoneSchuss(b);
    }
    cm_EndBatch();
    return last;
}

// The payer becomes an index into the readiness values, so it must be 0..2. A cost that is not a
// number would pass the floor at zero in kan_ExecSchuss and stay in the readiness for good.
bool kan_CheckSchuss(const uint8_t* b)
{
    if (!kan_FindKanone(by_GetI32(b)))
        return false;
    const float cost = by_GetF32(b + 4);
    const int32_t payer = by_GetI32(b + 8);
    if (!std::isfinite(cost) || payer < 0 || payer >= KAN_SLOTS) {
        ex_Refuse("kan_ExecSchuss", "paying cannon (or a cost that is not finite)", payer);
        return false;
    }
    return true;
}

bool kan_ExecSchuss(const uint8_t* b, bool own)
{
    if (!kan_CheckSchuss(b))
        return false;
    KanonenRecord* k = kan_FindKanone(by_GetI32(b));
    const float cost = by_GetF32(b + 4);
    const int32_t payer = by_GetI32(b + 8);
    int slot = 0;
    // Each command takes the first free slot, so a salvo of three fills slots 0, 1 and 2 in turn.
    while (slot < KAN_SLOTS && k->aktiv[slot])
        ++slot;
    // With all slots taken the shot is refused before anything changes, so no readiness is lost
    // either.
    if (slot == KAN_SLOTS)
        return false;
    k->aktiv[slot] = 1;
    // Readiness stops at zero: 0.3 less a cost of 0.5 leaves 0, not -0.2.
    const float left = k->ladung[payer] - cost;
    k->ladung[payer] = left < 0.0f ? 0.0f : left;
    uint8_t* shot = k->kugel[slot];
    std::memcpy(shot, b + 12, KAN_SHOT_BYTES);
    k->flags |= KAN_F_FLYING;
    // State and times are set after the copy, so whatever the sender had in these bytes does not
    // count.
    by_PutI32(shot + SHOT_STATE, KAN_FLYING);
    by_PutI32(shot + SHOT_TICK, int32_t(cm_Tick()));
    by_PutI32(shot + SHOT_LAST, 0);
    // The mark belongs to the record, not the slot. It is read at the impact to decide whether
    // this machine sends the damage, and falls when the whole salvo is down.
    if (own)
        k->flags |= KAN_F_OWN;
    return true;
}

// Gathers up to three damaged buildings in a local list, shows the explosion, requests the damage
// if this machine fired, and last copies the list into the record's impact data, which kan_Update
// then hands to the callback.
void kan_Treffer(int record, float power, const float at[3], bool own)
{
    KanTrefferDaten& d = kan_Daten[record];
    KanHit hits[3];
    for (KanHit& h : hits)
        h = KanHit{-1, 1000000.0f, 0, 0.0f};
    int32_t nearest = -1, last = -1;
    float nearestDist = 100000.0f;
    // A near hit reaches 2 * e beyond the box on each axis: with power 200, e is 20 and the box
    // grows by 40 on every side.
    const float e = power * 0.1f;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        float lo[3], hi[3];
        if (!g.prot || !kan_FrameHooks.buildingBox || !kan_FrameHooks.buildingBox(g.id, lo, hi))
            continue;
        float dd = 0.0f;
        bool inside = true, near = true;
        for (int a = 0; a < 3; ++a) {
            const float c = (lo[a] + hi[a]) * 0.5f;
            // The distance runs to the middle of the box, so even a point inside it loses force
            // towards the edge.
            dd += (at[a] - c) * (at[a] - c);
            inside = inside && at[a] >= lo[a] && at[a] <= hi[a];
            near = near && at[a] >= lo[a] - 2.0f * e && at[a] <= hi[a] + 2.0f * e;
        }
        const float dist = std::sqrt(dd);
        // Every building with a box is considered here, even one out of reach, so that a miss
        // still has a place for its sound.
        if (dist < nearestDist) {
            nearestDist = dist;
            nearest = g.id;
        }
        float f;
        int art;
        if (inside) {
            // Force falls with distance: 200 from the middle leaves half.
            f = 1.0f / (dist * 0.005f + 1.0f);
            art = 1;
        } else if (near) {
            // Outside the box it falls faster: at distance 50 the factor is 1 / 1.75, about 0.57,
            // where a direct hit would keep 0.8.
            f = 1.0f / (dist * (dist * 0.0002f + 0.005f) + 1.0f);
            art = 2;
        } else {
            continue;
        }
        // The force left must exceed 100, so a counted hit does more than 1 damage. Power 300 at
        // factor 0.5 leaves 150 and does 1.5; power 200 at the same factor leaves exactly 100 and
        // does nothing.
        if (!(f * power > 100.0f))
            continue;
        float dmg = f * power * 0.01f;
        dmg = dmg > 100.0f ? 100.0f : dmg;
        int slot = -1;
        for (int h = 0; h < 3 && slot < 0; ++h)
            if (hits[h].gebaeude == -1)
                slot = h;
        // With three hits held, the new one replaces the weakest that is weaker than itself, or is
        // dropped. Against 5, 2 and 8, a new 4 takes the place of the 2.
        if (slot < 0) {
            int low = -1;
            for (int h = 0; h < 3; ++h)
                if (hits[h].schaden < dmg && (low < 0 || hits[h].schaden < hits[low].schaden))
                    low = h;
            slot = low;
        }
        if (slot < 0)
            continue;
        hits[slot] = KanHit{g.id, dist, art, dmg};
        last = g.id;
    }
    if (kan_FrameHooks.explosion)
        kan_FrameHooks.explosion(at, last != -1, last != -1 ? last : nearest);
    // Every machine that flies the ball gets here, but only the one that fired sends the damage;
    // otherwise the same impact would be requested several times.
    if (own)
        for (const KanHit& h : hits) {
            GebaeudeInst* g = gm_GetGebaeude(h.gebaeude);
            if (!g)
                continue;
            // A direct hit is not taken off the condition here but requested as an event with the
            // damage cut to a whole number. A building without a valid owner is entered under the
            // town's person.
            if (h.art == 1) {
                const Spieler* owner = g->besitzer < GM_MAX_SPIELER && SpielerTab[g->besitzer].index != GM_NO_SPIELER
                                           ? &SpielerTab[g->besitzer]
                                           : townPerson();
                uint8_t req[HE_REQUEST_BYTES] = {};
                req[4] = 79;
                by_PutI32(req + 8, owner ? owner->id : -1);
                by_PutI32(req + 12, g->id);
                by_PutI32(req + 40, Jetzt.tag);
                by_PutU16(req + 44, Jetzt.stunde);
                by_PutI32(req + 46, Jetzt.minute);
                by_PutI32(req + 50, Jetzt.sekunde);
                req[54] = 2;
                by_PutI32(req + 88, g->id);
                by_PutI32(req + 92, int32_t(h.schaden));
                req[96] = 1;
                cm_RequestCreateHE(req);
            } else {
                // The floor at zero must come before the cast: condition 3 less damage 5 is -2,
                // which a byte would turn into 254.
                const int v = int(g->zustand) - int(h.schaden);
                const uint8_t z = uint8_t(v < 0 ? 0 : v);
                // The new condition goes out as a command and not straight into the building, so
                // that it changes by the same route on all machines.
                cm_DeltaBegin(g, g->id);
                cm_DeltaAdd(1, 1, offsetof(GebaeudeInst, zustand), &z);
                cm_RequestApplyDelta();
            }
        }
    d.gebaeude = kan_Records[record].gebaeude;
    for (int h = 0; h < 3; ++h)
        d.hit[h] = hits[h];
}

void kan_Update()
{
    int m = gm_DiffMinutes(&kan_LastUpdate, &Jetzt);
    // A clock set back, as after a load, must not drain the cannons.
    m = m < 0 ? 0 : m;
    kan_LastUpdate = Jetzt;
    // Readiness grows by 0.1 per game hour: 30 minutes give 0.05, and an empty cannon is full
    // after ten hours.
    const float refill = float(m) * (1.0f / 60.0f) * 0.1f;
    for (int i = 0; i < 8; ++i) {
        KanonenRecord& k = kan_Records[i];
        if (k.gebaeude == -1)
            continue;
        for (float& l : k.ladung)
            l = l + refill > 1.0f ? 1.0f : l + refill;
        // Without a ball in flight there is nothing to step. A record marked for removal is freed
        // at this point.
        if (!(k.flags & KAN_F_FLYING)) {
            if (k.flags & KAN_F_REMOVE)
                freeRecord(k, i);
            continue;
        }
        int idle = 0;
        for (int s = 0; s < KAN_SLOTS; ++s) {
            uint8_t* shot = k.kugel[s];
            int state = by_GetI32(shot + SHOT_STATE);
            if (state == KAN_FLYING) {
                const bool flying = kan_FrameHooks.step && kan_FrameHooks.step(k.modell, shot);
                // The step works on the flight bytes and may have changed the state, so it is read
                // again before it is judged.
                state = by_GetI32(shot + SHOT_STATE);
                // With no flight model the ball could never come down, so it is given up as lost
                // and its slot comes free.
                if (!kan_FrameHooks.step) {
                    state = KAN_LOST;
                    by_PutI32(shot + SHOT_STATE, state);
                }
                if (flying && state == KAN_FLYING) {
                    float pos[3] = {by_GetF32(shot + SHOT_POS), by_GetF32(shot + SHOT_POS + 4),
                                    by_GetF32(shot + SHOT_POS + 8)};
                    if (kan_FrameHooks.showBall)
                        kan_FrameHooks.showBall(i, s, pos);
                    k.kugelObjekt[s] = true;
                }
            }
            if (state == KAN_IDLE) {
                ++idle;
                continue;
            }
            // A ball still in the air keeps its slot and is not counted as idle, which holds the
            // salvo open.
            if (state != KAN_LOST && state != KAN_LANDED)
                continue;
            if (k.kugelObjekt[s] && kan_FrameHooks.removeBall)
                kan_FrameHooks.removeBall(i, s);
            k.kugelObjekt[s] = false;
            KanTrefferDaten* d = k.trefferDaten ? k.trefferDaten : &kan_Daten[i];
            if (state == KAN_LANDED) {
                const float at[3] = {by_GetF32(shot + SHOT_POS), by_GetF32(shot + SHOT_POS + 4),
                                     by_GetF32(shot + SHOT_POS + 8)};
                kan_Treffer(i, by_GetF32(shot + SHOT_POWER), at, (k.flags & KAN_F_OWN) != 0);
            } else {
                d->hit[s].gebaeude = -1;
            }
            // The slot is named only while the callback runs and goes back to -1 afterwards, so
            // outside a callback it points at no hit.
            d->slot = s;
            if (k.trefferCallback)
                k.trefferCallback(i, d);
            by_PutI32(shot + SHOT_STATE, KAN_IDLE);
            k.aktiv[s] = 0;
            d->slot = -1;
            ++idle;
        }
        // Slots that were never used count as idle too: a single shot starts with two and closes
        // the salvo when it lands. Clearing the flying mark is what lets kan_Abfeuern accept the
        // next salvo.
        if (idle == KAN_SLOTS) {
            k.flags &= ~(KAN_F_OWN | KAN_F_FLYING);
            if (k.flags & KAN_F_REMOVE)
                freeRecord(k, i);
        }
    }
}

// Gives -1 for no building, 0 without a record, 1 when set. A null function restores the default
// callback with the record's own data and ignores the data given. Only the pointer is kept, so the
// caller's block must outlive its use by the record.
int kan_SetTrefferCallback(int32_t id, KanTrefferCallback fn, KanTrefferDaten* data)
{
    if (id == -1)
        return -1;
    KanonenRecord* k = kan_FindKanone(id);
    if (!k)
        return 0;
    const int i = indexOf(k);
    k->trefferCallback = fn ? fn : defaultCallback;
    k->trefferDaten = fn ? data : &kan_Daten[i];
    return 1;
}

// Only the scene objects go. The flight itself is untouched, and a ball still flying is shown
// again by the next kan_Update.
void kan_RemoveKugeln()
{
    for (int i = 0; i < 8; ++i)
        for (int s = 0; s < KAN_SLOTS; ++s)
            if (kan_Records[i].kugelObjekt[s]) {
                if (kan_FrameHooks.removeBall)
                    kan_FrameHooks.removeBall(i, s);
                kan_Records[i].kugelObjekt[s] = false;
            }
}

float kan_GetTrefferChance(int level, int p, int shots)
{
    level = clampI(level, 0, 4);
    p = clampI(p, 0, 100);
    shots = clampI(shots, 1, 3);
    // Level 0 with p 0 gives 25 * 1 * 0.002 + 0.1 = 0.15. The second shot adds half of that and
    // the third a quarter, so three shots give 0.2625.
    const float c = float((float(p) * 0.25f + 25.0f) * float(level + 1) * 0.002f + 0.1f);
    float r = c;
    if (shots >= 2)
        r += c / 2.0f;
    if (shots >= 3)
        r += c / 4.0f;
    return r;
}

// Both prices are written even when the answer is no or the person is null, so a caller can show
// what is lacking.
bool kan_GetStufe(const Spieler* s, int level, int p, int shots, int32_t* points, int32_t* money)
{
    level = clampI(level, 0, 4);
    p = clampI(p, 0, 100);
    shots = clampI(shots, 1, 3);
    const int32_t ap = level + 2;
    // Level 2, p 50 and two shots cost 600 * 1.5 * 2 * 32 = 57600, besides 4 action points.
    const int32_t cash = int32_t(double(2 * p + 500) * (double(level) / 4.0 + 1.0) * double(shots) * 32.0);
    if (points)
        *points = ap;
    if (money)
        *money = cash;
    return s && gm_GetI32(s, SP_AKTIONSPUNKTE) >= ap && gm_GetGeld(gm_FirstObjekt(s)) >= cash;
}

// Fills level and action points, then the prices of one to three shots at p 0 (entries 2..4) and
// at p 100 (entries 5..7), by the same formula as kan_GetStufe. For level 2, entry 2 is 24000 and
// entry 7 is 100800.
void kan_GetStufenKosten(int level, int32_t out[8])
{
    level = clampI(level, 0, 4);
    const double f = double(level) / 4.0 + 1.0;
    out[0] = level;
    out[1] = level + 2;
    for (int i = 1; i <= 3; ++i) {
        out[1 + i] = int32_t(f * i * 500 * 32);
        out[4 + i] = int32_t(f * i * 700 * 32);
    }
}

// The highest object found decides, whether or not the lower ones are there: 613 alone gives 2 for
// the first figure.
void kan_GetRuestungsStufe(const GebaeudeInst* g, int* first, int* second)
{
    if (first)
        *first = has(g, 613) ? 2 : has(g, 611) ? 1 : 0;
    if (second)
        *second = has(g, 612) ? 4 : has(g, 610) ? 3 : has(g, 606) ? 2 : has(g, 602) ? 1 : 0;
}

// Each object narrows both values, the second being ten times the first. With 604, 607 and 608
// together they fall from 0.02 and 0.2 to 0.01 and 0.1.
void kan_GetStreuung(const GebaeudeInst* g, float* a, float* b)
{
    float x = has(g, 604) ? 0.017f : 0.02f;
    float y = has(g, 604) ? 0.17f : 0.2f;
    if (has(g, 607)) {
        x -= 0.003f;
        y -= 0.03f;
    }
    if (has(g, 608)) {
        x -= 0.004f;
        y -= 0.04f;
    }
    if (a)
        *a = x;
    if (b)
        *b = y;
}

// The three objects add up independently, from 1.0 with none to 1.15 with all.
float kan_GetAusruestung(const GebaeudeInst* g)
{
    float v = has(g, 601) ? 1.05f : 1.0f;
    if (has(g, 603))
        v += 0.05f;
    if (has(g, 609))
        v += 0.05f;
    return v;
}

// Each saved record holds the building, three readiness values and the model in 20 bytes, then
// three shots of 84 bytes, then the active marks from byte 272. kan_FromSaved must keep the same
// offsets.
void kan_ToSaved()
{
    kan_Saved.lastUpdate = kan_LastUpdate;
    std::memcpy(kan_Saved.aim, s_aim, sizeof s_aim);
    for (int i = 0; i < 8; ++i) {
        const KanonenRecord& k = kan_Records[i];
        uint8_t* r = kan_Saved.record[i];
        by_PutI32(r, k.gebaeude);
        for (int l = 0; l < 3; ++l)
            by_PutF32(r + 4 + 4 * l, k.ladung[l]);
        by_PutI32(r + 16, k.modell);
        for (int s = 0; s < KAN_SLOTS; ++s) {
            uint8_t* o = r + 20 + 84 * s;
            // Of the 104 flight bytes, 48..63 with the position and 96..99 with the tick are left
            // out, which makes 48 + 32 + 4 = 84.
            std::memcpy(o, k.kugel[s], 48);
            std::memcpy(o + 48, k.kugel[s] + 64, 32);
            std::memcpy(o + 80, k.kugel[s] + 100, 4);
            by_PutI32(r + 272 + 4 * s, k.aktiv[s]);
        }
    }
}

void kan_FromSaved()
{
    kan_RemoveKugeln();
    kan_LastUpdate = kan_Saved.lastUpdate;
    std::memcpy(s_aim, kan_Saved.aim, sizeof s_aim);
    for (int i = 0; i < 8; ++i) {
        KanonenRecord& k = kan_Records[i];
        const uint8_t* r = kan_Saved.record[i];
        // Freeing first also drops flags and callbacks, so a callback set with
        // kan_SetTrefferCallback has to be set again after a load.
        freeRecord(k, i);
        k.gebaeude = by_GetI32(r);
        for (int l = 0; l < 3; ++l)
            k.ladung[l] = by_GetF32(r + 4 + 4 * l);
        k.modell = by_GetI32(r + 16);
        for (int s = 0; s < KAN_SLOTS; ++s) {
            const uint8_t* o = r + 20 + 84 * s;
            std::memcpy(k.kugel[s], o, 48);
            std::memcpy(k.kugel[s] + 64, o + 48, 32);
            std::memcpy(k.kugel[s] + 100, o + 80, 4);
            // The tick is not among the saved bytes, so it starts from the current one.
            by_PutI32(k.kugel[s] + SHOT_TICK, int32_t(cm_Tick()));
            // The flight flags are not saved: a ball in flight at the save would hold its
            // slot for ever. The slot starts idle.
            by_PutI32(k.kugel[s] + SHOT_STATE, KAN_IDLE);
            k.aktiv[s] = 0;
        }
    }
}

// The save hooks are left as they are; only the unit commands are served.
void kan_InstallShared()
{
    pol_UnitHooks.addKanone = kan_AddGebaeude;
    pol_UnitHooks.removeKanone = kan_RemoveGebaeude;
    pol_UnitHooks.execSchuss = [](const uint8_t* b, bool) { return kan_CheckSchuss(b); };
    kan_Init();
}

// The records are emptied last, so installing again drops every cannon held until then.
void kan_Install()
{
    pol_UnitHooks.addKanone = kan_AddGebaeude;
    pol_UnitHooks.removeKanone = kan_RemoveGebaeude;
    pol_UnitHooks.execSchuss = kan_ExecSchuss;
    kan_SaveHooks.beforeSave = kan_ToSaved;
    kan_SaveHooks.afterLoad = kan_FromSaved;
    kan_Init();
}
