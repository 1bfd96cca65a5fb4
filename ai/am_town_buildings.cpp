// The town building methods of office holders: the mayor's lodgings, town hall and
// dungeon, the master builder's wells and a guild master's guild hall, paid from
// the town's or the guild's treasury.
#include "ai/ai_planning.h"
#include "ai/am_methods.h"
#include "ai/am_planner.h"
#include "ai/am_support.h"
#include "ai/amt_build.h"
#include "ai/amt_contacts.h"
#include "base/random.h"
#include "world/cm_money.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/stat_city.h"

namespace {

// Keeps up and extends public buildings for the mayor, the master builder and the guild masters.
// The plan functions check the office, look at condition and treasury cash, and try the cheaper
// steps before enlarging or building. They return their own method number with filled blocks, the
// planner's number for a repair or part, or 0. The act functions test office or blocks again, then
// send the work as requests. Block kinds carry the choice between them: two AM_K_GEBAEUDE blocks
// mean an enlargement, AM_K_GEBPROT with AM_K_BAUPLATZ a new building.
enum { kMayor = 15, kBuilder = 10, kLodging = 1, kWell = 3, kTownHall = 15, kDungeon = 6 };
enum { kTownTreasury = 277, kGuildTreasury = 322, kGuildKeep = 80000, kGuildMethod = 57 };
enum { kGemeinheit = 10 };

float value(int prot)
{
    return eval_GebaeudePrototypWert(prot);
}

int repairLevel(int condition)
{
    // The worse the condition, the larger the repair asked for: 20 gives 50, 50 gives 30 and 80
    // gives 10.
    return condition <= 32 ? 50 : condition <= 65 ? 30 : 10;
}

int condition(const GebaeudeInst* g)
{
    // The byte is read as signed, so stored values from 128 up compare as negative.
    return int8_t(g->zustand);
}

// The repair request: "Repair Building" plans it with the treasury as payer.
int repairRequest(Spieler* p, const GebaeudeInst* g, const ObjektInst* treasury, int32_t cash, AmParamBlock* b1,
                  AmParamBlock* b2)
{
    AmParamBlock c1 = am_Block(AM_K_GEBAEUDE, g->id, 1);
    c1.d = repairLevel(condition(g));
    // The second block names the payer and its cash, so the planned repair draws on the treasury
    // and not on the office holder.
    AmParamBlock c2 = am_Block(AM_K_OBJEKT, treasury ? treasury->id : -1, cash);
    c2.d = 1;
    // Without a treasury the planner is not asked. On 0 the caller's blocks are unchanged, so
    // callers can go on to their next option.
    const int found = treasury ? am_PlanMethod(15, p->index, 0, &c1, &c2) : 0;
    if (found) {
        *b1 = c1;
        *b2 = c2;
    }
    return found;
}

ObjektInst* townTreasury()
{
    return gm_GetKontorLager(1);
}

float homelessShare()
{
    CityInfo info{};
    stat_GetCityInfo(&info);
    return info.werte[3];
}

float baselineProsperity()
{
    CityInfo info{};
    stat_GetCityInfo(&info);
    return info.werte[6];
}

bool mayorUrgent(const Spieler* p)
{
    // Compares the homeless share with the mayor's own profile: 3 gives a limit of 0.4, while 2 or
    // less makes any positive share urgent.
    return (p->profil[kGemeinheit][0] - 2.0f) * 0.4f < homelessShare();
}

// A town building of the category found by the building picker (its fallback passes
// any building, so the category is checked again).
GebaeudeInst* pickTownBuilding(const Spieler* p, int category)
{
    int32_t id = -1;
    // The picker takes categories as two 32-bit masks. Category 15 sets bit 15 of the low word; 40
    // would set bit 8 of the high one.
    const uint32_t low = category < 32 ? 1u << category : 0, high = category < 32 ? 0 : 1u << (category % 32);
    if (!amt_FindBuilding(p, 2, low, high, 0, 100, &id))
        return nullptr;
    GebaeudeInst* g = gm_GetGebaeude(id);
    return g && am_Category(g) == category ? g : nullptr;
}

// The town hall's and the dungeon's plan: repair, part, then the enlargement.
int planTownHall(int self, int category, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || sub != 0 || p->officeType != kMayor || b1->kind != AM_K_NONE)
        return 0;
    GebaeudeInst* g = pickTownBuilding(p, category);
    if (!g)
        return 0;
    const ObjektInst* treasury = category == kTownHall ? am_Below(g, kTownTreasury) : townTreasury();
    const int32_t cash = am_TreasuryCash(treasury);
    // The limit is drawn from 37 to 100: condition 36 always asks for repair, 100 never does. Flag
    // 0x4 rules it out. If the planner finds nothing, the plan goes on to the parts.
    if (!(g->flags & 0x4) && condition(g) < rnd_Int(64) + 37)
        if (const int found = repairRequest(p, g, treasury, cash, b1, b2))
            return found;
    if (const int found = am_PartRequest(p, g, b1, b2))
        return found;
    if (g->flags & 0x41)
        return 0;
    // Each building has three prototypes in a row: 36 to 38 for the town hall, 17 to 19 for the
    // dungeon. The last one has no successor and ends the plan.
    const int first = category == kTownHall ? 36 : 17;
    int target, r, threshold;
    if (g->prot == first) {
        target = first + 1;
        r = rnd_Int(512);
        threshold = 1250;
    } else if (g->prot == first + 1) {
        target = first + 2;
        r = rnd_Int(1024);
        threshold = 5000;
    } else {
        return 0;
    }
    // The draw softens the prosperity limit. The first step can succeed from 739 (739 + 511 =
    // 1250) and is certain from 1250; the second can from 3977. In addition, 40 percent of the
    // target's value must be in the treasury.
    if (float(r) + baselineProsperity() < float(threshold) || float(cash) < 0.4f * value(target))
        return 0;
    *b1 = am_Block(AM_K_GEBAEUDE, target, 1);
    *b2 = am_Block(AM_K_GEBAEUDE, g->id, 1);
    return self;
}

int actTownHall(int self, const char* label, Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    const ObjektInst* treasury = townTreasury();
    // Checked again before spending: the building must still be found, and the target must be a
    // valid prototype number.
    if (!p || !b1 || !b2 || !treasury || p->officeType != kMayor || b1->kind != AM_K_GEBAEUDE ||
        b2->kind != AM_K_GEBAEUDE || !gm_GetGebaeude(b2->a) || b1->a <= 0 || b1->a >= GM_MAX_GEBPROT)
        return 0;
    am_Enlarge(label, treasury->id, p->id, b1->a, b2->a);
    return self;
}

// A new town building in the town's name, paid whole from the town treasury.
int buildForTown(int self, const char* label, AmParamBlock* b1, AmParamBlock* b2, const ObjektInst* treasury)
{
    const Spieler* town = am_TownPerson();
    if (!town || b1->kind != AM_K_GEBPROT || b2->kind != AM_K_BAUPLATZ)
        return 0;
    cm_RequestGroupBegin(label);
    // The group has to be closed on this way out too, since it was opened before the building was
    // tried.
    if (!amt_ExecGebaeudeBauen(town, b1, b2)) {
        cm_RequestGroupEnd(label);
        return 0;
    }
    // The treasury stands as payer, with -1 in the payee's place, and is charged the prototype's
    // full value.
    cm_RequestPayChecked(-1, treasury->id, eval_CurrentMarket(), int32_t(value(b1->a)));
    cm_RequestGroupEnd(label);
    return self;
}

int guildCategory(int guildOffice)
{
    switch (guildOffice) {
    case 30: return 23;
    case 31: return 24;
    case 32: return 25;
    // Every other office lands here as well, not just 33, so the category alone proves no guild
    // office; am_PlanUpgradeZunft tests the range 30 to 33 first.
    default: return 26;
    }
}

}  // namespace

// ---- "Buergermeister" -------------------------------------------------------------------------

int am_ScoreBuergermeister(float* sh, float* lo, int slot, Spieler* p, int sub, AmParamBlock* b1,
                           AmParamBlock* b2)
{
    if (!p || sub != 0 || p->officeType != kMayor) {
        *sh = *lo = -1e30f;
        return 0;
    }
    if (!mayorUrgent(p))
        return amt_ScoreDesires(sh, lo, slot, p, sub, b1, b2);
    // Under housing pressure the short scoring is used and both results are tripled.
    amt_ScoreDesiresShort(sh, lo, slot, p, sub, b1, b2);
    *sh *= 3.0f;
    *lo *= 3.0f;
    return 1;
}

int am_PlanBuergermeister(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || requester != 0 || sub != 0 || p->officeType != kMayor || !gm_GetCityBuilding(1))
        return 0;
    const ObjektInst* treasury = townTreasury();
    const int32_t cash = am_TreasuryCash(treasury);
    const GebaeudeInst *worn = nullptr, *one = nullptr, *two = nullptr;
    // One pass gathers the candidates: the most worn lodging below condition 80, and the last one
    // seen of prototypes 1 and 2. Lodgings with any bit of 0x45 are left out.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || am_Category(g) != kLodging || (g->flags & 0x45))
            continue;
        if (condition(g) < 80 && (!worn || condition(g) < condition(worn)))
            worn = g;
        if (g->prot == 1)
            one = g;
        else if (g->prot == 2)
            two = g;
    }
    if (mayorUrgent(p)) {
        // Prototype 1 is enlarged before prototype 2, each by one step: 1 becomes 2, 2 becomes 3.
        const GebaeudeInst* lodging = one ? one : two;
        if (lodging) {
            const int target = lodging->prot + 1;
            *b1 = am_Block(AM_K_GEBAEUDE, target);
            // Enlarging asks for 40 percent of the target's value, while a new lodging below needs
            // 120 percent, which leaves a fifth over after the full price is paid.
            if (float(cash) < 0.4f * value(target))
                return 0;
            b1->b = 1;
            *b2 = am_Block(AM_K_GEBAEUDE, lodging->id, 1);
            return 46;
        }
        if (float(cash) < 1.2f * value(1))
            return 0;
        *b1 = am_Block(AM_K_GEBPROT, 1, 1);
        *b2 = AmParamBlock{};
        return amt_FindBauplatz(0, p, 1, b1, b2, true) ? 46 : 0;
    }
    // Without pressure only repair is left. Below 66 it is always tried; at 79 it takes a draw of
    // 14 or more.
    if (worn && condition(worn) - rnd_Int(32) < 66)
        return repairRequest(p, worn, treasury, cash, b1, b2);
    return 0;
}

int am_ActBuergermeister(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    const ObjektInst* treasury = townTreasury();
    if (!p || !b1 || !b2 || !treasury || p->officeType != kMayor)
        return 0;
    // The kind of b2 separates the two plans: a building there means enlargement, anything else
    // goes to buildForTown, which checks for a site itself.
    if (b2->kind == AM_K_GEBAEUDE)
        return actTownHall(46, "upgr_arbeiter_unterk", p, b1, b2);
    return buildForTown(46, "bau_arbeiter_unterk", b1, b2, treasury);
}

// ---- "Baumeister" -------------------------------------------------------------------------------

int am_PlanBaumeister(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || requester != 0 || sub != 0 || Jetzt.tag < 4 || p->officeType != kBuilder)
        return 0;
    const ObjektInst* treasury = am_Below(gm_GetCityBuilding(1), kTownTreasury);
    const int32_t cash = am_TreasuryCash(treasury);
    // The reserve asked for changes with each call, from 32000 up to 127968.
    if (!treasury || cash < (rnd_Int(3000) + 1000) * 32)
        return 0;
    const GebaeudeInst *eight = nullptr, *nine = nullptr;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || am_Category(g) != kWell)
            continue;
        // The limit is drawn anew for each well, and the first repair the planner accepts ends the
        // scan, before any enlargement is considered.
        if (!(g->flags & 0x4) && condition(g) < rnd_Int(64) + 37)
            if (const int found = repairRequest(p, g, treasury, cash, b1, b2))
                return found;
        if (g->flags & 0x41)
            continue;
        if (g->prot == 8 && !eight)
            eight = g;
        else if (g->prot == 9 && !nine)
            nine = g;
    }
    // Enlarging or building goes ahead in only one of eight calls; repairs above are not held back
    // by this.
    if (rnd_Int(8) != 0)
        return 0;
    // The first prototype 8 found comes before the first 9, and each moves up one step. With
    // neither available, a new well of prototype 8 is planned.
    if (const GebaeudeInst* well = eight ? eight : nine) {
        *b1 = am_Block(AM_K_GEBAEUDE, well->prot + 1, 1);
        *b2 = am_Block(AM_K_GEBAEUDE, well->id, 1);
        return 47;
    }
    *b1 = am_Block(AM_K_GEBPROT, 8, 1);
    *b2 = AmParamBlock{};
    return amt_FindBauplatz(0, p, 1, b1, b2, true) ? 47 : 0;
}

int am_ActBaumeister(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    const ObjektInst* treasury = townTreasury();
    if (!p || !b1 || !b2 || !treasury || p->officeType != kBuilder)
        return 0;
    if (b2->kind == AM_K_GEBAEUDE) {
        // Both blocks must name buildings here, and the target number is range checked before the
        // treasury is charged.
        if (b1->kind != AM_K_GEBAEUDE || !gm_GetGebaeude(b2->a) || b1->a <= 0 || b1->a >= GM_MAX_GEBPROT)
            return 0;
        am_Enlarge("upgr_brunnen", treasury->id, p->id, b1->a, b2->a);
        return 47;
    }
    return buildForTown(47, "bau_brunnen", b1, b2, treasury);
}

// ---- "Buergermeister upgrade", "Buergermeister Rathaus", "Buergermeister Kerker" ----------------

int am_PlanBuergermeisterUpgrade(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || sub != 0 || p->officeType != kMayor || b1->kind != AM_K_NONE)
        return 0;
    // Asks the picker up to four times, since a pick may have no owner or need no part.
    for (int n = 0; n < 4; ++n) {
        const GebaeudeInst* g = pickTownBuilding(p, kLodging);
        if (g && g->besitzer != GM_NO_SPIELER)
            if (const int found = am_PartRequest(p, g, b1, b2))
                return found;
    }
    return 0;
}

int am_ActBuergermeisterUpgrade(Spieler*, AmParamBlock*, AmParamBlock*)
{
    // The plan hands back the method found by am_PartRequest and never a number of its own, so
    // there is nothing to carry out here.
    return 0;
}

int am_PlanBuergermeisterRathaus(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    return planTownHall(49, kTownHall, p, sub, b1, b2);
}

int am_ActBuergermeisterRathaus(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    return actTownHall(49, "upgr_rathaus", p, b1, b2);
}

int am_PlanBuergermeisterKerker(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    return planTownHall(60, kDungeon, p, sub, b1, b2);
}

int am_ActBuergermeisterKerker(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    return actTownHall(60, "upgr_kerker", p, b1, b2);
}

// ---- "Upgrade Zunft" ------------------------------------------------------------------------------

int am_ScoreUpgradeZunft(float* sh, float* lo, int slot, Spieler* p, int sub, AmParamBlock* b1,
                         AmParamBlock* b2)
{
    *sh = *lo = -100.0f;
    if (!p || sub != 0) {
        *sh = *lo = -1e30f;
        return 0;
    }
    const GebaeudeInst* hall = am_FirstOfCategory(guildCategory(p->guildOffice));
    if (!hall)
        return 0;
    const int r = rnd_Int(16);
    // From condition 65 on the normal scoring applies, below 50 the tripled one; in between the
    // draw decides.
    if (condition(hall) >= r + 50)
        return amt_ScoreDesires(sh, lo, slot, p, sub, b1, b2);
    amt_ScoreDesiresShort(sh, lo, slot, p, sub, b1, b2);
    *sh *= 3.0f;
    *lo *= 3.0f;
    return 1;
}

int am_PlanUpgradeZunft(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || requester != 0 || sub != 0 || b1->kind != AM_K_NONE || p->guildOffice < 30 ||
        p->guildOffice > 33)
        return 0;
    const GebaeudeInst* hall = am_FirstOfCategory(guildCategory(p->guildOffice));
    const ObjektInst* treasury = am_Below(hall, kGuildTreasury);
    if (!hall || !treasury)
        return 0;
    const int32_t G = am_TreasuryCash(treasury);
    int32_t need = 0;
    float factor = 0.25f;
    const int r = rnd_Int(16);
    // This draw is separate from the one in the score function, so a hall scored as urgent may
    // still skip repair here.
    if (condition(hall) < r + 50 && !(hall->flags & 0x4)) {
        if (const int found = repairRequest(p, hall, treasury, G, b1, b2))
            return found;
        // Reached when the planner offers no repair. If the treasury is short of the cost, the sum
        // plus 32 becomes the donation wanted, and the part and enlargement steps are skipped.
        const int32_t cost = amt_BuildingValueShare(hall, repairLevel(condition(hall)));
        if (G < cost)
            need = cost + 32;
    }
    if (need == 0) {
        int part = 0;
        int32_t room = -1;
        if (amt_NextUpgradePart(&part, &room, hall) && part != 0) {
            const int32_t price = int32_t(eval_GetPreis(part, eval_CurrentMarket()));
            if (price <= G) {
                AmParamBlock c1 = am_Block(AM_K_OBJPROT, part, 1);
                // Tells the planner who pays: the treasury's id goes in c, and its cash in d of
                // the second block. The place is the given room, or the hall itself when room is
                // -1.
                c1.c = treasury->id;
                c1.d = kGuildMethod;
                AmParamBlock c2 = room == -1 ? am_Block(AM_K_GEBAEUDE, hall->id, 1) : am_Block(AM_K_OBJEKT, room, 1);
                c2.d = G;
                const int found = am_PlanMethod(kGuildMethod, p->index, 1, &c1, &c2);
                if (found) {
                    *b1 = c1;
                    *b2 = c2;
                }
                return found;
            }
            need = price + 32;
        } else {
            const GebaeudeProt& gp = lpGebaeudePROT[hall->prot];
            if ((hall->flags & 0x45) || gp.stufe >= gp.maxStufe)
                return 0;
            // Reckoned from the present prototype's value: 50000 gives 20001. The treasury must
            // hold more than this, not just as much.
            const int32_t cost = int32_t(0.4f * value(hall->prot) + 1.0f);
            if (cost < G) {
                *b1 = am_Block(AM_K_GEBAEUDE, hall->prot + 1, 1);
                b1->c = hall->id;
                *b2 = am_Block(AM_K_OBJEKT, treasury->id, 1);
                return kGuildMethod;
            }
            need = cost + 32;
            // For an enlargement the guild master gives up to half of his spare cash, for repairs
            // and parts only a quarter.
            factor = 0.5f;
        }
    }
    // The donation: the guild master keeps 80000 of his own.
    const int32_t cash = am_Cash(p);
    // With 100000 in cash, 20000 is spare, which covers a need of 5000 at a quarter or 10000 at a
    // half. A larger need is refused, not paid in part.
    if (cash < kGuildKeep || int32_t(float(cash - kGuildKeep) * factor) < need)
        return 0;
    *b1 = am_Block(AM_K_OBJEKT, treasury->id);
    b1->d = 1;
    *b2 = am_Block(AM_K_GELD, 0, need);
    return kGuildMethod;
}

int am_ActUpgradeZunft(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2)
        return 0;
    // Donation: an object and a sum of money. The treasury receives and the guild master pays, the
    // reverse of the enlargement below.
    if (b1->kind == AM_K_OBJEKT && b2->kind == AM_K_GELD && b2->b != 0) {
        if (!gm_GetObjekt(b1->a))
            return 0;
        cm_RequestPayChecked(b1->a, p->id, eval_CurrentMarket(), b2->b);
        return kGuildMethod;
    }
    // Enlargement: b1 holds the new prototype in a and the hall in c, and b2 the paying treasury.
    // Mixing up a and c would enlarge the wrong building.
    if (b1->kind == AM_K_GEBAEUDE && b2->kind == AM_K_OBJEKT) {
        if (!gm_GetGebaeude(b1->c) || !gm_GetObjekt(b2->a) || b1->a <= 0 || b1->a >= GM_MAX_GEBPROT)
            return 0;
        am_Enlarge("upgr_ai_zunfthaus", b2->a, p->id, b1->a, b1->c);
        return kGuildMethod;
    }
    return 0;
}
