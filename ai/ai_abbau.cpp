// Farm and deposit masters: the choice of the raw good or product, the deposit
// search, planting at odd hours and the jobs of mining, searching and harvesting.
#include "ai/ai_abbau.h"

#include <cstring>

#include "ai/ai_carts.h"
#include "ai/ai_master_helpers.h"
#include "ai/ai_production.h"
#include "ai/ai_produkt.h"
#include "ai/ai_requests.h"
#include "ai/ai_staff_query.h"
#include "ai/ai_trade.h"
#include "ai/ai_upkeep.h"
#include "ai/hp_prod_settings.h"
#include "base/error.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_scene.h"
#include "world/pfl_pflanzen.h"

namespace {

// One evaluation builds the shared product table, flags entries in it as wanted or short, and
// turns those flags into job requests. ai_CalcMeisterAbbau keeps a fixed order: the choice sets
// AI_F_PRODUCE and AI_F_SHORT, checkChosen corrects them against stock and deposits, and handOut
// reads them last. Farms and mines share this path; the farm flag decides whether a raw good
// becomes a harvest or a mining job. ai_AssignHarvest belongs to the same evaluation through
// s_asked, which is emptied at its start.
constexpr int kMine = 3, kProduce = 4, kSearch = 8, kNewDeposits = 9, kHarvest = 40;
// kRaw is compared with an object kind and kFarm with a building category, so the two numbers
// belong to different scales.
constexpr int kRaw = 23, kFarm = 11;
constexpr int kHolder = 255, kStorage = 42, kDeposits = 254;

// Plant slots asked for in the evaluation under way (one request a slot).
int32_t s_asked[PFL_SLOTS];
// Number of valid entries in s_asked. A count left over from an earlier evaluation would hide
// slots from the harvest.
int s_askedCount = 0;

bool isRaw(int goods)
{
    return gm_ObjArt(goods) == kRaw;
}

// A missing list and a missing good both read as -1 and not as 0, so "amount >= batch" fails for
// them even at a batch of 0.
int32_t depositOf(ObjektInst* deposits, int goods)
{
    const ObjektInst* o = deposits ? gm_FindInListe(gm_ListOf(deposits), goods) : nullptr;
    return o ? o->menge : -1;
}

// A whole batch must fit: a batch of 5 with free room for 4 is refused, whatever the stall has
// left.
bool roomFor(const AiProdukt& p)
{
    return ai_BatchOf(p.product) <= p.freeRoom && ai_StallHasRoom(p);
}

void produce(Spieler* m, AiProdukt& p)
{
    p.flags |= AI_F_PRODUCE;
    ai_MarkInputs(m, &p);
}

// True replaces both general passes. That includes the case where only inputs are marked, so an
// unfinished wish still keeps other products from being chosen.
bool ownersWish(Spieler* m, GebaeudeInst* work, ObjektInst* deposits)
{
    const Spieler* owner = ai_OwnerOf(work);
    if (!owner || owner->art != 6)
        return false;
    const int x = hp_ChooseProduct(work);
    AiProdukt* p = x ? ai_FindProdukt(x) : nullptr;
    if (!p || !roomFor(*p))
        return false;
    // A deposit smaller than one batch returns false, which hands the choice back to firstPass and
    // secondPass.
    if (isRaw(x)) {
        if (depositOf(deposits, x) < ai_BatchOf(x))
            return false;
        produce(m, *p);
        return true;
    }
    if (ai_CanProduce(m, p, 1)) {
        produce(m, *p);
        return true;
    }
    // Here the product gets no AI_F_PRODUCE and so no job; only its inputs are marked.
    if (ai_CanProduce(m, p, 0)) {
        ai_MarkInputs(m, p);
        return true;
    }
    return false;
}

// Table order is the ranking: the first entry that passes is flagged and the pass ends. A deposit
// of 12 serves a batch of 10, one of 9 does not.
void firstPass(Spieler* m, ObjektInst* deposits)
{
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        if ((p.flags & AI_F_NOT_FOR_SALE) || !roomFor(p))
            continue;
        const bool ok = isRaw(p.product) ? depositOf(deposits, p.product) >= ai_BatchOf(p.product)
                                         : ai_CanProduce(m, &p, 1) != 0;
        if (ok) {
            produce(m, p);
            return;
        }
    }
}

// Looks for something better than what firstPass chose. It stops at the flagged entry, so with a
// choice at index 3 only indices 0 to 2 are considered, and at most one of them is marked.
void secondPass(Spieler* m)
{
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        if (p.flags & AI_F_PRODUCE)
            return;
        if ((p.flags & AI_F_NOT_FOR_SALE) || !roomFor(p))
            continue;
        if (isRaw(p.product)) {
            // Off the farm, handOut turns this flag into a search job.
            p.flags |= AI_F_SHORT;
            return;
        }
        if (ai_CanProduce(m, &p, 0)) {
            ai_MarkInputs(m, &p);
            return;
        }
    }
}

// Has to run after the choice and before the marks are counted, because it can take AI_F_PRODUCE
// away again and the number of jobs depends on it.
void checkChosen(bool farm, ObjektInst* deposits)
{
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        if (!(p.flags & AI_F_PRODUCE))
            continue;
        if (isRaw(p.product)) {
            // On a farm the good keeps AI_F_PRODUCE and is short as well. Elsewhere a deposit
            // below one batch swaps the flags, so the entry leads to a search instead of mining.
            if (farm)
                p.flags |= AI_F_SHORT;
            else if (depositOf(deposits, p.product) < ai_BatchOf(p.product))
                p.flags = (p.flags & ~AI_F_PRODUCE) | AI_F_SHORT;
            continue;
        }
        const ObjektProt* op = gm_ObjProt(p.product);
        // One input below its needed amount is enough to drop the product: 3 needed and 2 in stock
        // clears the flag. Indices outside the table are passed over, and without a prototype the
        // flag stays.
        for (int s = 0; s < 4 && op; ++s)
            if (p.inputs[s] >= 0 && p.inputs[s] < ai_RohstoffAnzahl &&
                ai_Rohstoffe[p.inputs[s]].stock < int32_t(op->zutatMenge[s]))
                p.flags &= ~AI_F_PRODUCE;
    }
}

// A product that another product consumes is withheld from sale, both in its own entry and in its
// raw material row. This precedes the choice because both passes skip entries with this flag.
void markIntermediates()
{
    for (int i = 0; i < ai_ProduktAnzahl; ++i)
        for (int s = 0; s < 4; ++s) {
            const int r = ai_Produkte[i].inputs[s];
            if (r < 0 || r >= ai_RohstoffAnzahl)
                continue;
            const int maker = ai_Rohstoffe[r].maker;
            if (maker < 0 || maker >= ai_ProduktAnzahl)
                continue;
            AiProdukt& made = ai_Produkte[maker];
            made.flags |= AI_F_NOT_FOR_SALE;
            // Rows are matched by goods, not by r, so each row holding that good gets the flag.
            for (int k = 0; k < ai_RohstoffAnzahl; ++k)
                if (ai_Rohstoffe[k].goods == made.product)
                    ai_Rohstoffe[k].flags |= AI_F_NOT_FOR_SALE;
        }
}

// Sends at most one request. The person flag is set even if no child qualified, so the scan is not
// repeated while the flag stands.
void searchOnce(Spieler* m, GebaeudeInst* work, ObjektInst* holder, ObjektInst* deposits)
{
    if (ai_HasPersonFlag(m, AI_PF_SEARCH))
        return;
    for (ObjektInst* o = holder ? gm_FirstChild(holder) : nullptr; o; o = gm_NextObjekt(o))
        if (isRaw(o->prot) && o->menge == 1) {
            uint8_t req[HE_REQUEST_BYTES];
            ai_RequestHead(req, kNewDeposits, work);
            gm_SetI32(req, 88, work->id);
            // holder cannot be null here, since o is one of its children; deposits can be, and
            // then -1 is sent.
            gm_SetI32(req, 92, holder->id);
            gm_SetI32(req, 96, deposits ? deposits->id : -1);
            cm_RequestCreateHE(req);
            break;
        }
    ai_SetPersonFlag(m, AI_PF_SEARCH);
}

// More than a count: each worker counted is also passed to ai_ChangePlayerHE with a null event.
// Workers on a harvest are left out of both.
int freeWorkers(GebaeudeInst* work, const Spieler* m, bool masterBusy)
{
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& s = SpielerTab[i];
        if (!ai_IsStaff(s, work) || s.art == 10 || !ai_IsPresent(s, work) || ai_ActionType(s) == kHarvest)
            continue;
        // A master tied to the running search must be neither counted nor moved, or the search
        // would lose him.
        if (masterBusy && &s == m)
            continue;
        ++n;
        ai_ChangePlayerHE(work, nullptr, i, nullptr);
    }
    return n;
}

bool hasArea(const char* name)
{
    return name && std::strstr(name, "PFLANZBAR");
}

// Plants once in an odd hour: a call at 13 plants, one at 14 clears the bit, one at 15 plants
// again.
void plant(Spieler* m, GebaeudeInst* work)
{
    if (Jetzt.stunde % 2 == 0) {
        m->status &= ~AI_MF_PLANTED;
        return;
    }
    if (m->status & AI_MF_PLANTED)
        return;
    // Set before the checks below, so a farm without a scene, floor view or plantable layer is not
    // tried again in the same hour.
    m->status |= AI_MF_PLANTED;
    // The farm's interior scene and its floor: the layer grid and the layers' names.
    const int scene = init_EnsureBuildingScene(work);
    D3FloorView map{};
    if (scene < 0 || !d3_ModelHooks.floorView || !d3_ModelHooks.floorView(scene, &map))
        return;
    if (map.size <= 0 || !map.texMap) {
        err_LogText("ai_CalcMeisterAbbau(): the farm's plant map has no cells; nothing planted");
        return;
    }
    // The last matching layer wins; -1 means that none matched.
    int area = -1;
    for (int i = 0; i < 8; ++i)
        if (hasArea(map.layer[i]))
            area = i;
    const int count = ai_ProduktAnzahl;
    if (area < 0 || count <= 0)
        return;
    int goods = 0;
    // The number of draws is bounded because the table may hold no raw good: 5 products give up to
    // 20 draws. The last draw may still miss, hence the second isRaw test below.
    for (int t = 0; t < 4 * count; ++t) {
        const int k = rnd_Int(count);
        goods = ai_Produkte[k].product;
        if (isRaw(goods))
            break;
    }
    const PflanzenProt* pp = isRaw(goods) ? pfl_GetPrototype(goods) : nullptr;
    PflanzenSlot* slots = pp ? pfl_Slots(gm_GetPflanzenKarte(work)) : nullptr;
    if (!slots)
        return;
    int planted = 0;
    // Scans row by row and stops after four requests. The mask drops the cell's top bit, so 0x83
    // matches layer 3.
    for (int y = 0; y < map.size && planted < 4; ++y)
        for (int x = 0; x < map.size && planted < 4; ++x)
            if ((map.texMap[y * map.size + x] & 0x7F) == area && pfl_CanPlant(slots, x, y, pp->groesse)) {
                cm_RequestSetPflanze(work->id, x, y, pp->id, 0, -1);
                ++planted;
            }
}

// One AiJob serves the whole loop, so its index and counts carry over from one product to the
// next.
void handOut(Spieler* m, ObjektInst* storage, ObjektInst* deposits, bool farm, int jobs, int workers)
{
    AiJob job{0, m, nullptr, storage, deposits, jobs, workers, 0, 0};
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        job.entry = &p;
        // Shortage outranks production off the farm. On a farm AI_F_SHORT is ignored here,
        // otherwise the flag set by checkChosen would block the harvest.
        if ((p.flags & AI_F_SHORT) && !farm)
            job.type = kSearch;
        else if (p.flags & AI_F_PRODUCE)
            job.type = isRaw(p.product) ? (farm ? kHarvest : kMine) : kProduce;
        else
            continue;
        // An unchanged index after a harvest job means no ripe slot was left; the remaining
        // products then get no job in this evaluation.
        const int before = job.index;
        ai_AssignJob(&job);
        if (job.type == kHarvest && job.index == before)
            return;
    }
}

}  // namespace

void ai_CalcMeisterAbbau(Spieler* m)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!work)
        return;
    s_askedCount = 0;
    const bool farm = gm_GebKategorie(work->prot) == kFarm;
    ObjektInst* holder = gm_FindInBaum(gm_FirstObjekt(work), kHolder);
    ObjektInst* storage = gm_FindInBaum(gm_FirstObjekt(work), kStorage);
    ObjektInst* deposits = gm_FindInListe(gm_ListOf(work), kDeposits);
    ai_BuildProduktTabelle(m, holder, storage);
    markIntermediates();
    ai_ManagePersonal(m);
    ai_MeisterLagerSlots(storage, m, 10);
    ai_MeisterLagerKapazitaet(storage, m, 25);
    ai_MeisterUpgrade(m);
    if (!farm)
        searchOnce(m, work, holder, deposits);
    bool busy = false;
    // The master joins a running deposit search, unless he is already on it, and is then missing
    // from the workers.
    if (HeEvent* search = ai_RunningEventOf(kNewDeposits, work)) {
        busy = true;
        if (m->hEvent != he_Handle(search))
            ai_ChangePlayerHE(work, nullptr, m->index, search);
    }
    if (!ownersWish(m, work, deposits)) {
        firstPass(m, deposits);
        secondPass(m);
    }
    checkChosen(farm, deposits);
    ai_ReleaseStaleJobs(m, kProduce);
    ai_ReleaseStaleJobs(m, kSearch);
    ai_ReleaseStaleJobs(m, kMine);
    const int workers = freeWorkers(work, m, busy);
    int marks = 0;
    // Shortages count only off the farm, matching the job types handOut can give there.
    for (int i = 0; i < ai_ProduktAnzahl; ++i)
        marks += ((ai_Produkte[i].flags & AI_F_PRODUCE) ? 1 : 0) +
                 ((!farm && (ai_Produkte[i].flags & AI_F_SHORT)) ? 1 : 0);
    // Jobs are limited by the smaller side: 3 marks and 2 workers make 2 jobs.
    const int jobs = marks < workers ? marks : workers;
    if (workers > 0 && jobs > 0) {
        if (farm)
            plant(m, work);
        handOut(m, storage, deposits, farm, jobs, workers);
        ai_ClearLeftoverWares(storage);
    }
    // Carts and trade follow even when no worker is free.
    ai_MeisterCollectTrans(m);
    ai_MeisterTrade(m, storage);
}

// Harvests already running for the same good use up the quota: a quota of 3 with one running
// leaves room until j->assigned reaches 2.
bool ai_AssignHarvest(AiJob* j, int32_t quota)
{
    GebaeudeInst* work = gm_Arbeitsplatz(j->master);
    PflanzenSlot* slots = work ? pfl_Slots(gm_GetPflanzenKarte(work)) : nullptr;
    const int goods = j->entry->product;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, kHarvest, HE_KEY_VALUE, work ? work->id : -1};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e && slots; e = he_FindNextIn(&s)) {
        // Data word 3 is the slot id, which the request below writes at offset 100.
        const PflanzenSlot* slot = pfl_FindSlot(slots, he_DataWord(e, 3));
        if (slot && slot->pflanze == goods)
            --quota;
    }
    for (int i = 0; i < GM_MAX_SPIELER && j->assigned < quota; ++i) {
        const Spieler& p = SpielerTab[i];
        if (!ai_IsStaff(p, work) || p.hEvent != 0 || !ai_IsPresent(p, work))
            continue;
        const PflanzenSlot* ripe = nullptr;
        for (int k = 0; slots && k < PFL_SLOTS && !ripe; ++k) {
            const PflanzenSlot& c = slots[k];
            bool asked = false;
            // Slots requested earlier in this evaluation are skipped by id, as their claim may
            // still read -1.
            for (int a = 0; a < s_askedCount; ++a)
                asked = asked || s_asked[a] == c.id;
            if (c.stufe != 255 && c.stufe > 1 && c.claim == -1 && !asked)
                ripe = &c;
        }
        // False means no slot is left. Running out of idle workers ends the loop instead and
        // returns true.
        if (!ripe)
            return false;
        if (s_askedCount < PFL_SLOTS)
            s_asked[s_askedCount++] = ripe->id;
        uint8_t req[HE_REQUEST_BYTES];
        ai_RequestHead(req, kHarvest, work);
        gm_SetI32(req, 16, 1);
        gm_SetI32(req, 88, work->id);
        gm_SetI32(req, 92, p.id);
        gm_SetI32(req, 100, ripe->id);
        cm_RequestCreateHE(req);
        ++j->assigned;
    }
    return true;
}
