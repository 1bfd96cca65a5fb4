// The town's own wear: the accident (102) and illness (112) sweeps through the person
// table, the tavern evenings of the townsfolk (104) and the immigration (109). The
// sweeps are local to each machine and act only on the persons this machine computes,
// drawing from a generator of their own; every effect goes out as a command.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_accident.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/hooks/soc_event_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "events/types/ht_society.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_events.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/ob_item_table.h"
#include "world/stat_city.h"

// 3 and 765 share the factor 3 with the 768 slots and would meet only a third of them:
// new cycles draw 23 and 745 in their place.
const int32_t ht_SweepStrides[16] = {1, 23, 5, 7, 11, 13, 17, 19, 749, 751, 755, 757, 761, 763, 745, 767};

// checkCycle relies on this to keep a running cycle. Strides 3 and 765 pass here although new
// cycles no longer draw them.
bool ht_SweepStrideKnown(int32_t stride)
{
    if (stride == 3 || stride == 765)
        return true;    // a stored stride of an older cycle still runs
    for (int32_t s : ht_SweepStrides)
        if (s == stride)
            return true;
    return false;
}

namespace {

enum : int { SLOTS = GM_MAX_SPIELER, W_NEXT = 0, W_STRIDE = 1, W_VISITED = 2 };
enum : int { K_HOME = 1, K_TAVERN = 22, P_LAGER = 42, ITEM_HEALTH = 691 };

bool canRun(const Spieler* s)
{
    // Without the hook each machine counts as the one that computes the person.
    return soc_AiHooks.canRunLocally ? soc_AiHooks.canRunLocally(s) : true;
}

bool canRunForOwner(const Spieler* s)
{
    return soc_AiHooks.canRunLocallyForOwner ? soc_AiHooks.canRunLocallyForOwner(s) : true;
}

Spieler* personAt(int index)
{
    // Guards both ends of the table, and an unused slot gives null like an index outside it, so
    // callers need a single test.
    if (index < 0 || index >= SLOTS)
        return nullptr;
    Spieler* s = &SpielerTab[index];
    return s->index == GM_NO_SPIELER ? nullptr : s;
}

Spieler* ownerOf(const GebaeudeInst* g)
{
    return g && g->besitzer != GM_NO_SPIELER ? gm_SpielerAt(g->besitzer) : nullptr;
}

// The building the person's current action takes place in: the building its event
// names in its value, null none.
GebaeudeInst* actionBuilding(const Spieler* s)
{
    // A person without an event, or whose event can't be found, is in no building.
    const HeEvent* e = s->hEvent ? he_Event(s->hEvent) : nullptr;
    return e ? ht_Building(e->value) : nullptr;
}

GameTime at(int32_t day, int hour, int minute)
{
    return GameTime{day, uint16_t(hour), minute, 0};
}

// A cycle's words from a savegame or an old cycle: a stride not in the tables or a
// cursor outside the table is drawn anew.
void checkCycle(HeEvent* e)
{
    const int32_t stride = he_DataWord(e, W_STRIDE), next = he_DataWord(e, W_NEXT),
                  visited = he_DataWord(e, W_VISITED);
    // Stride 0 means that no cycle is running; sweep() then draws one, so there is nothing to
    // check.
    if (stride == 0)
        return;
    if (!ht_SweepStrideKnown(stride) || next < 0 || next >= SLOTS || visited < 0 || visited > SLOTS) {
        char line[160];
        std::snprintf(line, sizeof line, "%s: event %d: sweep words %d %d %d damaged, drawn anew",
                      he_TypeName(e->type), int(e->serial), int(next), int(stride), int(visited));
        err_Message(line);
        // Clearing the stride with the other words is what makes sweep() begin a new cycle in the
        // same run.
        for (int w = 0; w < 3; ++w)
            he_SetDataWord(e, w, 0);
    }
}

// The common frame of the two 12-person sweeps; look(c) handles one candidate.
template <class F> void sweep(HeEvent* e, F look)
{
    // States -1 and -2 end the event; any other state but 0 leaves it waiting untouched.
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (e->state != 0)
        return;
    checkCycle(e);
    // Must stand before the first draw and live to the end of the run, since the stride, the start
    // and the draws inside look() all come from it.
    HtLocalDraws draws(e, he_DataWord(e, W_VISITED));
    if (he_DataWord(e, W_STRIDE) == 0) {
        he_SetDataWord(e, W_STRIDE, ht_SweepStrides[rnd_Int(16)]);
        he_SetDataWord(e, W_NEXT, rnd_Int(SLOTS));
        he_SetDataWord(e, W_VISITED, 0);
    }
    const int32_t stride = he_DataWord(e, W_STRIDE);
    int32_t c = he_DataWord(e, W_NEXT), visited = he_DataWord(e, W_VISITED);
    // At 12 slots a run the 768 slots take 64 runs. With 16 runs a day, from 10:00 to 17:30, a
    // cycle lasts four days.
    for (int k = 0; k < 12; ++k) {
        look(int(c));
        ++visited;
        // The tabled strides share no factor with 768, so a cycle meets each slot once. Stride 23
        // goes from slot 760 to 783 - 768 = 15.
        c = (c + stride) % SLOTS;
    }
    he_SetDataWord(e, W_NEXT, c);
    he_SetDataWord(e, W_VISITED, visited);
    if (visited >= SLOTS) {
        // The zero stride makes the next run draw a new stride and start, so the order of persons
        // differs between cycles.
        for (int w = 0; w < 3; ++w)
            he_SetDataWord(e, w, 0);
        e->runTime = at(Jetzt.tag + 1, 10, 0);
        return;
    }
    // Counted from the planned time and not the clock, which keeps the runs on the half hour. The
    // run of 17:30 would lead to 18:00 and so goes to 10:00 the next day.
    ht_AddMinutes(&e->runTime, 30);
    if (e->runTime.stunde >= 18)
        e->runTime = at(e->runTime.tag + 1, 10, 0);
}

void allocSweep(HeEvent* e)
{
    // Today's 10:00 is set even if it has passed; the zero words make the first run draw the
    // cycle.
    e->runTime = at(Jetzt.tag, 10, 0);
    for (int w = 0; w < 3; ++w)
        he_SetDataWord(e, w, 0);
}

void runUnfall(HeEvent* e)
{
    sweep(e, [e](int c) {
        if (!he_IsUnfallKandidat(c))
            return;
        Spieler* s = &SpielerTab[c];
        GebaeudeInst* work = gm_Arbeitsplatz(s);
        Spieler* owner = ownerOf(work);
        // A workplace without an owner causes no accident, as the message needs an owner to go to.
        if (!owner)
            return;
        const float x = rnd_Float() * 100.0f;
        const float safety = float(eval_GetProduktionWert(work, 2, 1));
        if (!ht_AccidentHappens(safety, x))
            return;
        // Greater safety lowers the damage as well as the chance. Safety 0 gives g = 2 and a
        // damage of 50 to 560; safety 80 gives g = 1 and 50 to 305. The clamp keeps the argument
        // of rnd_Int at 1 or more.
        float g = 2.0f - safety * 0.0125f;
        g = g < 0.0f ? 0.0f : g > 2.0f ? 2.0f : g;
        const int32_t damage = 50 + rnd_Int(int(g * 255.0f + 1.0f));
        // The returned life goes into the message, so the loss has to be requested first.
        const float life = gm_AddLeben(c, -damage);
        he_AccidentMessage(e, s, owner, work, life, 0);
    });
}

void runKrankheiten(HeEvent* e)
{
    sweep(e, [e](int c) {
        if (!he_IsKrankheitKandidat(c))
            return;
        Spieler* s = &SpielerTab[c];
        const float x = rnd_Float() * 100.0f;
        // The base chance lies between 15 and 25 in 100. A home lowers it by its own value, then
        // the item takes a quarter off what is left: 20 becomes 15.
        float chance = 25.0f - rnd_Float() * 10.0f;
        if (const GebaeudeInst* home = gm_Wohnung(s))
            chance = ht_IllnessChance(chance, home);
        if (ob_HasItem(s, ITEM_HEALTH))
            chance *= 0.75f;
        if (!(x < chance))
            return;
        int field = 0;
        float life = 0.0f;
        // Picks the ailment and the life value that goes with it; when there is nothing to pick
        // the person stays well.
        if (!gm_PickNeueFaehigkeit(s, &field, &life))
            return;
        GebaeudeInst* work = gm_Arbeitsplatz(s);
        // A person with an owned workplace goes through the accident path, which also gets the
        // owner, and is finished here.
        if (Spieler* owner = ownerOf(work)) {
            he_Accident(e, s, owner, work, field, life);
            return;
        }
        // Without such an owner no loss is applied here. Persons of art 6 or 7 get a message,
        // provided their base life is above the picked value; others get nothing.
        if (gm_GetLebenBasis(s) > life && (s->art == 6 || s->art == 7)) {
            char name[256], text[HE_TEXT_MAX];
            ht_Format(name, sizeof name, 5682 + field, {});
            ht_Format(text, sizeof text, 5692, {static_cast<const char*>(name)});
            he_MessageBox(s->id, -1, text, 0, 1527, nullptr);
        }
    });
}

// ---- Tavern evenings ------------------------------------------------------------------

struct Tavern {
    GebaeudeInst* g;
    ObjektInst* drink[2];   // 377, 378
};

ObjektInst* drinkOf(GebaeudeInst* g, int prot)
{
    // The drink is looked for below the storage object, not in the whole building. A missing
    // storage and a missing drink both give null.
    ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(g), P_LAGER);
    return store ? gm_FindInBaum(gm_FirstChild(store), prot) : nullptr;
}

int collectTaverns(Tavern out[16])
{
    int n = 0;
    if (!lpGebaeudeINST)
        return 0;
    // Stops at 16, the size of the caller's array. A tavern lacking a drink is still listed, with
    // a null in that place.
    for (int i = 0; i < GM_MAX_GEBAEUDE && n < 16; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || ht_Category(&g) != K_TAVERN)
            continue;
        out[n++] = Tavern{&g, {drinkOf(&g, HT_P_MET), drinkOf(&g, HT_P_WEIN)}};
    }
    return n;
}

void addGuests(GebaeudeInst* g, int offset, int n)
{
    // The counter is two bytes wide, so the value must be narrowed to match the size given to the
    // delta.
    const int16_t d = int16_t(n);
    cm_DeltaBegin(g, g->id);
    cm_DeltaAddRaw(2, 1, offset, &d);
    cm_RequestApplyDelta();
}

// The drink must exist: ht_GuestChoice names one only if the caller found it in stock. The guest
// count goes out as its own delta after the group has ended.
void buy(const Tavern& t, Spieler* guest, int prot, int32_t price, int n)
{
    Spieler* owner = ownerOf(t.g);
    cm_RequestGroupBegin("SIM_WIRTSHAUS");
    const ObjektInst* drink = t.drink[prot == HT_P_MET ? 0 : 1];
    cm_RequestSellObjekt(-1, drink->parent, prot, 1, init_StadtIndex, 0);
    // The guest pays 65 percent while the owner and the takings are credited with the full price:
    // at a price of 100 that is 65 against 100. ht_GuestChoice uses the same 0.65 in its first
    // test.
    cm_RequestPay(-1, guest->id, init_StadtIndex, int32_t(double(price) * 0.65));
    if (owner)
        cm_RequestPay(owner->id, -1, init_StadtIndex, price);
    const int32_t takings = price;
    const int16_t served = int16_t(n);
    cm_DeltaBegin(t.g, t.g->id);
    cm_DeltaAddRaw(4, 1, HE_WIRT_EINNAHMEN, &takings);
    cm_DeltaAddRaw(2, 1, HE_WIRT_BEDIENT, &served);
    cm_RequestApplyDelta();
    cm_RequestGroupEnd("SIM_WIRTSHAUS");
    addGuests(t.g, HE_WIRT_GAESTE, n);
}

void allocWirtshaus(HeEvent* e)
{
    // An evening has two runs, at 22:30 and 22:45, each taking half of the person table.
    e->runTime = at(Jetzt.tag, 22, 30);
    he_SetDataWord(e, W_NEXT, 0);
    he_SetDataWord(e, W_STRIDE, 0);
}

void runWirtshaus(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    Tavern taverns[16];
    const int nt = collectTaverns(taverns);
    if (e->state != 0)
        return;
    int32_t next = he_DataWord(e, W_NEXT);
    // The cursor can only be the start of a half, 0 or 384; any other value would leave persons
    // out or visit them twice.
    if (next != 0 && next != SLOTS / 2) {
        char line[128];
        std::snprintf(line, sizeof line, "SIM_WIRTSHAUS: event %d: cursor %d damaged, starts again",
                      int(e->serial), int(next));
        err_Message(line);
        next = 0;
    }
    HtLocalDraws draws(e, next);
    // The first run covers persons 0 to 383, the second 384 to 767.
    for (int c = next; c < next + SLOTS / 2; ++c) {
        GebaeudeInst* g = he_FindGastWirtshaus(c);
        if (!g)
            continue;
        const Tavern* t = nullptr;
        for (int k = 0; k < nt; ++k)
            if (taverns[k].g == g)
                t = &taverns[k];
        // A guest in a tavern beyond the 16 collected is passed over.
        if (!t)
            continue;
        Spieler* guest = &SpielerTab[c];
        const int32_t p1 = int32_t(eval_GetPreis(HT_P_MET, init_StadtIndex) * 1.5f);
        const int32_t p2 = int32_t(eval_GetPreis(HT_P_WEIN, init_StadtIndex) * 1.5f);
        const int n = 3 + rnd_Int(4);
        const int32_t money = eval_GetGeld(guest);
        const bool has1 = t->drink[0] && t->drink[0]->menge > 0, has2 = t->drink[1] && t->drink[1]->menge > 0;
        // Repeats the first test of ht_GuestChoice, so the coin is drawn just when that function
        // will use it.
        const bool both = double(money) > double(p1 > p2 ? p1 : p2) * 0.65 && has1 && has2;
        const int choice = ht_GuestChoice(money, p1, p2, has1, has2, both ? rnd_Int(2) : 0);
        if (choice == HT_P_MET)
            buy(*t, guest, HT_P_MET, p1, n);
        else if (choice == HT_P_WEIN)
            buy(*t, guest, HT_P_WEIN, p2, n);
        else if (choice == 0)
            addGuests(t->g, HE_WIRT_GAESTE, n);
    }
    // After the first half the cursor is 384 and the next run is 15 minutes on; after the second
    // it returns to 0 and waits for the next evening.
    next += SLOTS / 2;
    if (next >= SLOTS) {
        he_SetDataWord(e, W_NEXT, 0);
        he_SetDataWord(e, W_STRIDE, 0);
        e->runTime = at(Jetzt.tag + 1, 22, 30);
        return;
    }
    he_SetDataWord(e, W_NEXT, next);
    ht_AddMinutes(&e->runTime, 15);
}

// ---- Immigration ----------------------------------------------------------------------

enum : int { W_CHANGES = 0, W_THRESHOLD = 1, W_STEP = 2, W_CREATE = 3 };

bool isHome(const GebaeudeInst& g)
{
    return g.prot && ht_Category(&g) == K_HOME;
}

GebaeudeInst* freeHome()
{
    if (!lpGebaeudeINST)
        return nullptr;
    // Starts at random so that homes low in the table aren't always filled first. From 200 the
    // walk covers 200 to 255, then 0 to 199.
    const int start = rnd_Int(256);
    for (int k = 0; k < 256; ++k) {
        GebaeudeInst& g = lpGebaeudeINST[(start + k) % 256];
        if (!isHome(g))
            continue;
        uint16_t cap[4] = {};
        gm_GetHausKapazitaet(g.prot, cap);
        // A home is free while it has fewer residents than cap[0]; a capacity of 0 never
        // qualifies.
        if (cap[0] > 0 && gm_GetBewohner(&g) < cap[0])
            return &g;
    }
    return nullptr;
}

// From a random start once through the table: the first person the test takes.
Spieler* firstFrom(bool (*test)(const Spieler&))
{
    // The random start spreads the choice over the table, and the wrap means that null is returned
    // only if nobody living passes the test.
    const int start = rnd_Int(SLOTS);
    for (int k = 0; k < SLOTS; ++k) {
        Spieler* s = personAt((start + k) % SLOTS);
        if (s && s->lebt && test(*s))
            return s;
    }
    return nullptr;
}

void allocEinwanderung(HeEvent* e)
{
    // Only the owner sets up the event and sends it on; elsewhere the words stay as they are.
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    e->runTime = Jetzt;
    he_SetDataWord(e, W_CHANGES, 0);
    he_SetDataWord(e, W_THRESHOLD, 0);
    he_SetDataWord(e, W_CREATE, -1);
    e->state = 0;
    e->pendingCmd = cm_RequestSetHE(0, he_Handle(e));
}

void runEinwanderung(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    // Nothing moves while an earlier command is pending, so a state never acts on words that are
    // still on their way.
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    HtLocalDraws draws(e, e->state);
    const float threshold = ht_DataFloat(e, W_THRESHOLD), step = ht_DataFloat(e, W_STEP);
    // State 0 clears the figures and 1 measures the town, choosing 2, 6 or 7. State 2 waits for a
    // lucky draw to create a person, whom 3 equips; 6 waits for one to remove a person; both paths
    // return to 1. State 7 houses the homeless until night, then restarts at 0.
    switch (e->state) {
    case 0:
        ht_SetDataFloat(e, W_THRESHOLD, 0.0f);
        ht_SetDataFloat(e, W_STEP, 0.0f);
        he_SetDataWord(e, W_CHANGES, 0);
        ht_AddSeconds(&e->runTime, 5);
        e->state = 1;
        return;
    case 1: {
        CityInfo info{};
        stat_GetCityInfo(&info);
        float discontent = 1.0f - info.werte[9];
        // Clamped because ht_ImmigrationMeasure scales its threshold with it and expects 0 to 1.
        discontent = discontent < 0.0f ? 0.0f : discontent > 1.0f ? 1.0f : discontent;
        const HtMeasure m = ht_ImmigrationMeasure(info.werte[3], stat_InfoInt(info, 4), stat_InfoInt(info, 8),
                                                  discontent, he_DataWord(e, W_CHANGES));
        ht_SetDataFloat(e, W_THRESHOLD, m.threshold);
        ht_SetDataFloat(e, W_STEP, m.step);
        ht_AddMinutes(&e->runTime, 60);
        // Housing begins in the hour of 15:00, because state 7 returns to 0 when its time is 14 or
        // earlier. At 10:20 the wait runs to 15:20.
        if (m.next == 7) {
            e->runTime = at(Jetzt.tag, 15, Jetzt.minute);
            e->runTime.sekunde = Jetzt.sekunde;
        }
        e->state = m.next;
        return;
    }
    case 2:
    case 6: {
        // From 20:00 on nobody comes or goes, and a minute later the event passes to housing.
        if (Jetzt.stunde >= 20) {
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 1);
            e->state = 7;
            return;
        }
        const float r = rnd_Float();
        // Each failed draw lowers the threshold by one step, so success grows likelier by the
        // hour. With 0.8 and 0.1 the draw must exceed 0.8, then 0.7, then 0.6.
        if (!(r > threshold)) {
            ht_SetDataFloat(e, W_THRESHOLD, threshold - step);
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 60);
            return;
        }
        if (e->state == 2) {
            e->localCmd[0] = cm_RequestCreateChr(255, -1, -1, 15 + rnd_Int(12), -1, 0, 0, 2);
            he_SetDataWord(e, W_CREATE, e->localCmd[0] == -1 ? -1 : 0);
            e->runTime = Jetzt;
            ht_AddSeconds(&e->runTime, 1);
            e->state = 3;
            return;
        }
        // Takes someone living of art 0 without a workplace. If there is none, nothing is counted
        // and the town is measured again all the same.
        if (Spieler* s = firstFrom([](const Spieler& p) { return p.art == 0 && !gm_Arbeitsplatz(&p); })) {
            gm_AddLeben(s->index, -2000);
            he_SetDataWord(e, W_CHANGES, he_DataWord(e, W_CHANGES) + 1);
        }
        he_SetDataWord(e, W_CREATE, -1);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 30);
        e->state = 1;
        return;
    }
    case 3: {
        // The creation's send slot is this machine's own (localCmd); the shared word
        // only says that one is under way.
        const int32_t slot = e->localCmd[0];
        // No slot is handled like a failed command: 0 means still pending and 1 done, so 2 falls
        // through to the branch without a person.
        const int st = slot == -1 ? 2 : cm_GetCmdState(slot);
        if (st == 0) {
            e->runTime = Jetzt;
            ht_AddSeconds(&e->runTime, 1);
            return;
        }
        // The result is read only after success, and a record already marked unused counts as no
        // person.
        Spieler* s = st == 1 ? static_cast<Spieler*>(cm_GetCmdResult(slot)) : nullptr;
        if (s && s->index == GM_NO_SPIELER)
            s = nullptr;
        // Cleared before either way out, so that a finished slot is never asked about again.
        e->localCmd[0] = -1;
        he_SetDataWord(e, W_CREATE, -1);
        if (!s) {
            ht_AddMinutes(&e->runTime, 60);
            e->state = 6;
            return;
        }
        // Without a free home the newcomer stays homeless and state 7 can house them later.
        if (GebaeudeInst* home = freeHome())
            cm_RequestSetWohnung(s->id, home->id);
        // Starting money is 51 to 100 times 32, that is 1632 to 3200.
        cm_RequestPay(s->id, -1, init_StadtIndex, (51 + rnd_Int(50)) * 32);
        const uint8_t kind = 0, faith = uint8_t(rnd_Int(2));
        cm_DeltaBegin(s, s->id);
        cm_DeltaAdd(1, 1, int(offsetof(Spieler, art)), &kind);
        cm_DeltaAdd(1, 1, int(offsetof(Spieler, glaube)), &faith);
        cm_RequestApplyDelta();
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 60);
        // The count enters the next measure, where each change makes the step smaller and so slows
        // the ones that follow.
        he_SetDataWord(e, W_CHANGES, he_DataWord(e, W_CHANGES) + 1);
        e->state = 1;
        return;
    }
    case 7: {
        // At most one person of art 0 or 1 is housed per pass, every ten minutes.
        if (Spieler* s = firstFrom([](const Spieler& p) { return p.art <= 1 && !gm_Wohnung(&p); }))
            if (GebaeudeInst* home = freeHome())
                cm_RequestSetWohnung(s->id, home->id);
        ht_AddMinutes(&e->runTime, 10);
        // From 22:00 the event rests until 06:00 and then starts afresh; at 14:59 or earlier it
        // restarts within a minute. Between 15:00 and 21:59 it stays in this state.
        if (e->runTime.stunde >= 22) {
            e->runTime = at(e->runTime.tag + 1, 6, 0);
            e->state = 0;
        } else if (e->runTime.stunde <= 14) {
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 1);
            e->state = 0;
        }
        return;
    }
    default: {
        char line[128];
        std::snprintf(line, sizeof line, "SIM_EINWANDERUNG: event %d: state %d unknown, starts again",
                      int(e->serial), int(e->state));
        err_Message(line);
        // An unknown state would otherwise stick for good; restarting at 0 rebuilds the words it
        // needs.
        e->runTime = Jetzt;
        e->state = 0;
        return;
    }
    }
}

}  // namespace

bool he_IsUnfallKandidat(int index)
{
    const Spieler* s = personAt(index);
    if (!s || s->art != 0 || !s->lebt)
        return false;
    const GebaeudeInst* work = gm_Arbeitsplatz(s);
    // Having a job isn't enough: the current event must name the workplace, so nobody is hurt at
    // work while elsewhere.
    return work && actionBuilding(s) == work && canRunForOwner(s);
}

bool he_IsKrankheitKandidat(int index)
{
    const Spieler* s = personAt(index);
    // Either hook will do here, whereas the accident test asks for the owner's machine alone.
    return s && s->lebt && s->art <= 9 && (canRunForOwner(s) || canRun(s));
}

GebaeudeInst* he_FindGastWirtshaus(int index)
{
    const Spieler* s = personAt(index);
    if (!s || !s->lebt || s->art != 0 || !s->hEvent || !canRun(s))
        return nullptr;
    GebaeudeInst* g = actionBuilding(s);
    // A tavern without an owner gets no guests from this event.
    return g && ht_Category(g) == K_TAVERN && ownerOf(g) ? g : nullptr;
}

bool ht_AccidentHappens(float safety, float x)
{
    // Safety 0 gives 25 in 100 and safety 60 gives 10; from 100 on the left side is 0 or less and
    // no accident happens.
    return 25.0f - safety * 0.25f > x;
}

int ht_GuestChoice(int32_t money, int32_t p1, int32_t p2, bool has377, bool has378, int coin)
{
    const int32_t top = p1 > p2 ? p1 : p2;
    // With both drinks in stock, 65 percent of the dearer price is enough to leave it to the coin.
    // At prices 60 and 100 a guest with 70 passes, as 70 > 65.
    if (double(money) > double(top) * 0.65 && has377 && has378)
        return coin == 0 ? HT_P_WEIN : HT_P_MET;
    // Outside that case the full price is required. With the same prices and the second drink
    // gone, 70 buys the first; a guest with 50 gets -1.
    if (p1 < money && has377)
        return HT_P_MET;
    if (p2 < money)
        return has378 ? HT_P_WEIN : -1;
    // Reached with enough money for the first drink when it is out of stock and the second is too
    // dear: the guest stays without buying.
    if (money > p1)
        return 0;
    return -1;
}

float ht_IllnessChance(float homeless, const GebaeudeInst* home)
{
    float cut = float(eval_GetProduktionWert(const_cast<GebaeudeInst*>(home), 8, 1));
    // The home's value counts for less in category 2. A value of 50 cuts 12.5 there and 20
    // elsewhere, so a chance of 25 falls to 12.5 or to 5.
    cut *= ht_Category(home) == 2 ? 0.25f : 0.4f;
    const float c = homeless - cut;
    return c > 0.0f ? c : 0.0f;
}

HtMeasure ht_ImmigrationMeasure(float homeless, int32_t inhabitants, int32_t capacity, float discontent,
                                int32_t changes)
{
    // A town without homes has no free share (rather than a division by zero).
    const float f = capacity > 0 ? float(capacity - inhabitants) / float(capacity) : 0.0f;
    // With 80 inhabitants for 100 places and no changes, f is 0.2, the threshold 0.8 and the step
    // 0.1; after two changes the step is 0.05. Next is 7 unless homelessness lies below 0.1 or
    // above 0.3.
    HtMeasure m{1.0f - f, f / float(changes + 2), 7};
    if (homeless < 0.1f) {
        m.threshold = (2.0f - discontent) * m.threshold;
        m.next = 2;
    } else if (homeless > 0.3f) {
        m.threshold = std::fabs((discontent + 1.0f) * m.threshold);
        // An overfull town has a negative f: 120 inhabitants for 100 places give a step of -0.1.
        // Made positive, it lowers the threshold after each failed draw instead of raising it.
        m.step = std::fabs(m.step);
        m.next = 6;
    }
    return m;
}

void he_AllocSimUnfall(HeEvent* e)
{
    allocSweep(e);
}

void RunSimUnfall(HeEvent* e)
{
    runUnfall(e);
}

void he_AllocSimKrankheiten(HeEvent* e)
{
    allocSweep(e);
}

void RunSimKrankheiten(HeEvent* e)
{
    runKrankheiten(e);
}

void he_AllocSimWirtshaus(HeEvent* e)
{
    allocWirtshaus(e);
}

void he_RunSimWirtshaus(HeEvent* e)
{
    runWirtshaus(e);
}

void he_AllocSimEinwanderung(HeEvent* e)
{
    allocEinwanderung(e);
}

void he_RunSimEinwanderung(HeEvent* e)
{
    runEinwanderung(e);
}
