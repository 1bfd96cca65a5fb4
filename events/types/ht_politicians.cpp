// The town's political life: notables who stroll from building to building by day
// (122, ten walker slots in its type data) and the computer candidates made at 17:00
// for open offices without applicants (134). Both are single shared events: their
// owner decides, the figures, flags and candidates reach the others as commands.
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_place.h"
#include "events/core/he_pool.h"
#include "events/hooks/pol_intrigue_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_intrigue.h"
#include "events/types/ht_property.h"
#include "world/cm_delta.h"
#include "world/cm_figure.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/ch_model_hooks.h"

namespace {

// Strides through the building table. One is drawn when a walker starts and stays in its slot, so
// walkers that begin at the same building can still take different rounds.
constexpr uint8_t kSteps[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
constexpr uint32_t kF1 = 0x20A0, kF2 = 0x402C20;
constexpr const char* kLabel = "Sim Politicians";
// Taverns: the buildings of category 22 (callers that say "prototype 22" mean it).
enum : int { K_WIRTSHAUS = 22, K_OFFICE = 0, K_MAX = 1, K_CMD = 2, MAX_OFFICE = 27 };

// A record whose index is GM_NO_SPIELER counts as no person, so callers need just the null test.
Spieler* person(int32_t id)
{
    Spieler* s = gm_GetSpieler(id);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

// A missing hook means dry weather, here and in snowing().
bool raining()
{
    return ht_CartHooks.rainDrops && ht_CartHooks.rainDrops() > 0;
}

bool snowing()
{
    return ht_CartHooks.snowFlakes && ht_CartHooks.snowFlakes() > 0;
}

// A person without a figure, or a program without the action hook, counts as standing still. The
// five actions listed are the ones taken as being on the way.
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

// Without the hook, whoever is not walking is taken to have arrived, and that includes a person
// who has no figure.
bool atDoor(const Spieler* s, const GebaeudeInst* g)
{
    if (pol_IntrigueHooks.isAtDoor)
        return pol_IntrigueHooks.isAtDoor(s, g);
    return !walking(s);
}

bool inside(const Spieler* s, const GebaeudeInst* g)
{
    return s->hFigur && ch_ModelHooks.building && ch_ModelHooks.building(s->hFigur) == g->id;
}

// The building needs a prototype and a scene node before its category counts. The table round in
// he_PolitikerSchritt uses this test; the search for a starting building uses visitMask(), so a
// change of categories belongs in both.
bool worthAVisit(const GebaeudeInst& g)
{
    if (!g.prot || !g.hNode)
        return false;
    switch (ht_Category(&g)) {
    case 5: case 7: case 8: case 9: case 14: case 15: case 18: case 20: case 21: case 22: case 23: case 24:
    case 25: case 26: case 29: case 31: case 32:
        return true;
    default:
        return false;
    }
}

uint32_t visitMask()
{
    uint32_t m = 0;
    // Bit c stands for category c, so 22 sets 0x400000. Category 32, which worthAVisit() accepts,
    // has no bit in a 32-bit mask and is left out.
    for (int c : {5, 7, 8, 9, 14, 15, 18, 20, 21, 22, 23, 24, 25, 26, 29, 31})
        m |= 1u << c;
    return m;
}

int32_t currentPlayerId()
{
    const Spieler* s = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
    return s ? s->id : -1;
}

void clearSlot(HeEvent* e, int slot)
{
    // Flags of zero are what he_PolitikerStart takes as a free slot, and the person -1 keeps
    // walkerNamed() from matching an old walker.
    ht_SetWalker(e, slot, HtWalker{-1, -1, 0, 0, 0, 0, 255});
}

void walkFlag(const Spieler* s, uint32_t set, uint32_t clear)
{
    // The flags change through a command, so the record read right after this call may still show
    // the old ones.
    if (s)
        cm_RequestSetFlags(s->id, SP_STATE_FLAGS, 4, set, clear);
}

bool walkerNamed(const HeEvent* e, int32_t id)
{
    for (int i = 0; i < HT_POL_SLOTS; ++i)
        if (ht_Walker(e, i).person == id)
            return true;
    return false;
}

}  // namespace

HtWalker ht_Walker(const HeEvent* e, int slot)
{
    // The record is packed without regard to alignment, hence the memcpy for the two ids. The
    // result is a copy: changes last only if ht_SetWalker writes them back. The slot must lie
    // within 0 and HT_POL_SLOTS - 1.
    const uint8_t* p = e->data + HT_POL_SLOT_BYTES * slot;
    HtWalker w;
    std::memcpy(&w.person, p, 4);
    std::memcpy(&w.goal, p + 4, 4);
    w.visited = p[8];
    w.flags = p[9];
    w.step = p[10];
    w.slot = p[11];
    w.hourMark = p[12];
    return w;
}

void ht_SetWalker(HeEvent* e, int slot, const HtWalker& w)
{
    uint8_t* p = e->data + HT_POL_SLOT_BYTES * slot;
    std::memcpy(p, &w.person, 4);
    std::memcpy(p + 4, &w.goal, 4);
    p[8] = w.visited;
    p[9] = w.flags;
    p[10] = w.step;
    p[11] = w.slot;
    p[12] = w.hourMark;
}

bool ht_PolitikerRoom(int active, bool rain, bool snow)
{
    // Weather takes up places. In dry weather a new walker may start with up to 9 out, in snow
    // with up to 8, in rain with up to 5, and in both with up to 4.
    return active + (snow ? 1 : 0) + (rain ? 4 : 0) < 10;
}

int he_PolitikerStart(HeEvent* e, int slot, int active)
{
    HtWalker w = ht_Walker(e, slot);
    // Returns -1 if nobody was sent, otherwise the number of the command that creates the figure.
    // The slot is written only near the end, so a refusal before that leaves it free.
    if (!ht_PolitikerRoom(active, raining(), snowing()) || w.flags != 0 || Jetzt.stunde < 11)
        return -1;
    uint32_t f1 = kF1, f2 = kF2;
    // With 0 or 1 walkers out the quotient is 0 or 0.5 and kF2 is tried first. From 2 on it is at
    // least 0.667 and kF1 comes first. The second mask is used only if the first yields no usable
    // person.
    if (float(active) / float(active + 1) < 0.66f) {
        f1 = kF2;
        f2 = kF1;
    }
    if (!pol_IntrigueHooks.findChrInRange)
        return -1;
    const Spieler* me = person(currentPlayerId());
    uint16_t found = GM_NO_SPIELER;
    Spieler* p = nullptr;
    for (uint32_t f : {f1, f2}) {
        if (pol_IntrigueHooks.findChrInRange(me, 1, &f, 0, 100, &found) && found < GM_MAX_SPIELER) {
            p = gm_SpielerAt(found);
            // A person already out is not sent twice.
            if (p && (p->index == GM_NO_SPIELER || walkerNamed(e, p->id) || (p->stateFlags & HT_SF_SPAZIERGANG)))
                p = nullptr;
        }
        if (p)
            break;
    }
    if (!p)
        return -1;
    // The round starts at the person's home. Someone without one starts at a building found
    // through the category mask, and if that fails too, nobody is sent.
    const GebaeudeInst* start = gm_Wohnung(p);
    if (!start) {
        int32_t id = -1;
        if (!pol_IntrigueHooks.findBuilding || !pol_IntrigueHooks.findBuilding(p, 4, visitMask(), 0, 0, 100, &id))
            return -1;
        start = ht_Building(id);
    }
    // The more are out, the rarer a new start: with 3 walkers the draw has to exceed 0.3, with
    // none it has to exceed 0.
    if (!(rnd_Float() > float(active) * 0.1f) || !start)
        return -1;
    walkFlag(p, HT_SF_SPAZIERGANG, 0);
    w.person = p->id;
    w.goal = start->id;
    // The starting building counts as the first visit, and its table index is kept so that the
    // table round goes on from there. That index is stored in one byte.
    w.visited = 1;
    w.flags = uint8_t(HT_POL_IN_USE | HT_POL_STARTED | (p->hFigur ? HT_POL_FIGURE : 0));
    w.step = kSteps[rnd_Int(16)];
    w.slot = uint8_t(start - lpGebaeudeINST);
    w.hourMark = 255;
    ht_SetWalker(e, slot, w);
    return cm_RequestChrCreate(p->id, start->id, -1);
}

void he_PolitikerGesten(int32_t person)
{
    static const char* const kGestures[4][3] = {
        {"gestik/haende_reiben", nullptr, nullptr},
        {"gestik/herranwinken", "gestik/haende_reiben", nullptr},
        {"gestik/kinn_kratzen", "gestik/haende_reiben", nullptr},
        {"gestik/durch_haar_fahr", "gestik/herranwinken", "gestik/haende_reiben"},
    };
    // One of four sequences is drawn, and its gestures are requested in the order of the row; null
    // entries just fill the row up.
    const int n = rnd_Int(4);
    for (const char* g : kGestures[n])
        if (g)
            cm_RequestChrPlayAnim(person, g, 1);
}

void he_PolitikerSchritt(HeEvent* e, int slot)
{
    HtWalker w = ht_Walker(e, slot);
    if (!(w.flags & HT_POL_IN_USE))
        return;
    Spieler* p = person(w.person);
    if (!p) {
        clearSlot(e, slot);
        return;
    }
    GebaeudeInst* goal = ht_Building(w.goal);
    // v is the urge to go home, drawn anew at each step: 2 to 7 in dry weather, 3 to 8 in snow, 4
    // to 9 in rain, 5 to 10 in both.
    int v = 5 + rnd_Int(6);
    v -= snowing() ? 0 : 1;
    v -= raining() ? 0 : 2;
    bool in = false;
    if (goal) {
        // Still on the way: the slot stays as it is and the next run looks again. A goal that no
        // longer exists skips this wait, and a new one is chosen below.
        if (!atDoor(p, goal))
            return;
        in = inside(p, goal);
        if (in) {
            walkFlag(p, HT_SF_SKRIPT_GESTOPPT, 0);
            cm_RequestStopChrScript(p->id);
            w.hourMark = 255;
        }
    }
    // The test compares the visits left out of ten with v. With v = 7 a walker stops at visited 4,
    // since 6 < 7; with v = 2 it goes on until visited 9. Only the flag is set here, and the next
    // run hands the slot to he_PolitikerHeim.
    if (10 - int(w.visited) < v) {
        w.flags |= HT_POL_HOME;
        ht_SetWalker(e, slot, w);
        return;
    }
    // Gestures are made outdoors and count as a visit. With v = 4 the divisor is 3, so visited 1
    // gives 3 % 3 = 0 and a gesture, visited 2 gives none. The flag forces a move before the next
    // gesture.
    if (!(w.flags & HT_POL_GESTURED) && !in && (w.visited + 2) % (v / 2 + 1) == 0) {
        w.visited += 1;
        he_PolitikerGesten(p->id);
        w.flags |= HT_POL_GESTURED;
        ht_SetWalker(e, slot, w);
        return;
    }
    w.flags &= uint8_t(~HT_POL_GESTURED);
    cm_RequestChrStop(p->id);
    GebaeudeInst* next = nullptr;
    int nextSlot = w.slot;
    // About half of the moves lead to a tavern that has an owner, from a list of 32 at most. If
    // none is picked, the old goal is kept. Slot 0 is stored, so the next table round counts from
    // the start of the table.
    if (rnd_Float() > 0.5f) {
        GebaeudeInst* taverns[32];
        int n = 0;
        for (int i = 0; i < GM_MAX_GEBAEUDE && n < 32 && lpGebaeudeINST; ++i) {
            GebaeudeInst& g = lpGebaeudeINST[i];
            if (g.prot && ht_Category(&g) == K_WIRTSHAUS && g.besitzer != GM_NO_SPIELER && g.hNode)
                taverns[n++] = &g;
        }
        int32_t building = -1, room = -1;
        next = n > 0 && he_PickByDistanceAndSkill(p, n, taverns, &building, &room) ? ht_Building(building) : goal;
        nextSlot = 0;
    } else {
        // A step of 0 would test the same building over and over, so it becomes 1. The index moves
        // before it is tested: from 10 with step 7 it tries 17, 24, 31 and so on, wrapping at the
        // table's end, for at most one table length.
        const int step = w.step ? w.step : 1;
        int s = w.slot;
        for (int k = 0; k < GM_MAX_GEBAEUDE && !next && lpGebaeudeINST; ++k) {
            s = (s + step) % GM_MAX_GEBAEUDE;
            if (worthAVisit(lpGebaeudeINST[s]))
                next = &lpGebaeudeINST[s];
        }
        nextSlot = s;
    }
    if (!next) {
        w.flags |= HT_POL_HOME;
        ht_SetWalker(e, slot, w);
        return;
    }
    w.goal = next->id;
    w.slot = uint8_t(nextSlot);
    w.visited += 1;
    ht_SetWalker(e, slot, w);
    const int c = ht_Category(next);
    cm_RequestChrGotoBuilding(p->id, next->id, -1, nullptr, c == 7 || c == 15 || c == 22 ? 0 : 1, kLabel);
}

int he_PolitikerHeim(HeEvent* e, int slot)
{
    const HtWalker w = ht_Walker(e, slot);
    if (!(w.flags & HT_POL_IN_USE) && w.person == -1)
        return 0;
    Spieler* p = person(w.person);
    const GebaeudeInst* goal = ht_Building(w.goal);
    // Returns 2 while the walker is still heading for the last goal, which is allowed until 22:00.
    // From then on the figure is taken away wherever it stands. A result of 0 means the slot is
    // free.
    if (p && goal && !atDoor(p, goal) && Jetzt.stunde < 22)
        return 2;
    if (p && p->hFigur) {
        cm_RequestChrStop(p->id);
        cm_RequestChrDelete(p->id);
    }
    // The flag is cleared even if the person has no figure; otherwise he_PolitikerStart would go
    // on refusing this person.
    walkFlag(p, 0, HT_SF_SPAZIERGANG);
    clearSlot(e, slot);
    return 0;
}

void he_AllocSimPolitiker(HeEvent* e)
{
    // This is set on every machine; the rest of the setup belongs to the owner.
    e->pendingCmd = -1;
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    for (int i = 0; i < HT_POL_SLOTS; ++i)
        ht_SetWalker(e, i, HtWalker{-1, -1, 0, 0, 0, 0, 0});
    e->state = 0;
    e->runTime = GameTime{Jetzt.tag, 11, 0, 0};
}

void he_RunSimPolitiker(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    // A walker naming no person is damaged data (a savegame or a peer): ended.
    for (int i = 0; i < HT_POL_SLOTS; ++i) {
        const HtWalker w = ht_Walker(e, i);
        if ((w.flags & HT_POL_IN_USE) && w.person == -1) {
            ht_EndDamaged(e, "a walker names no person");
            return;
        }
    }
    HtOwnerRun run(e);
    HtLocalDraws draws(e, 0);
    // The next time is worked out first and also chooses the branch. A run at 16:54 leads to 16:59
    // and is still day; one at 16:55 leads to 17:00 and sends the walkers home. Just before
    // midnight the changed day does the same.
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 5);
    if (e->runTime.stunde <= 16 && e->runTime.tag == Jetzt.tag) {
        int active = 0;
        for (int i = 0; i < HT_POL_SLOTS; ++i) {
            if (ht_Walker(e, i).flags & HT_POL_HOME)
                he_PolitikerHeim(e, i);
            else
                he_PolitikerSchritt(e, i);
            active += (ht_Walker(e, i).flags & HT_POL_IN_USE) != 0;
        }
        // At most one walker starts per run, and the next run then follows after one minute
        // instead of five. A slot that is refused passes the chance on to the next, with new
        // draws.
        for (int i = 0; i < HT_POL_SLOTS; ++i)
            if (he_PolitikerStart(e, i, active) != -1) {
                e->runTime = Jetzt;
                ht_AddMinutes(&e->runTime, 1);
                break;
            }
    } else {
        bool onTheWay = false;
        // The call stands left of the || so that it runs for each slot; the other way round, the
        // first walker still on the way would keep the later slots from being handled.
        for (int i = 0; i < HT_POL_SLOTS; ++i)
            onTheWay = he_PolitikerHeim(e, i) == 2 || onTheWay;
        if (!onTheWay)
            e->runTime = GameTime{Jetzt.tag + 1, 0, 0, 0};
    }
    e->state = 0;
}

// ---- 134 --------------------------------------------------------------------------------

namespace {

GameTime next17(bool tomorrow)
{
    return GameTime{Jetzt.tag + (tomorrow ? 1 : 0), 17, 0, 0};
}

void resetFields(HeEvent* e)
{
    he_SetDataWord(e, K_OFFICE, 0);
    he_SetDataWord(e, K_MAX, MAX_OFFICE);
    // The creations' send slots are this machine's: they stay in localCmd, the
    // shared words at -1.
    he_SetDataWord(e, K_CMD, -1);
    he_SetDataWord(e, K_CMD + 1, -1);
    e->localCmd[0] = e->localCmd[1] = -1;
}

}  // namespace

void he_AllocAmtKandidaten(HeEvent* e)
{
    e->pendingCmd = -1;
    e->localCmd[0] = e->localCmd[1] = -1;
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    // From 17:00 on the first run falls on the next day; at 16:59 it is still today.
    e->runTime = next17(Jetzt.stunde > 16);
    resetFields(e);
    e->state = 0;
}

void he_RunAmtKandidaten(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    HtLocalDraws draws(e, e->state);
    if (e->state == 0) {
        int max = he_DataWord(e, K_MAX);
        // A limit outside 1 to 27 is replaced by 27, so a damaged word widens the search instead
        // of stopping it.
        max = max < 1 || max > MAX_OFFICE ? MAX_OFFICE : max;
        const int office = pol_IntrigueHooks.findOffenesAmt ? pol_IntrigueHooks.findOffenesAmt(max) : 0;
        if (office <= 0) {
            // No office is open, or the hook is missing: the event rests until 17:00 tomorrow.
            e->runTime = next17(true);
            resetFields(e);
            e->state = 0;
            return;
        }
        he_SetDataWord(e, K_OFFICE, office);
        const auto create = [&] { return pol_IntrigueHooks.createKandidat ? pol_IntrigueHooks.createKandidat(office) : -1; };
        // The first candidate is requested without a draw, the second in two of three cases. A -1
        // marks a place with nothing to wait for.
        e->localCmd[0] = create();
        e->localCmd[1] = rnd_Int(3) != 0 ? create() : -1;
        e->runTime = Jetzt;
        e->state = 1;
        return;
    }
    if (e->state != 1) {
        ht_EndDamaged(e, "state outside 0-1");
        return;
    }
    const int office = he_DataWord(e, K_OFFICE);
    // State 0 is still pending and keeps its slot. State 1 with a person as its result is prepared
    // for the office. Other outcomes just release the slot, so a failed creation does not hold the
    // event up.
    for (int32_t& slot : e->localCmd) {
        if (slot == -1)
            continue;
        const int st = cm_GetCmdState(slot);
        if (st == 0)
            continue;
        if (st == 1 && cm_GetCmdResultKind(slot) == CM_RESULT_PERSON && pol_IntrigueHooks.initKandidat)
            if (Spieler* s = static_cast<Spieler*>(cm_GetCmdResult(slot)))
                pol_IntrigueHooks.initKandidat(s, office);
        slot = -1;
    }
    e->runTime = Jetzt;
    // Once both places are settled, state 0 runs again in five minutes and looks for a further
    // open office, until the search finds none and waits for the next day.
    if (e->localCmd[0] == -1 && e->localCmd[1] == -1) {
        ht_AddMinutes(&e->runTime, 5);
        e->state = 0;
    } else {
        // Still waiting: the owner looks again at its next run; its state stays 1.
        ht_AddMinutes(&e->runTime, 1);
    }
}
