// The break-in (63), the building watch (64) and the looting raid (117). The thieves
// walk to the target; a night patrol may catch them (a crime with evidence for the
// patrol's person and a fine); otherwise a roll decides what they carry off. Takings
// go to the home's counters by delta.
#include "events/types/ht_burglary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/core/he_protection.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_citywatch.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_property.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_figure.h"
#include "world/cm_goods.h"
#include "world/cm_law.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/init_city.h"

namespace {

// Drives three timed raids on buildings as state machines: a run handles one state, sets the next
// one and, where it must wait, moves runTime on. The break-in and the looting raid share
// he_RunEinbruch(), with raid(e) choosing the branches: walk there, wait for arrival, test for a
// patrol, then either arrest and fine (3, 4) or the loot (5). The watch stays outside the target
// for a computed time and stores what it learned as a record on the home building. A later
// break-in from that home finds the record with ht_SpyRecord(), turns it into its chance of
// success and uses it up. States -1 and -2 send the thieves home and free the event, and most
// failures lead there.
constexpr int kBurglaryCrime = 23;

Spieler* person(int32_t id)
{
    return id != -1 ? gm_GetSpieler(id) : nullptr;
}

// Messages go only to persons whose art is 6 or 7.
bool human(const Spieler* s)
{
    return s && (s->art == 6 || s->art == 7);
}

// Null covers three cases: no building, no user entered, or a user record that is empty.
Spieler* userOf(const GebaeudeInst* g)
{
    if (!g || g->nutzer == GM_NO_SPIELER)
        return nullptr;
    Spieler* s = gm_SpielerAt(g->nutzer);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

bool raid(const HeEvent* e)
{
    return e->type == HE_RAUBZUG;
}

const char* label(const HeEvent* e)
{
    return e->type == HE_RAUBZUG ? "Raubzug" : e->type == HE_GEB_SPIONAGE ? "GebSpionage" : "Einbruch";
}

// Sends the thieves to a building's room (-1 none; the main room when main is set),
// the event their action or none.
void send(HeEvent* e, GebaeudeInst* to, bool main, int flag, const char* walk, bool asAction)
{
    // Without a main room the walk goes to the building itself, with room -1.
    const ObjektInst* room = main && to ? gm_GetHauptraum(to) : nullptr;
    for (int32_t id : e->extra) {
        Spieler* t = person(id);
        if (!t)
            continue;
        // The stop request comes before the new walk, so the old order does not stay in force.
        // With no building given, the thieves are only stopped.
        cm_RequestChrStop(t->id);
        if (to)
            cm_RequestChrGotoBuilding(t->id, to->id, room ? room->id : -1, nullptr, flag, walk);
        // The person is tied either to this event or to the building, not to both. Passing
        // asAction false is what releases the thieves from the event, so it has to happen before
        // the event is freed.
        sv_ChangePlayerHE(asAction ? nullptr : to, nullptr, t->index, asAction ? e : nullptr);
    }
}

// A thief without a figure, or one who no longer exists, does not hold up the others.
bool allArrived(const HeEvent* e, const GebaeudeInst* t)
{
    for (int32_t id : e->extra) {
        const Spieler* m = person(id);
        if (m && m->hFigur && !sv_IsPersonAtBuilding(m->id, t->id))
            return false;
    }
    return true;
}

// With the hook unbound nobody counts as busy, so the watch does not wait for walkers.
bool busy(const Spieler* s)
{
    return s && ht_CartHooks.figureBusy && ht_CartHooks.figureBusy(s->id);
}

// Counts the listed persons that still exist. The result can be 0, so callers dividing the sum by
// it must test first.
int thieves(const HeEvent* e, int* attributeSum)
{
    int n = 0, sum = 0;
    for (int32_t id : e->extra)
        if (const Spieler* t = person(id)) {
            ++n;
            sum += gm_GetAttribut252(t, 2);
        }
    if (attributeSum)
        *attributeSum = sum;
    return n;
}

// Empty places hold -1 and are ignored. A thief listed twice would be counted twice in thieves()
// and so raise the loot and shorten the watch.
bool repeats(const HeEvent* e)
{
    for (int i = 0; i < HE_EXTRA; ++i)
        for (int j = i + 1; j < HE_EXTRA; ++j)
            if (e->extra[i] != -1 && e->extra[i] == e->extra[j])
                return true;
    return false;
}

// Returns the command's slot, from which crimeOf() later reads the crime, or -1 when no hook is
// bound.
int commit(int32_t perpetrator, const Spieler* victim, const GebaeudeInst* t)
{
    return pol_TownHooks.commitStraftat
               ? pol_TownHooks.commitStraftat(kBurglaryCrime, 1, perpetrator, victim ? victim->id : -1, t->id)
               : -1;
}

// Gives -1 unless the command is finished and really produced a crime; the id is the first 32-bit
// value of the result.
int32_t crimeOf(int32_t slot)
{
    if (slot == -1 || cm_GetCmdState(slot) != 1 || cm_GetCmdResultKind(slot) != CM_RESULT_CRIME)
        return -1;
    const uint8_t* rec = static_cast<const uint8_t*>(cm_GetCmdResult(slot));
    return rec ? gm_GetI32(rec, 0) : -1;
}

// The tail is joined on after formatting, so the loot list is not read as a format here. A null
// addressee is allowed and gets nothing.
void quick(const Spieler* to, int textId, std::initializer_list<IoArg> args, const std::string& tail, int flags,
           int32_t building, const char* voice)
{
    if (!human(to))
        return;
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, textId, args);
    std::string all = std::string(text) + tail;
    he_MessageBoxQuickjump(to->id, to->id, all.c_str(), flags, 1520, building, -1, nullptr, voice);
}

// Sends the amount as a raw 4-byte addition at the offset. A missing building or an amount of 0
// sends nothing, which lets callers pass both without a test.
void addCounter(const GebaeudeInst* g, int offset, int32_t amount)
{
    if (!g || amount == 0)
        return;
    cm_DeltaBegin(g, g->id);
    cm_DeltaAddRaw(4, 1, offset, &amount);
    cm_RequestApplyDelta();
}

// Unlike addCounter() this changes the record directly, without a delta.
void addExtra(const Spieler* s, int32_t amount)
{
    if (SpielerExtra* x = gm_GetSpielerExtra(s)) {
        uint8_t* p = reinterpret_cast<uint8_t*>(x) + SPX_BEUTE;
        gm_SetI32(p, 0, gm_GetI32(p, 0) + amount);
    }
}

// A protection-money event that the owner answered (state 1) on the building. The
// screens' check shows a box; inside the break-in nothing is shown.
bool underProtection(const GebaeudeInst* t)
{
    // The search keys cover type and building; the state has to be tested in the loop.
    HeSearch search{};
    const int32_t key[4] = {HE_KEY_TYPE, HE_SCHUTZGELD, HE_KEY_VALUE, t->id};
    for (HeEvent* p = he_FindFirstIn(&search, 2, key); p; p = he_FindNextIn(&search))
        if (p->state == 1)
            return true;
    return false;
}

// A break-in leaves these goods behind, a raid may take them too.
bool skipped(int prot, bool everything)
{
    return !everything && ((prot >= 449 && prot <= 455) || prot == 687 || prot == 688);
}

// The goods the thieves carry off into the home's storage; their value.
int32_t takeGoods(HeEvent* e, GebaeudeInst* t, GebaeudeInst* h, int n, std::string* list)
{
    ObjektInst* from = gm_FindInBaum(gm_FirstObjekt(t), HB_TARGET_STORE);
    ObjektInst* to = gm_FindInBaum(gm_FirstObjekt(h), HB_HOME_STORE);
    if (!from)
        return 0;
    // Without a store at home no goods are taken, but the money already won stays; the player
    // reads the reason at the end of the list.
    if (!to) {
        char text[HE_TEXT_MAX];
        if (raid(e))
            std::snprintf(text, sizeof text, "Leider besitzt Ihr keinen Lagerraum und müßt einiges Diebsgut zurücklassen!");
        else
            ht_Format(text, sizeof text, 6629, {});
        *list += text;
        return 0;
    }
    int32_t value = 0;
    HtLocalDraws draws(e, 5);
    for (ObjektInst* o = gm_FirstChild(from); o; o = gm_NextObjekt(o)) {
        // The draw comes before the test for skipped goods, so a skipped kind still uses up a
        // draw. Of the values 0 to 99, those from 51 up take the goods, a little under half.
        if (rnd_Int(100) <= 50 || skipped(o->prot, raid(e)))
            continue;
        // Each thief carries a tenth of the stock, and at least one unit goes: 3 thieves at a
        // stock of 40 take 12, one thief at a stock of 2 takes 1.
        const int32_t k = std::max(1, int(float(o->menge) * 0.1f * float(n)));
        char name[64], line[96];
        ht_ProtName(o->prot, name, sizeof name);
        std::snprintf(line, sizeof line, "%i %s$A", int(k), name);
        *list += line;
        cm_RequestSellObjekt(to->id, from->id, o->prot, k, init_StadtIndex, 0);
        // The value is reckoned at the town's price for the report and the counters; no money is
        // paid for it here.
        value += int32_t(eval_GetPreis(o->prot, init_StadtIndex) * float(k));
    }
    return value;
}

}  // namespace

// Bigger buildings take longer, more and better thieves are quicker: size 2, mean 126 and 3
// thieves give 2 x 120 x 2 / 3 = 160 minutes. Size and attribute count as at least 1, which also
// rules out a division by zero.
int ht_WatchMinutes(int sizeClass, int meanAttribute, int n)
{
    const int a = std::max(meanAttribute, 1);
    const int size = std::max(sizeClass, 1);
    if (n <= 0)
        return 0;
    const double m = double(size) * 120.0 * (252.0 / double(a)) / double(n);
    // The limit is applied while the value is still a double, before it is cut to an int.
    return m > double(int(HB_MAX_WATCH)) ? int(HB_MAX_WATCH) : int(m);
}

// Knowledge 60 against security 40 gives 0.60 - 0.14 = 0.46. Without a spy record the caller
// passes -1, which leaves 0.001 before the security is taken off. The result can be negative, and
// then no draw of 0 or more succeeds.
float ht_BurglaryChance(int knowledge, int32_t security)
{
    float b = knowledge < 0 ? 0.001f : float(knowledge) * 0.01f;
    if (b < 0.001f)
        b = 0.001f;
    return b - float(security) * 0.01f * 0.35f;
}

// Searches only the home's own object list and returns the first match. The target's id stands at
// byte 28 of the record.
ObjektInst* ht_SpyRecord(const GebaeudeInst* home, int32_t target)
{
    if (!home)
        return nullptr;
    for (ObjektInst* o = gm_FirstObjekt(home); o; o = gm_NextObjekt(o))
        if (o->prot == HB_RECORD_PROT && gm_GetI32(o, 28) == target)
            return o;
    return nullptr;
}

// ---- Type 64 -------------------------------------------------------------------------

void he_AllocGebSpionage(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
}

void he_RunGebSpionage(HeEvent* e)
{
    GebaeudeInst* t = ht_Building(he_DataWord(e, HB_TARGET));
    GebaeudeInst* h = ht_Building(he_DataWord(e, HB_HOME));
    switch (e->state) {
    case 0:
        if (repeats(e)) {
            ht_EndDamaged(e, "a thief listed twice");
            return;
        }
        if (!t) {
            e->state = -1;
            return;
        }
        send(e, t, false, 1, label(e), true);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 10);
        e->state = 1;
        return;
    case 1: {
        if (!t) {
            e->state = -1;
            return;
        }
        // Only a thief who is still busy on the way delays the watch. One who is neither there nor
        // busy is not waited for, so a stuck figure cannot hold the event for good, unlike in the
        // break-in's state 1.
        for (int32_t id : e->extra) {
            const Spieler* m = person(id);
            if (m && m->hFigur && !sv_IsPersonAtBuilding(m->id, t->id) && busy(m)) {
                e->runTime = Jetzt;
                ht_AddMinutes(&e->runTime, 5);
                return;
            }
        }
        int sum = 0;
        const int n = thieves(e, &sum);
        // This test also protects the division by n below.
        if (n == 0) {
            he_Free(e);
            return;
        }
        e->startTime = Jetzt;
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, ht_WatchMinutes(gm_GetGebaeudeGroesse(t), sum / n, n));
        e->state = 2;
        return;
    }
    case 2: {
        if (!h) {
            e->state = -1;
            return;
        }
        // The thieves are sent home before the target is checked, so they leave even when it has
        // vanished meanwhile.
        send(e, h, true, 0, label(e), false);
        int sum = 0;
        const int n = thieves(e, &sum);
        // The mean attribute counts as at least 42, so weak thieves still learn something; with no
        // thieves left it is 42 as well.
        const int a = std::max(n ? sum / n : 0, 42);
        if (!t) {
            e->state = -1;
            return;
        }
        int k;
        {
            HtLocalDraws draws(e, 2);
            // 3 thieves with a mean of 168 at size 2 give 63, and the draw moves that to between
            // 61 and 64. The clamp below keeps the knowledge within 2 to 100.
            k = int(float(n) * float(a) * 0.25f / float(std::max(gm_GetGebaeudeGroesse(t), 1))) + rnd_Int(4) - 2;
        }
        k = std::clamp(k, 2, 100);
        float goods = 0.0f;
        if (ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(t), HB_TARGET_STORE))
            for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o))
                goods += float(o->menge) * eval_GetPreis(o->prot, init_StadtIndex);
        const Spieler* user = userOf(t);
        // The wealth is capped at 1600000 and stored as a tenth, so the record holds at most
        // 160000.
        const int32_t wealth = user ? std::min(gm_GetPersonWealth(user->index), int32_t(1600000)) : 0;
        // Layout: time at 0, target at 14, wealth at 18, goods at 22, security at 26, knowledge at
        // 27. The finished record is read at 28 for the target and at 41 for the knowledge, each
        // 14 bytes further on, so both sides must change together.
        uint8_t block[28] = {};
        std::memcpy(block, &Jetzt, 14);
        gm_SetI32(block, 14, t->id);
        gm_SetI32(block, 18, wealth / 10);
        gm_SetI32(block, 22, int32_t(goods));
        block[26] = uint8_t(std::clamp(eval_GetProduktionWert(t, 7, 1), 0, 255));
        block[27] = uint8_t(k);
        cm_RequestSetSpionage(h->id, block);
        const Spieler* hu = userOf(h);
        const Spieler* owner = gm_FindPersonByThing(h);
        int32_t last = -1;
        // The last thief who still exists gives the message its name; with none left no message is
        // sent.
        for (int32_t id : e->extra)
            if (person(id))
                last = id;
        // The home's user is not told when the person found for the building is not human and has
        // the lowest status bit set.
        if (human(hu) && last != -1 && !(owner && !human(owner) && (owner->status & 1))) {
            char text[HE_TEXT_MAX];
            ht_Format(text, sizeof text, 6648, {io_Person(person(last)->index), io_Person(user ? user->index : -1), t});
            const ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(h), HB_HOME_STORE);
            he_MessageBoxQuickjump(hu->id, hu->id, text, 1, 1520, h->id, store ? store->id : -1, nullptr,
                                   "_NACHRICHTEN_HS_78");
        }
        he_Free(e);
        return;
    }
    case -1:
    case -2:
        send(e, h, true, 0, label(e), false);
        he_Free(e);
        return;
    default:
        ht_EndDamaged(e, "unknown state");
        return;
    }
}

// ---- Types 63 and 117 ----------------------------------------------------------------

void he_AllocEinbruch(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
    // Only one break-in per target: a second one starts in state -1, so its first run merely sends
    // its thieves home and ends. Raids are not compared, neither here nor in their own alloc.
    for (int s = 0; s < HE_POOL; ++s) {
        const HeEvent* o = he_Slot(s);
        if (o && o != e && o->type == HE_EINBRUCH && he_DataWord(o, HB_TARGET) == he_DataWord(e, HB_TARGET)) {
            e->state = -1;
            return;
        }
    }
}

void he_AllocRaubzug(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
}

void he_RunRaubzug(HeEvent* e)
{
    he_RunEinbruch(e);
}

void he_RunEinbruch(HeEvent* e)
{
    GebaeudeInst* t = ht_Building(he_DataWord(e, HB_TARGET));
    GebaeudeInst* h = ht_Building(he_DataWord(e, HB_HOME));
    switch (e->state) {
    case 0:
        if (repeats(e)) {
            ht_EndDamaged(e, "a thief listed twice");
            return;
        }
        if (!t) {
            // A raid without a target ends on the spot; a break-in goes through -1, which sends
            // its thieves home.
            if (raid(e))
                he_Free(e);
            else
                e->state = -1;
            return;
        }
        send(e, t, false, 1, label(e), true);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 4);
        e->state = 1;
        return;
    case 1:
        if (!t) {
            e->state = -1;
            return;
        }
        e->runTime = Jetzt;
        // There is no limit to this waiting: as long as one thief with a figure is missing, the
        // test repeats after 4 minutes.
        if (!allArrived(e, t)) {
            ht_AddMinutes(&e->runTime, 4);
            return;
        }
        ht_AddSeconds(&e->runTime, 1);
        e->state = 2;
        return;
    case 2: {
        // The detection value for a raid is half that of a break-in. The patrol that catches them
        // comes back in d.patrol.
        HePatrolDetection d{t, raid(e) ? 2500.0f : 5000.0f, e, nullptr};
        if (t && he_PatrolDetect(&d) && d.patrol) {
            he_SetDataWord(e, HB_CRIME_CMD, commit(e->personId, userOf(t), t));
            // The patrol is kept by its serial and not by pointer, because its event can end
            // before states 3 and 4 look at it.
            he_SetDataWord(e, HB_PATROL, d.patrol->serial);
            he_SetDataWord(e, HB_PATROL_BUILDING, he_DataWord(d.patrol, 1));
            e->state = 3;
            e->runTime = Jetzt;
            return;
        }
        if (raid(e) && t) {
            HtLocalDraws draws(e, 20);
            // One draw for the whole band, so all of them make the same gesture.
            const int n = rnd_Int(3);
            static const char* const kGestures[3] = {"gestik/mit_faust_droh", "gestikg/herranwinken", "spezial/meckern"};
            for (int32_t id : e->extra)
                if (const Spieler* r = person(id)) {
                    cm_RequestChrGotoBuilding(r->id, t->id, -1, nullptr, 0, label(e));
                    cm_RequestChrPlayAnim(r->id, kGestures[n], 1);
                }
        }
        e->state = 5;
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 15);
        return;
    }
    case 3: {
        const int32_t cmd = he_DataWord(e, HB_CRIME_CMD);
        // The crime is created by a command that is still pending. runTime stays as it is, so the
        // next run asks again.
        if (cmd != -1 && cm_GetCmdState(cmd) == 0)
            return;
        const HeEvent* p = he_FindSerial(he_DataWord(e, HB_PATROL));
        if (!p && t)
            err_Message("he_RunEinbruch(): the catching patrol names no event, the break-in ends");
        // The patrol must still name this event as the one it detected, otherwise the arrest is
        // dropped and the thieves go home without a fine.
        if (!t || !p || he_DataWord(p, HW_DETECTED) != e->serial || cmd == -1) {
            e->state = -1;
            return;
        }
        const int32_t crime = crimeOf(cmd);
        // The evidence needs the crime's id, which is why state 3 waited for the command. Without
        // a crime the arrest still goes on.
        if (crime != -1 && gm_GetSpieler(p->personId))
            cm_RequestAddBeweis(crime, p->personId);
        e->state = 4;
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 10);
        return;
    }
    case 4: {
        const HeEvent* p = he_FindSerial(he_DataWord(e, HB_PATROL));
        if (!p) {
            e->state = -1;
            return;
        }
        // The thieves are held as long as the patrol still names this event; the payment and the
        // release come after it lets go.
        if (he_DataWord(p, HW_DETECTED) == e->serial) {
            ht_AddMinutes(&e->runTime, 6);
            return;
        }
        // A raid is paid for by the person who started it, a break-in by the user of the thieves'
        // home.
        const Spieler* payer = raid(e) ? gm_GetSpieler(e->personId) : userOf(h);
        const Spieler* guard = gm_GetSpieler(p->personId);
        int32_t fine = 0;
        HtLocalDraws draws(e, 4);
        if (t && payer && guard) {
            // The draw gives 550 to 749 credits, turned into the town's money. If target, payer or
            // guard is missing, the fine stays 0 and addCounter() below does nothing.
            fine = eval_Credits2Geld(550 + rnd_Int(200), init_StadtIndex);
            char text[HE_TEXT_MAX];
            ht_Format(text, sizeof text, 6634, {t, int(fine), io_Person(guard->index)});
            he_MessageBox(payer->id, payer->id, text, 1, 1520, "_NACHRICHTEN_HS_76");
            ht_Format(text, sizeof text, 6635, {t, int(fine)});
            he_MessageBox(guard->id, guard->id, text, 1, 1520, "_NACHRICHTEN_HS_77");
            // The receiver stands first and the payer second, as with the loot in state 5.
            cm_RequestPay(guard->id, payer->id, init_StadtIndex, fine);
        }
        if (t)
            addCounter(ht_Building(he_DataWord(e, HB_PATROL_BUILDING)), GEB_GEFANGENER, fine);
        for (int32_t id : e->extra)
            if (const Spieler* m = person(id)) {
                // Being caught costs a thief 100 to 199 points, drawn for each one separately.
                gm_AddLeben(m->index, -(100 + rnd_Int(100)));
                if (h)
                    if (const ObjektInst* room = gm_GetHauptraum(h))
                        cm_RequestChrGotoBuilding(m->id, h->id, room->id, nullptr, 0, "Entdeckt");
            }
        // A raid is freed here directly, while a break-in passes through -1, where send() also
        // releases its thieves from the event.
        if (raid(e)) {
            he_Free(e);
            return;
        }
        e->state = -1;
        return;
    }
    case 5: {
        const Spieler* hu = raid(e) ? gm_GetSpieler(e->personId) : userOf(h);
        // A raid can go on without a home building, though it then fails below; a break-in needs
        // one for its record and its counters.
        if (!t || !hu || (!raid(e) && !h)) {
            e->state = raid(e) ? -2 : -1;
            return;
        }
        send(e, h, true, 0, label(e), false);
        const int n = thieves(e, nullptr);
        const Spieler* victim = userOf(t);
        const bool protectedTarget = underProtection(t);
        // The record is looked up before the outcome is known because its knowledge decides the
        // break-in's chance. A raid has no use for it.
        ObjektInst* record = raid(e) ? nullptr : ht_SpyRecord(h, t->id);
        float draw;
        {
            HtLocalDraws draws(e, 50);
            draw = rnd_Float();
        }
        // A raid succeeds whenever there is a home to bring the loot to. A break-in must draw
        // below its chance, and paid protection defeats both.
        bool success;
        if (raid(e))
            success = h != nullptr;
        else
            success = draw < ht_BurglaryChance(record ? gm_GetU8(record, 41) : -1, eval_GetProduktionWert(t, 7, 1));
        success = success && !protectedTarget;
        // The crime is recorded whether or not the thieves succeed.
        commit(hu->id, victim, t);
        if (success) {
            int32_t beute[2];
            eval_EinbruchBeute(t, beute);
            int32_t loot;
            {
                HtLocalDraws draws(e, 51);
                // A raid takes 35 percent of the money. A break-in takes all of it with two
                // additions: for 1000, a draw of 20 and a home rating of 40, that is 1000 x 1.02 x
                // 1.10, about 1122.
                loot = raid(e) ? int32_t(float(beute[0]) * 0.35f)
                               : int32_t(float(beute[0]) * (1.0f + float(rnd_Int(50)) * 0.001f) *
                                         (1.0f + float(h ? eval_GetProduktionWert(h, 1, 1) : 0) * 0.0025f));
            }
            loot = std::max(loot, 0);
            std::string list;
            {
                char head[128];
                io_FormatText(head, sizeof head, "$Z%T$A", {int(loot)});
                list += head;
            }
            if (victim) {
                if (raid(e))
                    cm_RequestPayChecked(hu->id, victim->id, init_StadtIndex, loot);
                else
                    cm_RequestPay(hu->id, victim->id, init_StadtIndex, loot);
            }
            // GEB_RUNDE receives the money alone, GEB_RUNDE2 money and goods together, the latter
            // for break-ins only.
            addCounter(h, GEB_RUNDE, loot);
            const int32_t goods = h ? takeGoods(e, t, h, n, &list) : 0;
            const int32_t total = loot + goods;
            if (!raid(e))
                addCounter(h, GEB_RUNDE2, total);
            addExtra(hu, total);
            if (raid(e)) {
                quick(hu, 6789, {io_Person(victim ? victim->index : -1), t}, list, 1, t->id, "");
                quick(victim, 6790, {t, int(total)}, "", 0, t->id, "");
            } else {
                quick(hu, 6630, {io_Id(6593), io_Person(victim ? victim->index : -1), t}, list, 1, t->id,
                      "_NACHRICHTEN_HS_74");
                quick(victim, 6632, {t, int(total)}, "", 0, t->id, "_NACHRICHTEN_HS_27");
            }
        } else {
            quick(hu, 6631, {io_Person(victim ? victim->index : -1), t, io_Id(6593)}, "", 1, t->id,
                  raid(e) ? "" : "_NACHRICHTEN_HS_75");
            quick(victim, 6633, {t}, "", 1, t->id, nullptr);
        }
        // The knowledge is spent on the attempt, successful or not, so the next break-in needs a
        // new watch. A record exists only with a home, so h is not null here.
        if (record)
            cm_RequestRemoveObjekt(h->id, -1, record->id);
        he_Free(e);
        return;
    }
    case -1:
    case -2: {
        // The home may be missing here; the thieves are then stopped and released without a new
        // destination.
        send(e, h, true, 0, label(e), false);
        he_Free(e);
        return;
    }
    default:
        ht_EndDamaged(e, "unknown state");
        return;
    }
}
