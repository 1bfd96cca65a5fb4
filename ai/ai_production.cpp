// The production masters of workshops, collectors, the graveyard and the camp.
#include "ai/ai_production.h"

#include "ai/ai_abbau.h"
#include "ai/ai_carts.h"
#include "ai/ai_master_helpers.h"
#include "ai/ai_produkt.h"
#include "ai/ai_requests.h"
#include "ai/ai_staff_query.h"
#include "ai/ai_trade.h"
#include "ai/ai_upkeep.h"
#include "ai/hp_prod_settings.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/cm_events.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace {

// Runs one evaluation of a production master for his workplace, in four variants picked by Kind.
// evaluate wraps evaluateAt between beginChanges and sendChanges, so changes of persons' actions
// gather in s_pending and currentEvent answers from there. evaluateAt builds the product table,
// settles the product in plan[1], completes the PRODUCE and SHORT marks, then frees the workers
// and hands them out by those marks through ai_AssignJob. The marks live in a table rebuilt for
// each evaluation, while plan[1] and the DROPPED bit of status carry over to the next one.
enum class Kind { Produktion, Sammler, Friedhof, Lager };

// Event types. 20, 21 and 140 appear again in ai_produkt.cpp, where running events of these types
// are counted as goods on the way, so both places must change together.
constexpr int kProduktion = 4, kAbbau = 3, kSuche = 8, kKraeuter = 20, kGetier = 21, kErnte = 40, kRohstoffe = 140;
// Person identifiers go into a request from byte 56 in steps of 4, and 56 + 4 * 8 = 88 is where
// the type data begins, so a ninth would overwrite the goods.
constexpr int kWorkers = 8;

// Marks of the goods this kind fetches by gathering instead of making. Plain production gets 0, so
// a test against the mask then excludes nothing.
uint32_t gatheredFlag(Kind k)
{
    switch (k) {
    case Kind::Sammler:
        return AI_F_HERB | AI_F_ANIMAL;
    case Kind::Friedhof:
    case Kind::Lager:
        return AI_F_SEARCH;
    default:
        return 0;
    }
}

// The changes of persons' actions one evaluation asks for. They go by command, so the
// model shows them only later; within the evaluation a person counts as already
// changed, and one command per person goes out at its end (none when the result is
// the action he has).
struct PendingChange {
    bool set = false;
    GebaeudeInst* building = nullptr;
    ObjektInst* room = nullptr;
    HeEvent* event = nullptr;
};
// Indexed by person slot and meaningful only while s_collecting is true.
PendingChange s_pending[GM_MAX_SPIELER];
bool s_collecting = false;

HeEvent* currentEvent(const Spieler& s)
{
    // A set entry with a null event means the person has been freed in this evaluation, so the
    // null is returned as it is and the record is not consulted.
    if (s_collecting && s.index < GM_MAX_SPIELER && s_pending[s.index].set)
        return s_pending[s.index].event;
    return s.hEvent ? he_Event(s.hEvent) : nullptr;
}

int currentType(const Spieler& s)
{
    const HeEvent* e = currentEvent(s);
    return e ? e->type : 0;
}

void beginChanges()
{
    for (PendingChange& c : s_pending)
        c = PendingChange{};
    s_collecting = true;
}

void sendChanges()
{
    // Cleared first, so that from here on currentEvent reads the records again and
    // ai_ChangePlayerHE sends at once.
    s_collecting = false;
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        if (s_pending[i].set)
            sv_ChangePlayerHE(s_pending[i].building, s_pending[i].room, i, s_pending[i].event);
}

// Without produce, only the inputs are marked: the product is remembered in plan[1] and its supply
// gets under way, but no worker is put on it yet.
void choose(AiProdukt& p, bool produce, Spieler* m)
{
    if (produce)
        p.flags |= AI_F_PRODUCE;
    ai_MarkInputs(m, &p);
    m->plan[1] = p.product;
}

// Keeps a product only if a batch fits the store and, by the strict test, all its inputs are in
// stock. A null entry, as for a product no longer in the table, is refused.
bool retain(Spieler* m, AiProdukt* p)
{
    if (!p || ai_BatchOf(p->product) > p->freeRoom || !ai_CanProduce(m, p, 1))
        return false;
    choose(*p, true, m);
    return true;
}

bool keepCurrent(Spieler* m)
{
    AiProdukt* cur = m->plan[1] ? ai_FindProdukt(m->plan[1]) : nullptr;
    // At 8 and 13 the product is given up once, so that a new one is chosen. DROPPED stops further
    // evaluations in the same hour from dropping the new choice: the first at 8 drops, a second at
    // 8 retains, one at 9 clears the bit, and 13 drops again.
    if (Jetzt.stunde == 8 || Jetzt.stunde == 13) {
        if (!(m->status & AI_MF_DROPPED)) {
            m->plan[1] = 0;
            m->status |= AI_MF_DROPPED;
            return false;
        }
        return retain(m, cur);
    }
    const bool kept = retain(m, cur);
    m->status &= ~AI_MF_DROPPED;
    return kept;
}

// Applies only to a workplace whose owner has art 6. True ends the search for a product even when
// only the loose test passed; the wish then waits for its inputs and randomChoice is not asked.
bool ownersWish(Spieler* m, GebaeudeInst* work)
{
    if (work->besitzer >= GM_MAX_SPIELER || SpielerTab[work->besitzer].art != 6)
        return false;
    const int x = hp_ChooseProduct(work);
    AiProdukt* p = x ? ai_FindProdukt(x) : nullptr;
    if (!p || ai_BatchOf(x) > p->freeRoom || !ai_StallHasRoom(*p))
        return false;
    if (ai_CanProduce(m, p, 1)) {
        choose(*p, true, m);
        return true;
    }
    if (ai_CanProduce(m, p, 0)) {
        choose(*p, false, m);
        return true;
    }
    return false;
}

void randomChoice(Spieler* m, Kind k)
{
    int order[32];
    for (int i = 0; i < 32; ++i)
        order[i] = i;
    // Shuffles the indexes so that the profit order of the table does not decide. Indexes past the
    // table's end are skipped below.
    for (int i = 0; i < 32; ++i) {
        const int j = rnd_Int(32);
        const int t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    const uint32_t skip = gatheredFlag(k);
    // The first pass accepts only products whose inputs are all in stock. The second also takes
    // those whose inputs can still be obtained, and choose then leaves out the PRODUCE mark.
    for (int strict = 1; strict >= 0; --strict)
        for (int n : order) {
            if (n >= ai_ProduktAnzahl)
                continue;
            AiProdukt& p = ai_Produkte[n];
            if (p.flags & skip)
                continue;
            const int art = gm_ObjArt(p.product);
            if ((art == 23 || art == 37) && p.stock >= 5)
                continue;
            if (ai_BatchOf(p.product) > p.freeRoom || !ai_StallHasRoom(p) || !ai_CanProduce(m, &p, strict))
                continue;
            choose(p, strict != 0, m);
            return;
        }
    // Reached when neither pass found a product; 0 makes the next keepCurrent start without one.
    m->plan[1] = 0;
}

void gatheringMarks(Kind k)
{
    const uint32_t g = gatheredFlag(k);
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        // ai_MarkInputs may mark a supplier whose own inputs are missing. One input below its
        // amount per batch, say 3 in stock of 4 needed, takes the mark away, so no workers are
        // bound to it.
        if (p.flags & AI_F_PRODUCE) {
            const ObjektProt* op = gm_ObjProt(p.product);
            for (int s = 0; s < 4 && op; ++s)
                if (p.inputs[s] >= 0 && p.inputs[s] < ai_RohstoffAnzahl &&
                    ai_Rohstoffe[p.inputs[s]].stock < int32_t(op->zutatMenge[s]))
                    p.flags &= ~AI_F_PRODUCE;
        }
        // Goods that are gathered get their workers through the SHORT mark, not through a
        // production job.
        if (p.flags & g)
            p.flags &= ~AI_F_PRODUCE;
    }
    for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
        const AiRohstoff& r = ai_Rohstoffe[i];
        // Shortage is noted on the raw material, but handOut walks the products, so the mark is
        // copied to the product entry of the same goods.
        if ((r.flags & g) && (r.flags & AI_F_SHORT) && r.maker >= 0 && r.maker < ai_ProduktAnzahl)
            ai_Produkte[r.maker].flags |= AI_F_SHORT;
    }
}

// Counts the present staff and frees them in the same pass. ai_ChangePlayerHE only records the
// change here, yet currentEvent shows them as idle at once, which ai_AssignJob relies on.
int freeWorkers(GebaeudeInst* work, Kind k)
{
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler& s = SpielerTab[i];
        if (!ai_IsStaff(s, work) || s.art == 10 || !ai_IsPresent(s, work))
            continue;
        const int t = currentType(s);
        // Persons already out gathering herbs or animals finish their trip and are not counted.
        if (k == Kind::Sammler && (t == kKraeuter || t == kGetier))
            continue;
        // Here only idle and producing persons are available; whoever has another action keeps it.
        if ((k == Kind::Friedhof || k == Kind::Lager) && t != 0 && t != kProduktion)
            continue;
        ++n;
        ai_ChangePlayerHE(work, nullptr, i, nullptr);
    }
    return n;
}

void handOut(Spieler* m, ObjektInst* storage, Kind k, int workers)
{
    int marks = 0;
    for (int i = 0; i < ai_ProduktAnzahl; ++i)
        marks += ((ai_Produkte[i].flags & AI_F_PRODUCE) ? 1 : 0) + ((ai_Produkte[i].flags & AI_F_SHORT) ? 1 : 0);
    // With fewer workers than marks, each job gets one worker until they run out. The table is
    // sorted by profit rate, so the better products are served first.
    const int jobs = marks < workers ? marks : workers;
    if (workers == 0 || jobs == 0)
        return;
    AiJob job{0, m, nullptr, storage, nullptr, jobs, workers, 0, 0};
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        job.entry = &p;
        job.type = 0;
        const bool shortMark = (p.flags & AI_F_SHORT) != 0;
        if (k == Kind::Produktion) {
            if (p.flags & AI_F_PRODUCE)
                job.type = kProduktion;
        } else if (k == Kind::Sammler) {
            if (shortMark)
                job.type = (p.flags & AI_F_HERB) ? kKraeuter : (p.flags & AI_F_ANIMAL) ? kGetier : 0;
            else if (p.flags & AI_F_PRODUCE)
                job.type = kProduktion;
        } else {
            // A shortage goes before production for the same entry, and goods without the SEARCH
            // mark get no job while they are short.
            if (shortMark && (p.flags & AI_F_SEARCH))
                job.type = kRohstoffe;
            else if (!shortMark && (p.flags & AI_F_PRODUCE))
                job.type = kProduktion;
        }
        if (job.type)
            ai_AssignJob(&job);
    }
}

void evaluateAt(Spieler* m, Kind k, GebaeudeInst* work);

void evaluate(Spieler* m, Kind k)
{
    GebaeudeInst* work = gm_Arbeitsplatz(m);
    if (!work)
        return;
    // Begun only once a workplace is known, so the early return cannot leave collecting switched
    // on.
    beginChanges();
    evaluateAt(m, k, work);
    sendChanges();
}

void evaluateAt(Spieler* m, Kind k, GebaeudeInst* work)
{
    ObjektInst* holder = gm_FindInBaum(gm_FirstObjekt(work), 255);
    ObjektInst* storage = gm_FindInBaum(gm_FirstObjekt(work), 42);
    // Has to come before everything that reads ai_Produkte or ai_Rohstoffe, since it discards the
    // tables of the master evaluated before.
    ai_BuildProduktTabelle(m, holder, storage);
    if (k == Kind::Friedhof)
        ai_ManageUntote(m);
    else
        ai_ManagePersonal(m);
    ai_MeisterLagerSlots(storage, m, 75);
    ai_MeisterLagerKapazitaet(storage, m, 25);
    ai_MeisterUpgrade(m);
    if (k == Kind::Friedhof) {
        ai_PlanTrainingFriedhof(m);
        ai_StartTrainingFriedhof(m);
    }
    // The first step that settles on a product ends the chain: the current one, then the owner's
    // wish, then chance.
    if (!keepCurrent(m) && !ownersWish(m, work))
        randomChoice(m, k);
    ai_ClearLeftoverWares(storage);
    ai_PlanCheapPurchases(m, storage);
    if (k != Kind::Produktion)
        gatheringMarks(k);
    // Reads the PRODUCE marks, so it must follow the choice and gatheringMarks. It checks no
    // presence and thus also reaches workers that freeWorkers passes over.
    ai_ReleaseStaleJobs(m, kProduktion);
    const int workers = freeWorkers(work, k);
    if (k == Kind::Friedhof)
        ai_PlanGrabpflege(m);
    handOut(m, storage, k, workers);
    ai_MeisterCollectTrans(m);
    ai_MeisterTrade(m, storage);
}

// Up to the quota, persons of the workplace with no current action at the building.
int collect(const AiJob& j, GebaeudeInst* work, int32_t out[kWorkers], int32_t quota)
{
    int n = 0;
    // The quota is a running total over all jobs, so what earlier jobs gave out is added to the
    // persons found here.
    for (int i = 0; i < GM_MAX_SPIELER && n < kWorkers && j.assigned + n < quota; ++i) {
        const Spieler& s = SpielerTab[i];
        if (ai_IsStaff(s, work) && !currentEvent(s) && ai_IsPresent(s, work))
            out[n++] = s.id;
    }
    return n;
}

}  // namespace

int ai_BatchOf(int prot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    return p && p->losGroesse > 0 ? int(p->losGroesse) : 1;
}

// The stall must take the stock already held as well as the new batch: with 10 in stock and a
// batch of 5 it needs room for 15. Without a stall the answer is false.
bool ai_StallHasRoom(const AiProdukt& p)
{
    ObjektInst* stall = gm_GetMarktLager(p.product);
    return stall && gm_FreeStorageFor(stall, p.product, 1000000) >= ai_BatchOf(p.product) + p.stock;
}

int ai_JobGoods(const HeEvent* e)
{
    // Low byte first: the bytes 196 and 1 give 196 + 256 = 452.
    return e ? int(e->data[0] | e->data[1] << 8) : 0;
}

void ai_ChangePlayerHE(GebaeudeInst* building, ObjektInst* room, int personIndex, HeEvent* event)
{
    if (personIndex < 0 || personIndex >= GM_MAX_SPIELER)
        return;
    // A later change for the same person replaces the earlier one, so being freed and then put on
    // a job ends as a single command.
    if (s_collecting) {
        s_pending[personIndex] = PendingChange{true, building, room, event};
        return;
    }
    sv_ChangePlayerHE(building, room, personIndex, event);
}

void ai_CalcMeisterProduktion(Spieler* m)
{
    evaluate(m, Kind::Produktion);
}

void ai_CalcMeisterSammler(Spieler* m)
{
    evaluate(m, Kind::Sammler);
}

void ai_CalcMeisterFriedhof(Spieler* m)
{
    evaluate(m, Kind::Friedhof);
}

void ai_CalcMeisterZigeunerlager(Spieler* m)
{
    evaluate(m, Kind::Lager);
}

void ai_ReleaseStaleJobs(Spieler* m, int type)
{
    GebaeudeInst* work = gm_Arbeitsplatz(m);
    if (!work)
        return;
    // Search jobs are justified by a shortage, the other types by the PRODUCE mark.
    const uint32_t mark = type == kSuche ? AI_F_SHORT : AI_F_PRODUCE;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, type, HE_KEY_VALUE, work->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s)) {
        const AiProdukt* p = ai_FindProdukt(ai_JobGoods(e));
        // Events whose goods are not in the table keep their workers.
        if (!p || (p->flags & mark))
            continue;
        for (int i = 0; i < GM_MAX_SPIELER; ++i)
            if (SpielerTab[i].index != GM_NO_SPIELER && currentEvent(SpielerTab[i]) == e)
                ai_ChangePlayerHE(work, nullptr, i, nullptr);
    }
}

void ai_AssignJob(AiJob* j)
{
    if (!j || !j->master || !j->entry)
        return;
    GebaeudeInst* work = gm_Arbeitsplatz(j->master);
    // Also keeps the division below from a job count of 0.
    if (!work || j->jobs <= 0) {
        ++j->index;
        return;
    }
    // Equal shares, with the remainder going to the first job: 7 workers on 3 jobs give 3, 2 and
    // 2. A single job already gets everyone from the division.
    int32_t quota = j->assigned + j->workers / j->jobs;
    if (j->jobs >= 2 && j->index == 0)
        quota += j->workers % j->jobs;
    const int goods = j->entry->product;
    uint8_t req[HE_REQUEST_BYTES];
    if (j->type == kProduktion || j->type == kAbbau || j->type == kSuche) {
        HeSearch s{};
        const int32_t pairs[4] = {HE_KEY_TYPE, j->type, HE_KEY_VALUE, work->id};
        HeEvent* found = nullptr;
        // An event of this workplace for the same goods is joined rather than created a second
        // time.
        for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e && !found; e = he_FindNextIn(&s))
            if (ai_JobGoods(e) == goods)
                found = e;
        ObjektInst* room = j->type == kProduktion ? gm_GetLager(work) : gm_FindInListe(gm_ListOf(work), 55);
        if (found) {
            for (int i = 0; i < GM_MAX_SPIELER && j->assigned < quota; ++i) {
                const Spieler& p = SpielerTab[i];
                if (ai_IsStaff(p, work) && !currentEvent(p)) {
                    ai_ChangePlayerHE(work, room, i, found);
                    ++j->assigned;
                }
            }
        } else {
            // The new event exists only once the command is carried out, so nobody is assigned
            // now; a later evaluation finds it and fills it.
            ai_RequestHead(req, j->type, work);
            const int32_t store = j->storage ? j->storage->id : -1;
            const int32_t second = j->second ? j->second->id : -1;
            gm_SetI32(req, 88, goods & 0xFFFF);
            if (j->type == kProduktion) {
                gm_SetI32(req, 92, -1);
                gm_SetI32(req, 88 + 16, work->id);
                gm_SetI32(req, 88 + 20, store);
            } else if (j->type == kSuche) {
                gm_SetI32(req, 92, work->id);
                gm_SetI32(req, 96, second);
            } else {
                gm_SetI32(req, 88 + 12, work->id);
                gm_SetI32(req, 88 + 16, second);
                gm_SetI32(req, 88 + 20, store);
            }
            cm_RequestCreateHE(req);
        }
    } else if (j->type == kErnte) {
        if (!ai_AssignHarvest(j, quota))
            return;
    } else if (j->type == kKraeuter || j->type == kGetier || j->type == kRohstoffe) {
        int32_t ids[kWorkers];
        const int n = collect(*j, work, ids, quota);
        j->assigned += n;
        // These events carry their persons in the request itself, so none is created without at
        // least one.
        if (n > 0 && goods != 0) {
            ai_RequestHead(req, j->type, work);
            for (int i = 0; i < n; ++i)
                gm_SetI32(req, 56 + 4 * i, ids[i]);
            if (j->type == kRohstoffe) {
                gm_SetI32(req, 88, goods & 0xFFFF);
            } else {
                // The goods sit two bytes into the type data, the offset addGathering reads for
                // these two types.
                req[88] = uint8_t(n);
                req[90] = uint8_t(goods);
                req[91] = uint8_t(goods >> 8);
                if (j->type == kKraeuter) {
                    const ObjektInst* lager = gm_GetLager(work);
                    gm_SetI32(req, 92, lager ? lager->id : -1);
                } else {
                    const ObjektInst* o = gm_FindInBaum(gm_FirstObjekt(work), 221);
                    if (!o)
                        o = gm_GetLager(work);
                    gm_SetI32(req, 96, o ? o->id : -1);
                }
            }
            cm_RequestCreateHE(req);
        }
    }
    ++j->index;
}
