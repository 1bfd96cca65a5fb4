// The end of every round: the round-end events and due cutscenes on every machine and,
// on the client that does the round's global work, the town's round step (each
// person's buildings and staff, population, taxes, rents, offices, crimes, titles,
// town events and growth), the master examinations and every person's counters. What
// changes shared state goes out as commands from that client.
#include <chrono>
#include <cstring>
#include <thread>

#include "ai/am_roundend_hooks.h"
#include "app/spine.h"
#include "app/spine_round.h"
#include "app/spine_waits.h"
#include "base/random.h"
#include "cutscenes/cut_roundend_hooks.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/hooks/pol_roundend_hooks.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d3/d3_engine.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_goods.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_favour.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_leben.h"
#include "world/gm_looks.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_population.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/gm_wealth.h"
#include "world/pfl_pflanzen.h"
#include "world/stat_city.h"
#include "world/stat_event.h"
#include "world/stat_tax.h"

namespace {

constexpr uint32_t kSyncFlags = 0x24087;
enum : int {
    T_GEB_VERKAUFEN = 27, T_MEISTER_PRUEFUNG = 36, T_ENTLASSEN = 49, T_PERSONAL_KUENDIGEN = 51,
    T_PERSONAL_STEHLEN = 52,
};
enum : int { P_SPIONAGE = 202, P_KASSE1 = 232, P_KASSE2 = 240 };
constexpr int kSlots = 12;

// Calls of sent() since the last command step. sent() raises it; sent(), breather() and
// main_RoundEndAs put it back to 0.
int s_burst = 0;

void sleepMs(int ms)
{
    if (main_RoundHooks.sleep)
        main_RoundHooks.sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Between the big parts: a command step and 100 ms.
void breather()
{
    main_NetStep();
    sleepMs(100);
    s_burst = 0;
}

// After every 32 commands in a row: a command step and 20 ms.
void sent()
{
    // The 32nd call steps the queue and starts the count again, so a long run of requests is
    // broken up and the network keeps being served.
    if (++s_burst >= 32) {
        main_NetStep();
        sleepMs(20);
        s_burst = 0;
    }
}

// Without a network game the answer is yes whatever the work byte holds, because no other client
// could do the work.
bool globalWork()
{
    return (main_Spine.workByte & 0x08) || !cm_IsNetworkGame();
}

int category(const GebaeudeInst& g)
{
    return gm_GebKategorie(g.prot);
}

bool human(const Spieler* s)
{
    return s && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

// Gives -1 while there is no town person; callers pass the result on unchecked.
int32_t townId()
{
    const Spieler* t = he_TownPerson();
    return t ? t->id : -1;
}

int town()
{
    return eval_CurrentMarket();
}

// Files an event and counts it as one command towards the burst. The result is the slot
// he_RequestEvent gave.
int request(int type, int32_t personId, int32_t value, uint8_t flags, const GameTime& due, const int32_t* words,
            int nWords)
{
    const int slot = he_RequestEvent(type, personId, value, flags, due, words, nWords);
    sent();
    return slot;
}

// Asks for a sale in the town's name, due at once. The two words are the building's id and its
// value at its present condition, cut to a whole number.
void offerForSale(GebaeudeInst& g)
{
    const int32_t words[2] = {g.id, int32_t(eval_GebaeudeWert(&g, g.zustand))};
    request(T_GEB_VERKAUFEN, townId(), -1, HE_F_NETWORK, Jetzt, words, 2);
}

// Adds an amount to one field of a record by command, so the change reaches the shared state
// through the queue and not by a direct write. size is the field's width in bytes, and v holds the
// four bytes of the amount.
void addRaw(void* record, int32_t id, int size, int offset, int32_t amount)
{
    uint8_t v[4];
    std::memcpy(v, &amount, 4);
    cm_DeltaBegin(record, id);
    cm_DeltaAddRaw(size, 1, offset, v);
    cm_RequestApplyDelta();
    sent();
}

void addIncome(Spieler& worker, int32_t wage)
{
    addRaw(&worker, worker.id, 4, SP_RUNDEN_EINKOMMEN, wage);
}

// The staff of a building in three groups of twelve: the workers of the first worker
// slot, those of the second, and the further employees (neither worker nor master).
int raumListe(const GebaeudeInst& g, Spieler* out[3 * kSlots])
{
    // Unused places stay null, and staffStep relies on that when it walks all twelve places of a
    // group.
    std::memset(out, 0, sizeof(Spieler*) * 3 * kSlots);
    const GebaeudeProt* p = gm_GebProt(g.prot);
    if (!p)
        return 0;
    const uint32_t h = gm_HandleOfGebaeude(&g);
    int n[3] = {0, 0, 0}, total = 0;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER || s.hArbeit != h)
            continue;
        bool master = false;
        // A code of 0 marks an empty entry. Without that test a person whose beruf is 0 would pass
        // for a master and drop out of the list.
        for (uint8_t code : p->meisterCode)
            master = master || (code && code == s.beruf);
        if (master)
            continue;
        // The second worker slot counts only when it is set and differs from the first: with codes
        // {7, 7} a worker of kind 7 lands in group 0. Other employees go to group 2 until its
        // twelve places are taken; a thirteenth is then put into group 0, if there is room, and is
        // paid like a worker there.
        const int group = (p->arbeiterCode[1] && s.dienerArt == p->arbeiterCode[1] &&
                           p->arbeiterCode[1] != p->arbeiterCode[0]) ? 1
                          : (s.dienerArt == p->arbeiterCode[0] || n[2] >= kSlots) ? 0 : 2;
        // Whoever finds his group full is left out of both the list and the total, so staffStep
        // pays him nothing.
        if (n[group] < kSlots) {
            out[group * kSlots + n[group]++] = &s;
            ++total;
        }
    }
    return total;
}

// Works out how pay and hours move a worker's opinion of his employer; 100 is neutral for both.
// Pay of 80 costs 20 / 3 = 6 points and hours of 130 cost 30 / 5 = 6, together -12. A deviation
// too small for the division still counts 1. The bounds -120 and 100 decide whether a part applies
// at all; they do not trim its size.
int32_t relationChange(int lohn, int stunden, int relation)
{
    int32_t c = 0;
    auto atLeast1 = [](int v) { return v > 1 ? v : 1; };
    if (lohn < 100 && relation > -120)
        c -= atLeast1((100 - lohn) / 3);
    if (lohn > 100 && relation < 100)
        c += atLeast1((lohn - 100) / 3);
    if (stunden < 100 && relation > -120)
        c += atLeast1((100 - stunden) / 5);
    if (stunden > 100 && relation < 100)
        c -= atLeast1((stunden - 100) / 5);
    return c;
}

bool losesSkill(int beruf)
{
    return beruf == 1 || beruf == 2 || beruf == 15 || beruf == 16 || beruf == 19 || beruf == 20;
}

// One worker's round: a figure if he lacks one, the wage, the change of relation, the income
// entry, perhaps a resignation or theft, and the fading of talents. The steps go out as commands
// or events.
void payWorker(GebaeudeInst& g, Spieler& owner, Spieler& w, int32_t wage)
{
    // Needs the running 3D engine. The figure is placed in the worker's home, or in the store of
    // his workplace when he has none; -1 stands for a room that was not found.
    if (w.hFigur == 0 && d3_Running) {
        GebaeudeInst* home = gm_Wohnung(&w);
        const ObjektInst* room = home ? gm_GetHausraum(home) : gm_GetLager(&g);
        gm_CreateSpielerModel(w.id, home ? home->id : g.id, room ? room->id : -1, nullptr, nullptr);
    }
    // A wage of nothing is no payment: its executor would refuse it and report it.
    if (w.art != GM_KIND_UNTOT && wage > 0) {
        cm_RequestPay(w.id, owner.id, town(), wage);
        sent();
    }
    // Read before the change is requested. The sum further down adds the change itself, so it does
    // not matter whether the command has already been carried out by then.
    const int relation = gm_GetRelation(owner.index, w.index);
    const int32_t change = relationChange(g.lohnStufe, g.wert69, relation);
    if (change) {
        cm_RequestChangeRelation(owner.id, w.id, change, 0);
        sent();
    }
    // Booked even when no payment went out, since the income entry is separate from the money.
    addIncome(w, wage);
    const int sum = relation + change;
    if (sum < -26 && rnd_Int(74) > -sum) {
        // A second draw picks between resignation and theft. The event names the owner as its
        // person, the building as its value and the worker in its word, and falls due four hours
        // from now plus a random number of hours.
        const int type = rnd_Int(100) > 50 ? T_PERSONAL_KUENDIGEN : T_PERSONAL_STEHLEN;
        GameTime due = Jetzt;
        gm_AddTime(&due, 4 + rnd_Int(6), 0, 0);
        const int32_t word = w.id;
        request(type, owner.id, g.id, HE_F_LOCAL, due, &word, 1);
    }
    if (losesSkill(w.beruf)) {
        int a = 0, b = 0;
        gm_GetBerufsTalente(gm_GetBeruf(w.beruf), &a, &b);
        uint8_t neu[5];
        std::memcpy(neu, w.attribut, 5);
        bool changed = false;
        // Only the two talents of the profession fade, by a tenth with rounding, and only above
        // 42: 100 becomes 90 and 43 becomes 39, which then stays. The index test skips a talent
        // number outside the five.
        for (int t : {a, b})
            if (t >= 0 && t < 5 && neu[t] > 42) {
                neu[t] = uint8_t(int(float(neu[t]) * 0.9f + 0.5f));
                changed = true;
            }
        if (changed) {
            // cm_DeltaAdd is handed the wanted new values, unlike cm_DeltaAddRaw in addRaw, which
            // is handed the amount to add.
            cm_DeltaBegin(&w, w.id);
            cm_DeltaAdd(1, 5, offsetof(Spieler, attribut), neu);
            cm_RequestApplyDelta();
            sent();
        }
    }
}

// The round of one building: marks, espionage objects, money of category 5, masters for the town's
// buildings, sale, a lost owner, and wear. Each part looks at the category for itself, so several
// can apply to one building.
void buildingStep(Spieler& sp, GebaeudeInst& g)
{
    const int kat = category(g);
    const int groesse = gm_GetGebaeudeGroesse(&g);
    // The command is sent only when one of the bits is set, which saves a request for each
    // building without them.
    if (g.flagWort & 0x3800) {
        cm_RequestSetFlags(g.id, offsetof(GebaeudeInst, flagWort), 4, 0, 0x3800);
        sent();
    }
    if (kat == 4 || kat == 16 || kat == 19) {
        // The objects are gathered before anything is requested. gm_FindNextObjekt takes no
        // argument and goes on from the search gm_FindObjekt began, so commands run by sent() in
        // the middle of it could change the tree being walked. At most 64 are handled per round.
        ObjektInst* spione[64];
        int n = 0;
        for (ObjektInst* o = gm_FindObjekt(gm_FirstObjekt(&g), 2, GM_FIND_PROT, P_SPIONAGE, GM_FIND_RECURSIVE);
             o && n < 64; o = gm_FindNextObjekt())
            spione[n++] = o;
        for (int i = 0; i < n; ++i) {
            ObjektInst* o = spione[i];
            // Above condition 5 and with an existing target building, the object wears by twice
            // the building size: 12 in size 3 becomes 6, and 7 in size 5 stops at 0. Above 5
            // without a target it is killed; at 5 or below it is removed from the building.
            if (o->zustand > 5 && gm_GetGebaeude(gm_GetI32(o, 28))) {
                int v = o->zustand - 2 * groesse;
                uint8_t neu = uint8_t(v < 0 ? 0 : v);
                cm_DeltaBegin(o, o->id);
                cm_DeltaAdd(1, 1, offsetof(ObjektInst, zustand), &neu);
                cm_RequestApplyDelta();
            } else if (o->zustand > 5) {
                cm_RequestKillObjekt(o->id);
            } else {
                cm_RequestRemoveObjekt(g.id, -1, o->id);
            }
            sent();
        }
    }
    if (kat == 5) {
        const int32_t zero[3] = {0, 0, 0};
        cm_DeltaBegin(&g, g.id);
        cm_DeltaSet(4, 3, GEB_RUNDE, zero);
        cm_RequestSetValues();
        sent();
        // Owners who are not human and hold less than 160000 receive 16000 for each size step, so
        // size 3 brings 48000. The -1 means that nobody pays it.
        if (!human(&sp) && eval_GetGeld(&sp) < 160000) {
            cm_RequestPayChecked(sp.id, -1, town(), 16000 * groesse);
            sent();
        }
    }
    const Spieler* townP = he_TownPerson();
    const bool ofTown = townP && g.besitzer == townP->index;
    // Categories 11 to 13 in the town's hands get a new person with the first master code when
    // nobody belongs to the building. An unknown prototype gives code 0.
    if (kat >= 11 && kat <= 13 && ofTown && !gm_FindPersonByThing(&g)) {
        const GebaeudeProt* p = gm_GebProt(g.prot);
        cm_RequestCreateNpc(g.id, 1, 0, p ? p->meisterCode[0] : 0);
        sent();
    }
    if (kat == 29 && pol_RoundEndHooks.updateFriedhof)
        pol_RoundEndHooks.updateFriedhof(&g);
    const bool userIsTown = townP && g.nutzer == townP->index;
    const bool keep = kat == 1 || kat == 3 || kat == 6 || (kat >= 10 && kat <= 13) || kat == 15 ||
                      (kat >= 23 && kat <= 28);
    // A building used by the town is put up for sale unless one of its two low flag bits is set or
    // its category is on the keep list.
    if (userIsTown && !(g.flags & 0x03) && !keep)
        offerForSale(g);
    // An owner of these kinds, or one without an id, cannot keep a building: the town becomes both
    // owner and user. Categories 11 to 13 are then kept back from sale.
    if (sp.art == 13 || sp.art == 0 || sp.id == -1) {
        cm_RequestSetBesitzer(g.id, townId(), townId());
        sent();
        if (!(kat >= 11 && kat <= 13))
            offerForSale(g);
        const uint32_t h = gm_HandleOfGebaeude(&g);
        // Everyone who lives in the building gets an event of his own, due now, with his id in the
        // word and the building as the value.
        for (int i = 0; i < GM_MAX_SPIELER; ++i)
            if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].hWohnung == h) {
                const int32_t word = SpielerTab[i].id;
                request(T_ENTLASSEN, townId(), g.id, HE_F_LOCAL, Jetzt, &word, 1);
            }
    }
    const bool sturdy = kat == 10 || kat == 11 || kat == 12 || kat == 13 || kat == 16 || (g.flags & 0x01);
    // Wear strikes only when the draw exceeds 30, and then takes at least 2 points of condition.
    // The sturdy categories and buildings with flag bit 0x01 are spared.
    if (rnd_Int(100) > 30 && !sturdy) {
        gm_ChangeGebaeudeZustand(&g, -(2 + rnd_Int(3)));
        sent();
    }
}

// Pays the staff of one building. Category 30 knows only its alchemist, whose pay comes from the
// hooks; without the value hook it is 0 and nothing is sent.
void staffStep(Spieler& owner, GebaeudeInst& g)
{
    if (category(g) == 30) {
        const int32_t alchemist = pol_RoundEndHooks.laborSpieler ? pol_RoundEndHooks.laborSpieler(&g) : -1;
        if (gm_GetSpieler(alchemist)) {
            const int32_t wert = pol_RoundEndHooks.laborWert ? pol_RoundEndHooks.laborWert(&g) : 0;
            if (wert > 0) {
                cm_RequestPay(alchemist, owner.id, town(), wert);
                sent();
            }
        }
        return;
    }
    Spieler* liste[3 * kSlots];
    if (!raumListe(g, liste))
        return;
    // The wage level is a percentage: at level 125 a base of 90 gives 112.5, paid as 112.
    const float stufe = float(g.lohnStufe) * 0.01f;
    int32_t wage0 = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // pass selects the first or second worker slot, both for the base wage and for the
        // matching group of twelve in the list.
        const int32_t wage = int32_t(eval_GetBaukosten(&owner, g.prot, -1, pass) * stufe);
        if (pass == 0)
            wage0 = wage;
        for (int i = 0; i < kSlots; ++i)
            if (Spieler* w = liste[pass * kSlots + i])
                payWorker(g, owner, *w, wage);
    }
    // The further employees get the first slot's wage. They do not go through payWorker, so
    // neither their relation nor their talents change here.
    for (int i = 0; i < kSlots; ++i)
        if (Spieler* w = liste[2 * kSlots + i]) {
            if (wage0 > 0) {
                cm_RequestPay(w->id, owner.id, town(), wage0);
                sent();
            }
            addIncome(*w, wage0);
        }
}

// Moves the takings from a building's tills to the owner. Balance entry 12 goes with the first
// till and entry 15 with the second; a till is emptied only when its entry is positive.
void cashStep(Spieler& owner, GebaeudeInst& g)
{
    int32_t bilanz[GM_BILANZ];
    if (!eval_GebaeudeEinnahmen(&g, g.nutzer, bilanz))
        return;
    for (int k = 0; k < 2; ++k) {
        if (bilanz[k == 0 ? 12 : 15] <= 0)
            continue;
        const ObjektInst* kasse = gm_FindInBaum(gm_FirstObjekt(&g), k == 0 ? P_KASSE1 : P_KASSE2);
        // The money is held by the till's first child. Without a till the amount stays 0, which
        // keeps kasse from being read through null below.
        const int32_t geld = kasse ? gm_GetGeld(gm_FirstChild(kasse)) : 0;
        if (geld > 0) {
            cm_RequestPayChecked(owner.id, kasse->id, town(), geld);
            sent();
        }
    }
}

}  // namespace

// Three passes over the person's buildings, so that every building step comes before the first
// wage, and the wages before the tills. Ownership is tested anew in each pass because a building
// step can hand the building to the town.
void main_PersonRound(int index)
{
    Spieler* sp = (index >= 0 && index < GM_MAX_SPIELER) ? &SpielerTab[index] : nullptr;
    if (!sp || sp->index == GM_NO_SPIELER || !lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && lpGebaeudeINST[i].besitzer == index)
            buildingStep(*sp, lpGebaeudeINST[i]);
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && lpGebaeudeINST[i].besitzer == index)
            staffStep(*sp, lpGebaeudeINST[i]);
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && lpGebaeudeINST[i].besitzer == index)
            cashStep(*sp, lpGebaeudeINST[i]);
}

void main_CheckMeisterPruefung(int index)
{
    Spieler* s = (index >= 0 && index < GM_MAX_SPIELER) ? &SpielerTab[index] : nullptr;
    if (!s || s->index == GM_NO_SPIELER || s->art >= GM_KIND_STADT)
        return;
    const int art = s->art;
    // Humans, anyone with a home and four further kinds collect working days; for the rest the
    // test below uses the counter as it stands.
    const bool counts = art == REMOTE_PLAYER || art == RELATIVE_PLAYER || s->hWohnung || art == 1 || art == 2 ||
                        art == 4 || art == 5;
    if (counts)
        addRaw(s, s->id, 4, offsetof(Spieler, arbeitsTag), 1);
    if (!s->beruf)
        return;
    const int grad = gm_GetGrad(s->beruf);
    // The test sees the counter as the command leaves it.
    const int32_t tage = s->arbeitsTag;
    if (counts)
        s->arbeitsTag = tage + 1;
    const float fortschritt = gm_GetArbeitsFortschritt(index, nullptr);
    // Put back at once, because the command adds the day to the shared record. Leaving the raised
    // value here would count the day twice on this machine.
    s->arbeitsTag = tage;
    // One pending examination is enough; without this test each further round end would file
    // another.
    if (he_FindFirst(2, HE_KEY_TYPE, T_MEISTER_PRUEFUNG, HE_KEY_PERSON, index))
        return;
    // Needs a grade from 1 to 5, full progress (1.0) and action points that are not negative.
    if (grad < 1 || grad > 5 || fortschritt < 1.0f || gm_GetI32(s, SP_AKTIONSPUNKTE) < 0)
        return;
    const int32_t word = s->id;
    request(T_MEISTER_PRUEFUNG, s->id, -1, HE_F_LOCAL | HE_F_ROUND_END, Jetzt, &word, 1);
    gm_Forward2627(s->id, -4);
    sent();
}

void main_PersonRoundEnd()
{
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER)
            continue;
        if (s.beruf)
            main_CheckMeisterPruefung(i);
        // A bankrupt person of these kinds loses life by his decay plus 5, cut to a whole number:
        // a decay of 2.5 costs 7.
        if ((s.art == 2 || s.art == 4 || s.art == 5) && gm_CheckPleite(i, 0)) {
            gm_AddLeben(i, -int32_t(s.verfall + 5.0f));
            sent();
        }
        // In a single byte 0xff counts as minus one: 3 + 255 = 258, which leaves 2. The test for
        // more than 0 keeps the counter from wrapping round to 255.
        if (s.abwesend > 0)
            addRaw(&s, s.id, 1, offsetof(Spieler, abwesend), 0xff);
    }
}

void main_RoundEnd()
{
    main_RoundEndAs(globalWork() ? 1 : 0);
}

// Every machine runs the shared steps; the flag adds the town's round, which must run on one
// client only, or its payments would be requested more than once.
void main_RoundEndAs(int globalWorkFlag)
{
    const bool global = globalWorkFlag != 0;
    s_burst = 0;

    // 2. Sectors, the statistic dump, the round bits, the current player.
    stat_UpdateSektoren();
    // The highest index of kind REMOTE_PLAYER wins. With none, AktSpieler becomes GM_NO_SPIELER
    // and the cutscene step below is skipped.
    uint16_t last = GM_NO_SPIELER;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER)
            continue;
        stat_Dump(i);
        if (global) {
            // The round's marks of the state and office words.
            if (s.stateFlags & ~SP_STATE_KEEP) {
                // Sets nothing and clears everything outside the keep mask; no command is sent
                // when no such bit is set.
                cm_RequestSetFlags(s.id, SP_STATE_FLAGS, 4, 0, ~SP_STATE_KEEP);
                sent();
            }
            if (s.officeFlags & ~SP_OFFICE_KEEP) {
                cm_RequestSetFlags(s.id, SP_OFFICE_FLAGS, 4, 0, ~SP_OFFICE_KEEP);
                sent();
            }
        }
        if (s.art == REMOTE_PLAYER)
            last = uint16_t(i);
    }
    AktSpieler = last;

    // 3-6. Round-end events, the network's sync, cutscenes, notices.
    he_RunRoundEndEvents();
    if (cm_IsNetworkGame())
        sv_NetworkSync(kSyncFlags);
    // These hooks may be empty, and an empty one leaves out its step.
    if (cut_RoundEndHooks.resetDecisions)
        cut_RoundEndHooks.resetDecisions();
    // The screen is cleared and given its backdrop again only if a cutscene really ran and the 2D
    // objects exist.
    if (AktSpieler != GM_NO_SPIELER && cut_RoundEndHooks.runDueFor && cut_RoundEndHooks.runDueFor(AktSpieler) &&
        d2_Objects) {
        d2_ClearScreen();
        d2_SetBackdropShape(1949);
    }
    he_AgeNotices();
    he_AgeApEvents();

    // 7, 8. Plants, markets and the town's history, alike on every machine.
    pfl_PflanzenRunde();
    gm_UpdateAlleMaerkte();
    stat_StoreHistory();

    // 9. The tax round first, before any command step, alike on every client: it clears
    // the round's income on each machine, and the wages below add to it by command.
    stat_SteuerRunde(global ? STAT_STEUER_ZAHLEN | STAT_STEUER_HISTORIE : STAT_STEUER_HISTORIE);
    if (global) {
        if (pol_RoundEndHooks.checkVerjaehrung)
            pol_RoundEndHooks.checkVerjaehrung();
        breather();
        // Entries of kind 0 are passed over here, although they still count in the relation loop
        // further down.
        for (int i = 0; i < GM_MAX_SPIELER; ++i)
            if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].art != 0)
                main_PersonRound(i);
        breather();
        gm_BevoelkerungRunde();
        breather();
        stat_UpdateVermoegenTrend();
        breather();
        stat_CollectMiete();
        breather();
        stat_PayAllAmtsEinkommen();
        if (pol_RoundEndHooks.checkZunftmeister)
            pol_RoundEndHooks.checkZunftmeister();
        breather();
        he_EnsureRoundEvents();
        he_RoundEndNop();
        breather();
        if (pol_RoundEndHooks.checkTitelVergabe)
            pol_RoundEndHooks.checkTitelVergabe();
        breather();
        if (am_RoundEndHooks.randomizeGroup3)
            am_RoundEndHooks.randomizeGroup3();
        breather();
        stat_SendCityStats();
        stat_CityEventRoundEnd();
        he_SimStadtWachstum();
        breather();
        for (int i = 0; i < GM_MAX_SPIELER; ++i)
            if (SpielerTab[i].index != GM_NO_SPIELER) {
                cm_RequestChangeRelation(-1, SpielerTab[i].id, 0, 3);
                sent();
            }
        cm_RequestChangeRelation(-1, -1, 0, 4);
        if (pol_RoundEndHooks.fillAnwaerter)
            pol_RoundEndHooks.fillAnwaerter();
    }

    // 11, 12.
    if (!main_Spine.sessionStop && pol_RoundEndHooks.showRundenText)
        pol_RoundEndHooks.showRundenText(global ? 1 : 0);
    if (global)
        main_PersonRoundEnd();
}
