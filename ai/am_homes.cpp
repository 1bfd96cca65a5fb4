// The residence, workshop and credit methods: buying an offered residence, building
// or enlarging one, parts for the residence or a workshop, building, enlarging or
// buying a workshop, and the credit that covers a small shortfall.
#include <cmath>
#include <cstddef>

#include "ai/aip_hooks.h"
#include "ai/am_methods.h"
#include "ai/am_planner.h"
#include "ai/am_support.h"
#include "ai/amt_build.h"
#include "ai/amt_contacts.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "world/cm_delta.h"
#include "world/cm_money.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/gm_wealth.h"

namespace {

// Plans and carries out how a computer person gets a residence, a workshop, parts for them, or the
// credit that closes a gap. A plan tests the request, measures prices against a fixed share of the
// person's cash, fills the two blocks and returns the number of the method to run, or 0 when there
// is no step. That number need not be its own: a shortfall leads to the credit plan, and the
// workshop plan may hand over to the residence plan. The act reads the same blocks, looks its
// buildings up again and sends commands, so both sides must agree on the block shapes.
enum { kSale = 27, kConstruction = 13, kUpgrade = 30, kCredit = 35, kResidence = 2, kBank = 5 };
enum { kCreditLawRow = 14 };
// Owning one building of these categories opens the two residence plans. The list differs from the
// next one: 30 is only here, 11, 12 and 13 are only there.
const int kBusiness[] = {4, 5, 7, 8, 9, 14, 16, 18, 19, 20, 21, 22, 29, 30, 31, 32};
const int kWorkshopUpgrade[] = {4, 5, 7, 8, 9, 11, 12, 13, 14, 16, 18, 19, 20, 21, 22, 29, 31, 32};
// Entry k is the privilege that residence prototype 4 + k needs, so 5 belongs to prototype 5 and
// 12 to prototype 7.
const int kResidencePrivilege[4] = {1, 5, 9, 12};

template <size_t N>
bool inList(int c, const int (&list)[N])
{
    for (int x : list)
        if (x == c)
            return true;
    return false;
}

// Packs categories into the two words the building finder takes: 0 to 31 go to low, 32 to 63 to
// high. Category 32 therefore sets bit 0 of high. A category of 64 or more would land on a wrong
// bit.
template <size_t N>
void maskOf(const int (&list)[N], uint32_t* low, uint32_t* high)
{
    *low = *high = 0;
    for (int c : list)
        (c < 32 ? *low : *high) |= 1u << (c % 32);
}

// The spending limit of the residence and workshop plans: cash of 1000 allows 660. The acts do not
// test it again.
int32_t budget(const Spieler* p)
{
    return int32_t(float(am_Cash(p)) * 0.66f);
}

// Prototype 0 means none, so the valid range starts at 1; the acts use this to reject a block
// before its number indexes the table.
const GebaeudeProt* protOf(int prot)
{
    return prot > 0 && prot < GM_MAX_GEBPROT ? &lpGebaeudePROT[prot] : nullptr;
}

// The first sale offer (event 27) naming the building, null none.
HeEvent* offerOf(const GebaeudeInst* g)
{
    return g ? am_FindEventByWord0(kSale, g->id) : nullptr;
}

// The price lies at byte 4 of the event data, behind the building id. The event must not be null.
int32_t offerPrice(const HeEvent* e)
{
    return gm_GetI32(e->data, 4);
}

// The credit step: block 1 kind 18 with the missing amount, the rest as it came.
int planCredit(int self, Spieler* p, int sub, int32_t price, int32_t have, AmParamBlock* b1, AmParamBlock* b2)
{
    // Only kind and b change here. The credit plan reads the missing amount from b, and on success
    // it replaces both blocks, so the purchase itself has to be planned anew once the money is
    // there.
    b1->kind = AM_K_GELD;
    b1->b = price - have;
    return am_PlanKreditNehmen(self, p, sub, b1, b2);
}

// Construction and enlargement: a credit when less than a quarter is missing.
int constructionCredit(int self, Spieler* p, int sub, int32_t price, int32_t have, AmParamBlock* b1,
                       AmParamBlock* b2)
{
    // The share of the price that is missing: price 1000 with 800 at hand gives 0.2 and asks for a
    // credit of 200, while 750 at hand gives 0.25 and is refused. A price of 0 counts as all
    // missing, which also avoids the division.
    const float m = price > 0 ? float(price - have) / float(price) : 1.0f;
    return m < 0.25f ? planCredit(self, p, sub, price, have, b1, b2) : 0;
}

// An offered building: an overpriced offer allows a smaller missing share.
int offerCredit(int self, Spieler* p, int sub, GebaeudeInst* g, int32_t price, int32_t have, AmParamBlock* b1,
                AmParamBlock* b2)
{
    const float v = eval_GebaeudeWert(g, int8_t(g->zustand));
    // Both numbers are divisors below.
    if (price <= 0 || v <= 0.0f)
        return 0;
    const float m = float(price - have) / float(price);
    // The limit moves by half the overprice. At value 1000 a price of 1200 lowers it from 0.25 to
    // 0.15, so 1050 at hand (0.125 missing) still passes. A price of 1500 lowers it to 0 and no
    // credit is asked; a price of 800 raises it to 0.35.
    return m < 0.25f - 0.5f * (float(price) - v) / v ? planCredit(self, p, sub, price, have, b1, b2) : 0;
}

// A home of another category counts as no residence here, so the build plan then starts from a new
// house. The buying and part plans take gm_Wohnung as it is.
GebaeudeInst* residenceOf(const Spieler* p)
{
    GebaeudeInst* r = gm_Wohnung(p);
    return am_Category(r) == kResidence ? r : nullptr;
}

// The common entry of "Wohnsitz kaufen" and "Wohnsitz bauen": the person's first business.
bool homeEntry(const Spieler* p, int sub, const AmParamBlock* b1)
{
    if (!p || !b1 || p->art == 3)
        return false;
    // Sub-request 0 leaves the choice to the plan, 1 must name a prototype, and other values may
    // do either.
    const bool fits = sub == 0 ? b1->kind == AM_K_NONE
                    : sub == 1 ? b1->kind == AM_K_GEBPROT
                               : (b1->kind == AM_K_NONE || b1->kind == AM_K_GEBPROT);
    // A construction event of the person blocks both plans, so no second house is begun beside a
    // running one.
    if (!fits || am_FindEvent(kConstruction, p))
        return false;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && lpGebaeudeINST[i].besitzer == p->index &&
            inList(am_Category(&lpGebaeudeINST[i]), kBusiness))
            return true;
    return false;
}

// The enlargement act: the 0.3 share of the new prototype's value and event 30.
int enlarge(const char* label, int32_t payer, int32_t personId, int newProt, int32_t building)
{
    // Payment and upgrade event go out as one group under one label, which must be the same at
    // begin and end. The prototype is not checked here: the callers pass one that exists. A value
    // of 10000 costs 3000.
    cm_RequestGroupBegin(label);
    cm_RequestPayChecked(-1, payer, eval_CurrentMarket(), int32_t(eval_GebaeudePrototypWert(newProt) * 0.3f));
    AmRequest(kUpgrade, personId, building, 1).dueNow().word(0, building).send();
    cm_RequestGroupEnd(label);
    return 1;
}

// The part purchase of an upgrade for a building, asked with requester 21.
int partRequest(Spieler* p, const GebaeudeInst* g, AmParamBlock* b1, AmParamBlock* b2)
{
    int part = 0;
    int32_t room = -1;
    // Part 0 stands for nothing left to add, just like a failed search.
    if (!amt_NextUpgradePart(&part, &room, g) || part == 0)
        return 0;
    AmParamBlock c1 = am_Block(AM_K_OBJPROT, part, 1);
    c1.share = 0.44f;
    // A room of -1 means that the part goes into the building itself; otherwise block 2 names the
    // object that takes it.
    AmParamBlock c2 = room == -1 ? am_Block(AM_K_GEBAEUDE, g->id, 1) : am_Block(AM_K_OBJEKT, room, 1);
    // The sub-plan works on local blocks, so a failed search leaves the caller's blocks as they
    // came. The number it returns is passed on, and the act of that method does the buying.
    const int found = am_PlanMethod(21, p->index, 1, &c1, &c2);
    if (found) {
        *b1 = c1;
        *b2 = c2;
    }
    return found;
}

}  // namespace

int am_PartRequest(Spieler* p, const GebaeudeInst* g, AmParamBlock* b1, AmParamBlock* b2)
{
    return p && g && b1 && b2 ? partRequest(p, g, b1, b2) : 0;
}

int am_Enlarge(const char* label, int32_t payer, int32_t personId, int newProt, int32_t building)
{
    return enlarge(label, payer, personId, newProt, building);
}

// ---- "Wohnsitz kaufen" -------------------------------------------------------------------------

int am_PlanWohnsitzKaufen(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!b2 || !homeEntry(p, sub, b1))
        return 0;
    const int32_t B = budget(p);
    bool allowed[4];
    // Only the privilege answers 2 and 4 permit a prototype.
    for (int k = 0; k < 4; ++k) {
        const int r = am_Privilege(kResidencePrivilege[k], p);
        allowed[k] = r == 2 || r == 4;
    }
    // Bars what is no step up from the present home: level 2 bars prototypes 4 and 5 and leaves 6
    // and 7.
    if (const GebaeudeInst* home = gm_Wohnung(p))
        for (int k = 0; k < am_Level(home->prot) && k < 4; ++k)
            allowed[k] = false;
    const auto allowedProt = [&](int prot) { return prot >= 4 && prot <= 7 && allowed[prot - 4]; };
    if (b1->kind == AM_K_GEBPROT && !allowedProt(b1->a))
        return 0;
    // Walks the table in order, and the first fitting building with an offer decides. If it is too
    // dear and the credit is refused, the plan ends with 0 and looks at no later offer.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot)
            continue;
        if (b1->kind == AM_K_NONE) {
            if (am_Category(g) != kResidence || !(g->flags & 0x2) || !allowedProt(g->prot))
                continue;
        } else if (g->prot != b1->a) {
            continue;
        }
        const HeEvent* offer = offerOf(g);
        if (!offer)
            continue;
        const int32_t price = offerPrice(offer);
        if (price <= B) {
            *b1 = am_Block(AM_K_GEBAEUDE, g->id, 1);
            return 16;
        }
        return offerCredit(16, p, sub, g, price, B, b1, b2);
    }
    return 0;
}

int am_ActWohnsitzKaufen(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || b1->kind != AM_K_GEBAEUDE)
        return 0;
    GebaeudeInst* g = gm_GetGebaeude(b1->a);
    // The offer is looked up again, since it may be gone since the plan. A missing building gives
    // no offer either, so this one test covers both, and the price paid is the one the offer holds
    // now.
    HeEvent* offer = offerOf(g);
    if (!offer)
        return 0;
    gm_BuyGebaeude(g->id, p->id, offerPrice(offer), he_Handle(offer), 1);
    return 16;
}

// ---- "Wohnsitz bauen" --------------------------------------------------------------------------

int am_PlanWohnsitzBauen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!b2 || !homeEntry(p, sub, b1))
        return 0;
    const int32_t B = budget(p);
    GebaeudeInst* home = residenceOf(p);
    if (b1->kind == AM_K_NONE) {
        // With one of the flags in 0x41 set, or with a level not listed below, the house is not
        // enlarged and the search goes on to a new one.
        if (home && !(home->flags & 0x41)) {
            const int level = am_Level(home->prot);
            if (level == 0 || level == 1 || level == 3) {
                // Residence prototypes run from 4 to 7, so 7 has no successor and ends the plan.
                const int next = home->prot >= 4 && home->prot <= 6 ? home->prot + 1 : 0;
                if (!next)
                    return 0;
                *b1 = am_Block(AM_K_GEBPROT, next, 1);
                *b2 = am_Block(AM_K_GEBAEUDE, home->id, 1);
                // The last argument is false for an enlargement and true for a new house.
                if (!amt_FindBauplatz(requester, p, sub, b1, b2, false))
                    return 0;
                const int32_t price = eval_GetBaupreis(p, next);
                return price <= B ? 17 : constructionCredit(17, p, sub, price, B, b1, b2);
            }
            if (level == 5)
                return 0;
        }
        // Tries the larger house first. Prototype 4 is taken up when 6 finds no site or lacks a
        // quarter or more of its price: at 2000 with a budget of 1400, 0.3 is missing and 4 gets
        // its turn. A smaller gap settles on 6, even if the credit is then refused.
        for (int prot : {6, 4}) {
            *b1 = am_Block(AM_K_GEBPROT, prot, 1);
            *b2 = AmParamBlock{};
            if (!amt_FindBauplatz(requester, p, sub, b1, b2, true)) {
                if (prot == 4)
                    return 0;
                continue;
            }
            const int32_t price = eval_GetBaupreis(p, prot);
            if (price <= B)
                return 17;
            const float m = price > 0 ? float(price - B) / float(price) : 1.0f;
            if (m < 0.25f || prot == 4)
                return constructionCredit(17, p, sub, price, B, b1, b2);
        }
        return 0;
    }
    // Block 1 kind 5: the prototype wanted.
    const int want = b1->a;
    if (!home) {
        const GebaeudeProt* gp = protOf(want);
        if (!gp || gp->kategorie != kResidence || !amt_FindBauplatz(requester, p, sub, b1, b2, true) ||
            p->art != 5)
            return 0;
        const int32_t price = eval_GetBaupreis(p, want);
        return price <= B ? 17 : constructionCredit(17, p, sub, price, B, b1, b2);
    }
    const int r = home->prot;
    // A named prototype must be the direct successor of the present one, and 5 and 7 are ends: 4
    // leads to 5 and 6 leads to 7.
    if (want != r + 1 || r == 5 || r == 7)
        return 0;
    b1->b = 1;
    *b2 = am_Block(AM_K_GEBAEUDE, home->id, 1);
    // The same share that the enlargement act charges.
    const int32_t price = int32_t(eval_GebaeudePrototypWert(want) * 0.3f);
    if (!amt_FindBauplatz(requester, p, sub, b1, b2, false))
        return 0;
    return price <= B ? 17 : constructionCredit(17, p, sub, price, B, b1, b2);
}

int am_ActWohnsitzBauen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_GEBPROT || !protOf(b1->a))
        return 0;
    // Block 2 tells the two cases apart: a building there means enlarging it, anything else means
    // a new house on the site found by the plan.
    if (b2->kind == AM_K_GEBAEUDE) {
        if (!gm_GetGebaeude(b2->a))
            return 0;
        enlarge("building_upgrade", p->id, p->id, b1->a, b2->a);
        return 17;
    }
    return amt_ExecGebaeudeBauen(p, b1, b2) ? 17 : 0;
}

// ---- Parts for the residence or a workshop ----------------------------------------------------

int am_PlanWohnsitzUpgraden(int, Spieler* p, int, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || p->art == 3 || b1->kind != AM_K_NONE)
        return 0;
    const GebaeudeInst* home = gm_Wohnung(p);
    return home ? partRequest(p, home, b1, b2) : 0;
}

int am_ActWohnsitzUpgraden(Spieler*, AmParamBlock*, AmParamBlock*)
{
    // Nothing to send: the plan returns the method its part search found, and that method's act
    // runs.
    return 0;
}

int am_PlanBetriebUpgraden(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || requester != 0 || sub != 0 || p->art == 3 || b1->kind != AM_K_NONE)
        return 0;
    uint32_t low, high;
    maskOf(kWorkshopUpgrade, &low, &high);
    int32_t id = -1;
    if (!amt_FindBuilding(p, 4, low, high, 0, 100, &id))
        return 0;
    // The finder's fallback passes any building: only his own of these categories serve.
    const GebaeudeInst* g = gm_GetGebaeude(id);
    if (!g || g->besitzer != p->index || !inList(am_Category(g), kWorkshopUpgrade))
        return 0;
    return partRequest(p, g, b1, b2);
}

int am_ActBetriebUpgraden(Spieler*, AmParamBlock*, AmParamBlock*)
{
    return 0;
}

// ---- "Betrieb bauen" ------------------------------------------------------------------------------

int am_PlanBetriebBauen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || requester != 0 || p->art == 3)
        return 0;
    if (!((sub == 0 && b1->kind == AM_K_NONE) || (sub == 1 && b1->kind == AM_K_GEBPROT)))
        return 0;
    const int32_t B = budget(p);
    // How many level 1 workshops a person may own before he stops founding further ones.
    const int small = p->art == 5 ? 3 : 2;
    int S = 0, N = 0, N1 = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        const int line = g.prot && g.besitzer == p->index ? gm_GetBerufOfGebaeude(am_Category(&g)) : 0;
        if (line < 1 || line > 15)
            continue;
        const int level = am_Level(g.prot);
        S += level;
        ++N;
        N1 += level == 1 ? 1 : 0;
    }
    const GebaeudeInst* home = gm_Wohnung(p);
    // The residence has to keep pace with the workshops. A home one level above prototype 4 counts
    // 2: with S = 7 the ratio is 0.29 and the residence goes first, with S = 6 it is 0.333 and the
    // workshops go on. Prototype 7 is exempt.
    if (S > 0 &&
        (!home || (home->prot != 7 && float(am_Level(home->prot) - am_Level(4) + 1) / float(S) < 0.33f))) {
        AmParamBlock c1{}, c2{};
        // Local blocks keep a failed residence plan from spoiling the request. Requester 19 is
        // this method, but the answer is 17 or 51.
        const int found = am_PlanWohnsitzBauen(19, p, 0, &c1, &c2);
        if (found) {
            *b1 = c1;
            *b2 = c2;
            return found;
        }
    }
    // A request that names a prototype can only end in the residence step above.
    if (b1->kind != AM_K_NONE)
        return 0;
    int remembered = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        const GebaeudeProt* gp = g.prot ? protOf(g.prot) : nullptr;
        if (!gp || g.besitzer != p->index || (g.flags & 0x41) || gp->stufe >= gp->maxStufe)
            continue;
        const int line = gm_GetBerufOfGebaeude(gp->kategorie);
        const int grade = line >= 1 && line <= 16 ? gm_GetGrad(gm_GetSpielerGrad(p->index, line)) : 0;
        // The person's grade in the line limits the level: grade 3 allows level 2, so a level 1
        // workshop may grow and a level 2 one may not. Grade 0 allows none.
        if (grade == 0 || gp->stufe >= (grade + 1) / 2)
            continue;
        if (line == 7) {
            remembered = g.prot + 1;
            continue;
        }
        const int32_t price = int32_t(eval_GebaeudePrototypWert(g.prot + 1) * 0.3f);
        if (price <= B) {
            *b1 = am_Block(AM_K_GEBPROT, g.prot + 1, 1);
            *b2 = am_Block(AM_K_GEBAEUDE, g.id, 1);
            return 19;
        }
        return constructionCredit(19, p, sub, price, B, b1, b2);
    }
    if ((p->stateFlags & AM_FOUNDED_WORKSHOP) || N > 3)
        return 0;
    int prot = remembered;
    if (!prot) {
        // Someone who already has level 1 workshops founds another only on every eighth day, which
        // spreads the persons over the days: id 13 gets days 5, 13 and 21. A remembered prototype
        // skips this test.
        if (N1 >= 1 && (N1 > small || Jetzt.tag % 8 != p->id % 8))
            return 0;
        prot = gm_GetBerufNummer(p->beruf);
        if (!prot)
            return 0;
    }
    *b1 = am_Block(AM_K_GEBPROT, prot, 1);
    *b2 = AmParamBlock{};
    if (amt_FindBauplatz(0, p, sub, b1, b2, true)) {
        const int32_t price = eval_GetBaupreis(p, prot);
        return price <= B ? 19 : constructionCredit(19, p, sub, price, B, b1, b2);
    }
    const int category = gm_BerufToGebaeude(gm_GetBeruf(p->beruf));
    // Without a site an offered workshop will do, up to the level his grade allows: grade 4 gives
    // 2. Category 16 has a fixed limit of 3.
    const int limit = category == 16 ? 3 : (gm_GetGrad(p->beruf) + 1) / 2;
    for (int i = 0; category && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || am_Category(g) != category || am_Level(g->prot) > limit || !(g->flags & 0x2))
            continue;
        const HeEvent* offer = offerOf(g);
        if (!offer)
            continue;
        const int32_t price = offerPrice(offer);
        if (price > B)
            return offerCredit(19, p, sub, g, price, B, b1, b2);
        *b1 = am_Block(AM_K_GEBAEUDE, g->id, 1);
        *b2 = am_Block(AM_K_ANGEBOT, offer->serial);
        return 19;
    }
    return 0;
}

int am_ActBetriebBauen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2)
        return 0;
    if (b1->kind == AM_K_GEBAEUDE && b2->kind == AM_K_ANGEBOT) {
        // The plan stored the serial of the offer, so the act takes exactly that offer. The type
        // is compared again before the price is read from its data.
        HeEvent* offer = he_FindSerial(b2->a);
        if (!offer || offer->type != kSale || !gm_GetGebaeude(b1->a))
            return 0;
        gm_BuyGebaeude(b1->a, p->id, offerPrice(offer), he_Handle(offer), 1);
        return 19;
    }
    if (b1->kind != AM_K_GEBPROT || !protOf(b1->a))
        return 0;
    if (b2->kind == AM_K_GEBAEUDE) {
        if (!gm_GetGebaeude(b2->a))
            return 0;
        enlarge("building_upgrade", p->id, p->id, b1->a, b2->a);
        return 19;
    }
    if (!amt_ExecGebaeudeBauen(p, b1, b2))
        return 0;
    // Set only after a new building, not after a purchase or an enlargement. While it is set, the
    // plan above founds or buys no workshop.
    cm_RequestSetFlags(p->id, AM_PERSON_FLAGS, 4, AM_FOUNDED_WORKSHOP, 0);
    return 19;
}

// ---- "Kredit Nehmen" ---------------------------------------------------------------------------------

int am_PlanKreditNehmen(int requester, Spieler* p, int, AmParamBlock* b1, AmParamBlock* b2)
{
    // Drawn before the tests, so refused requests use up a random number too; moving it would
    // shift every later draw.
    const int stride = am_Stride256[rnd_Int(16)];
    if (!p || !b1 || !b2 || p->art == 3 || (requester != 16 && requester != 17 && requester != 19))
        return 0;
    // The person's running credits: events 35 that name him as the borrower.
    int running = 0;
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, kCredit};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
        running += gm_GetI32(e->data, 4) == p->id ? 1 : 0;
    // Each running credit makes a refusal likelier: one in ten without any, four in ten with
    // three, certain from nine on.
    if (rnd_Int(10) < running + 1)
        return 0;
    if (b1->kind != AM_K_GELD)
        return 0;
    GebaeudeInst* lender = nullptr;
    int i = rnd_Int(GM_MAX_GEBAEUDE);
    // Starts at a random building and jumps by the stride, so that no bank is favoured by its
    // place in the table. The stride must share no factor with the table size, or some buildings
    // are not reached.
    for (int n = 0; n < GM_MAX_GEBAEUDE && !lender; ++n, i = (i + stride) % GM_MAX_GEBAEUDE) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot && g->besitzer != p->index && am_Category(g) == kBank)
            lender = g;
    }
    if (!lender)
        return 0;
    GmKreditAngebot offers[3] = {};
    const int count = gm_CreditOffers(p->index, lender, offers, 3);
    AipLawRow law{};
    // Without the hook or the law row L is 0, which makes all scores negative; a law value of 2 or
    // less thus ends in no credit.
    const float L = aip_Hooks.lawRow && aip_Hooks.lawRow(kCreditLawRow, &law) ? float(law.cur) : 0.0f;
    int best = -1;
    double bestScore = 0.0;
    for (int k = 0; k < count && k < 3; ++k) {
        // The amount must exceed the gap, not just equal it. With L = 9, 1000 over a term of 12 at
        // interest 10 scores 1200, and at interest 5 it scores 2400 and wins.
        const GmKreditAngebot& o = offers[k];
        // An offer without interest scores as none (the formula would divide by zero).
        const double score = o.betrag > b1->b && o.zins != 0
                                 ? double(o.betrag) * double(o.laufzeit) * double(L - 2.0f) / (7.0 * double(o.zins))
                                 : -1.0;
        if (score > 0.0 && score > bestScore) {
            best = k;
            bestScore = score;
        }
    }
    if (best < 0)
        return 0;
    *b1 = am_Block(AM_K_GEBAEUDE, lender->id, -1);
    *b2 = am_Block(AM_K_KREDIT, offers[best].betrag, offers[best].laufzeit);
    b2->d = offers[best].zins;
    return 51;
}

int am_ActKreditNehmen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_GEBAEUDE || b2->kind != AM_K_KREDIT)
        return 0;
    const GebaeudeInst* lender = gm_GetGebaeude(b1->a);
    // The event below is addressed to the owner of the bank, so a bank without one cannot lend.
    const Spieler* owner = lender ? gm_SpielerAt(lender->besitzer) : nullptr;
    if (!owner)
        return 0;
    cm_RequestGroupBegin("AI Kredit");
    cm_RequestPayChecked(p->id, lender->id, eval_CurrentMarket(), b2->a);
    AmRequest(kCredit, owner->id, lender->id, 18)
        .dueNow()
        .word(0, lender->id)
        .word(4, p->id)
        .word(8, b2->a)
        .word(12, b2->b)
        .word(20, b2->d)
        .send();
    // A b of -1, which the plan above sets, means that no building's allowance is raised.
    if (GebaeudeInst* g = b1->b != -1 ? gm_GetGebaeude(b1->b) : nullptr) {
        const int32_t allowance = g->wert57 + b2->a;
        cm_DeltaBegin(g, g->id);
        cm_DeltaAdd(4, 1, int(offsetof(GebaeudeInst, wert57)), &allowance);
        cm_RequestApplyDelta();
    }
    cm_RequestGroupEnd("AI Kredit");
    // A credit counts as no step carried out: the planner applies no desire changes.
    return 0;
}
