// The office, privilege, guild and regulars' table methods: applications, the
// privileges of an office and private actions, a seat at a tavern's regulars'
// table, and a guild master's price actions, unrest and level-3 actions.
#include <algorithm>

#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "ai/aip_private.h"
#include "ai/am_methods.h"
#include "ai/am_office_hooks.h"
#include "ai/am_planner.h"
#include "ai/am_support.h"
#include "ai/amt_build.h"
#include "ai/amt_contacts.h"
#include "base/random.h"
#include "platform/bytes.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/gm_wealth.h"

namespace {

// Chooses and carries out the political steps of computer persons: applying for an office, using
// privileges, sitting at a tavern table and acting as a guild master. Plans read the office and
// guild tables through hooks, and a hook that is not set simply yields no step. The chosen target
// goes into block 1, with an action code, direction or cost in b or d, and the act passes it on as
// a small record or a command. The council searches at the end serve the level 3 guild plan.
enum { kTavern = 55, kGuildLines = 7, kLevelsTried = 5 };
enum : uint32_t { kNoop = 0x6E6F6F70u };

// Without the hook the answer is 0, and since the guild plans ask for exactly 1, they then stay
// idle.
int guildGate(int level, const Spieler* p)
{
    return am_OfficeHooks.canGuildAction ? am_OfficeHooks.canGuildAction(level, p) : 0;
}

// Both outputs are set to 0 before the lookup, so they are defined even when it fails. Type 0
// means no office.
bool officeRow(int type, int* council, int* rank)
{
    *council = *rank = 0;
    return type != 0 && ai_PolHooks.officeType && ai_PolHooks.officeType(type, council, rank);
}

float favour(const Spieler* a, const Spieler* b)
{
    return gm_GetFavour(a->index, b->index, 1);
}

// The code travels in b, where the act also looks for the join and leave codes.
AmParamBlock noop()
{
    AmParamBlock k = am_Block(AM_K_NONE, -1);
    k.b = int32_t(kNoop);
    return k;
}

struct Table {
    GebaeudeInst* tavern;
    ObjektInst* table;
};

// A seat holding -1 is free; any other value is the id of the sitter.
bool hasFreeSeat(const ObjektInst* t)
{
    for (int ofs : cm_StammtischPlatz)
        if (gm_GetI32(t, ofs) == -1)
            return true;
    return false;
}

bool seats(const ObjektInst* t, int32_t id)
{
    for (int ofs : cm_StammtischPlatz)
        if (gm_GetI32(t, ofs) == id)
            return true;
    return false;
}

// The council levels in the order of the person's office, shuffled by six rounds of
// swaps within each half.
void councilOrder(const Spieler* p, int order[6])
{
    static const int kOrders[4][6] = {
        {1, 2, 3, 4, 5, 6}, {5, 6, 1, 2, 3, 4}, {6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6}};
    // A pending application counts before the office held, and that before the highest one
    // reached.
    const int office = p->appliedOffice ? p->appliedOffice : p->officeType ? p->officeType : p->highestOffice;
    int group = 0, council, rank;
    // Three ranks share one row: rank 5 gives group 1, which starts with levels 5 and 6. Ranks
    // from 10 on stay in the last row, and no office gives row 0.
    if (office && officeRow(office, &council, &rank) && rank >= 1)
        group = std::min((rank - 1) / 3, 3);
    std::copy(kOrders[group], kOrders[group] + 6, order);
    // Swaps stay within positions 0 to 2 and 3 to 5, so the preferred half keeps its place at the
    // front.
    for (int round = 0; round < 6; ++round) {
        const int a = rnd_Int(3), b = rnd_Int(3);
        std::swap(order[a], order[b]);
        const int c = rnd_Int(3), d = rnd_Int(3);
        std::swap(order[3 + c], order[3 + d]);
    }
}

// The holders of a council level's held offices (persons that exist).
int holdersOf(int level, Spieler* out[6])
{
    AiHeldOffice held[6];
    const int n = ai_PolHooks.heldOffices ? ai_PolHooks.heldOffices(level, 6, held) : 0;
    int k = 0;
    for (int i = 0; i < n && i < 6; ++i)
        if (Spieler* s = am_Person(held[i].holderId))
            out[k++] = s;
    // A level with two held offices or fewer is reported as -1. With more, the count can still be
    // 0 if no holder exists as a person, so callers must test for both.
    return n > 2 ? k : -1;
}

}  // namespace

// ---- "Amtsbewerbung" ----------------------------------------------------------------------------

int am_ScoreAmtsbewerbung(float* sh, float* lo, int slot, Spieler* p, int sub, AmParamBlock* b1,
                          AmParamBlock* b2)
{
    // The huge negative value keeps the method from being chosen.
    if (!p || sub != 0) {
        *sh = *lo = -1e30f;
        return 0;
    }
    amt_ScoreDesires(sh, lo, slot, p, sub, b1, b2);
    // Someone who once had an office and now holds none wants one ten times as much.
    const float f = p->highestOffice != 0 && p->officeType == 0 ? 10.0f : 1.0f;
    *sh *= f;
    *lo *= f;
    return 1;
}

int am_PlanAmtsbewerbung(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || sub != 0)
        return 0;
    // Applying needs a standing of 2. Below that the plan looks for a way to the title, with
    // itself (10) as requester, and returns the method found.
    if (p->stand < 2) {
        AmParamBlock c1 = am_Block(AM_K_TITEL, 2, 1), c2{};
        c1.share = 0.44f;
        const int found = am_PlanMethod(10, p->index, 1, &c1, &c2);
        if (found) {
            *b1 = c1;
            *b2 = c2;
        }
        return found;
    }
    // Applies only from hour 13 on, without a pending application, and if his expected end lies
    // more than 2 beyond his age: an estimate of 70 passes at 67 and fails at 68.
    if (Jetzt.stunde <= 12 || p->appliedOffice != 0 || gm_EstimateLebensende(p) - int(p->alter) <= 2)
        return 0;
    AmOpenOffice open[2] = {};
    const int n = am_OfficeHooks.openOffices ? std::min(am_OfficeHooks.openOffices(p, 2, open), 2) : 0;
    if (n > 0) {
        const int type = open[rnd_Int(n)].type;
        if (type < 1 || type > 27)
            return 0;
        *b1 = am_Block(AM_K_AMT, type);
        return 10;
    }
    // With no office open, one time in four he turns to privilege 18 instead. The answer 39 then
    // hands the blocks to the act of "UseAmt".
    if (rnd_Int(4) != 0)
        return 0;
    // Copies are passed, so the caller's blocks stay as they were if no action is found.
    AmParamBlock c1 = am_Block(AM_K_PRIVILEG, 18), c2 = *b2;
    if (!aip_ChoosePrivateAction(requester, p, 0, &c1, &c2))
        return 0;
    *b1 = c1;
    *b2 = c2;
    return 39;
}

int am_ActAmtsbewerbung(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || b1->kind != AM_K_AMT || !am_OfficeHooks.apply)
        return 0;
    // The hook reports failure by a negative number; 0 is a success.
    return am_OfficeHooks.apply(p, b1->a) >= 0 ? 10 : 0;
}

// ---- "UseAmt" and "UsePrivs" --------------------------------------------------------------------

int am_PlanUseAmt(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || requester != 0 || sub != 0)
        return 0;
    *b1 = AmParamBlock{};
    // The emptied block names no privilege, which leaves the choice to the chooser, unlike the
    // application plan that asks for 18.
    return aip_ChoosePrivateAction(0, p, 0, b1, b2) ? 39 : 0;
}

int am_ActUseAmt(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    return p && b1 && b2 && aip_UsePrivateAction(p, b1, b2) ? 39 : 0;
}

int am_PlanUsePrivs(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || requester != 0 || sub != 0)
        return 0;
    *b1 = AmParamBlock{};
    return aip_NpcChoose(0, p, 0, b1, b2) ? 45 : 0;
}

int am_ActUsePrivs(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    return p && b1 && b2 && aip_NpcUsePrivateAction(p, b1, b2) ? 45 : 0;
}

// ---- "Stammtisch" ----------------------------------------------------------------------------------

int am_PlanStammtisch(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    // Drawn ahead of the tests, so the random sequence moves on even for a refused request.
    const int stride = am_Stride256[rnd_Int(16)];
    if (!p || !b1 || !b2 || (p->stateFlags & AM_STAMMTISCH_DONE) || requester != 0 || sub != 0)
        return 0;
    Table found[4];
    int n = 0;
    int i = rnd_Int(GM_MAX_GEBAEUDE);
    // Collects up to four tables in taverns that others own, from a random start so that the same
    // taverns do not always come first.
    for (int k = 0; k < GM_MAX_GEBAEUDE && n < 4; ++k, i = (i + stride) % GM_MAX_GEBAEUDE) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot != kTavern || g->besitzer == GM_NO_SPIELER || g->besitzer == p->index ||
            !gm_SpielerAt(g->besitzer))
            continue;
        if (ObjektInst* t = am_Below(g, GM_PROT_STAMMTISCH))
            found[n++] = Table{g, t};
    }
    if (n == 0) {
        // Without a table he mostly settles on doing nothing, which the act records; otherwise 0
        // leaves the question open.
        if (rnd_Float() <= 0.33f)
            return 0;
        *b1 = noop();
        return 53;
    }
    bool free[4];
    const Table* mine = nullptr;
    for (int k = 0; k < n; ++k) {
        free[k] = hasFreeSeat(found[k].table);
        if (!mine && seats(found[k].table, p->id))
            mine = &found[k];
    }
    // Someone already seated decides about his present table only and never joins a second one in
    // the same step.
    if (mine) {
        int others = 0;
        float sum = 0.0f;
        for (int ofs : cm_StammtischPlatz) {
            const int32_t id = gm_GetI32(mine->table, ofs);
            const Spieler* s = id != p->id ? am_Person(id) : nullptr;
            if (s) {
                ++others;
                sum += favour(p, s);
            }
        }
        AmParamBlock leave = am_Block(AM_K_GEBAEUDE, mine->tavern->id);
        leave.b = int32_t(CM_CODE_LEAV);
        // Alone at the table he leaves one time in four. This case must come first, as the average
        // below divides by the number of others.
        if (others == 0) {
            if (rnd_Int(4) != 0)
                return 0;
            *b1 = leave;
            return 53;
        }
        // The average favour towards the others on a scale of 1: favours of 80 and 90 give 0.85.
        const float F = sum / (float(others) * 100.0f);
        if (F <= 0.666f)
            return 0;
        *b1 = rnd_Float() + 0.166667f < F ? leave : noop();
        return 53;
    }
    // Starts at a random table and takes the next free one, wrapping round: with three tables and
    // j = 2 the order is 2, 0, 1.
    const int j = rnd_Int(n);
    const Table* pick = nullptr;
    for (int k = 0; k < n && !pick; ++k)
        if (free[(j + k) % n])
            pick = &found[(j + k) % n];
    if (!pick)
        return 0;
    // Joins about one time in four; otherwise the step that does nothing uses up the occasion.
    if (rnd_Float() > 0.75f) {
        *b1 = am_Block(AM_K_GEBAEUDE, pick->tavern->id);
        b1->b = int32_t(CM_CODE_JOIN);
        const Spieler* owner = gm_SpielerAt(pick->tavern->besitzer);
        *b2 = am_Block(AM_K_GELD, owner ? owner->id : -1, 0);
    } else {
        *b1 = noop();
    }
    return 53;
}

int am_ActStammtisch(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1)
        return 0;
    const uint32_t code = uint32_t(b1->b);
    // Only sets the flag that makes the plan refuse from then on.
    if (code == kNoop) {
        cm_RequestSetFlags(p->id, AM_PERSON_FLAGS, 4, AM_STAMMTISCH_DONE, 0);
        return 53;
    }
    if ((code != CM_CODE_JOIN && code != CM_CODE_LEAV) || b1->kind != AM_K_GEBAEUDE || !gm_GetGebaeude(b1->a))
        return 0;
    const char* label = code == CM_CODE_JOIN ? "stammtisch join AI-Plr" : "stammtisch leave AI-Plr";
    // Twelve bytes: the code, the person's id and the tavern's id, four each.
    uint8_t block[12];
    by_PutU32(block, code);
    by_PutI32(block + 4, p->id);
    by_PutI32(block + 8, b1->a);
    // Seat and flag go out in one group, so that the change at the table and the mark that it was
    // made belong together.
    cm_RequestGroupBegin(label);
    cm_RequestStammtisch(block);
    cm_RequestSetFlags(p->id, AM_PERSON_FLAGS, 4, AM_STAMMTISCH_DONE, 0);
    cm_RequestGroupEnd(label);
    return 53;
}

// ---- "Zunft Preismanipulation" ------------------------------------------------------------------

int am_PlanZunftPreismanipulation(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || requester != 0 || sub != 0 || guildGate(1, p) != 1)
        return 0;
    int own[kGuildLines] = {}, all[kGuildLines] = {}, best[kGuildLines] = {}, bestLevel[kGuildLines] = {};
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || g.besitzer == GM_NO_SPIELER)
            continue;
        const int c = am_Category(&g);
        if (c != 7 && c != 8 && c != 14 && c != 18 && c != 20 && c != 21 && c != 22)
            continue;
        const int line = gm_GetBerufOfGebaeude(c);
        // The line indexes the arrays below, so anything outside 1 to 7 must be dropped here.
        if (line < 1 || line > kGuildLines)
            continue;
        const int k = line - 1, level = am_Level(g.prot);
        all[k] += level;
        if (g.besitzer == p->index)
            own[k] += level;
        // Keeps the prototype of the highest level in each line; its products give the line's
        // price average later.
        if (!best[k] || level > bestLevel[k]) {
            best[k] = g.prot;
            bestLevel[k] = level;
        }
    }
    int low = -1, high = -1;
    float lowScore = 0.0f, highScore = 0.0f, R[kGuildLines] = {};
    for (int k = 0; k < kGuildLines; ++k) {
        // Both sums stop at 15. As own buildings are part of all, own stays at most all and the
        // score factors stay positive.
        own[k] = std::min(own[k], 15);
        all[k] = std::min(all[k], 15);
        AmtProduktPreise row{};
        row.gebProt = best[k];
        if (all[k] <= 0 || !amt_GetProduktPreise(&row))
            continue;
        R[k] = row.average;
        // The score falls as his own share grows. With own 4, all 8 and an average of 1.2 it is
        // 0.8 * 0.625 * 1.2 = 0.6.
        const float score = float(16 - own[k]) / 15.0f * float(all[k] + 1 - own[k]) / float(all[k]) * R[k];
        if (low < 0 || score < lowScore) {
            low = k;
            lowScore = score;
        }
        if (high < 0 || score > highScore) {
            high = k;
            highScore = score;
        }
    }
    // Two different lines are needed; with one usable line lowest and highest coincide.
    if (low < 0 || high < 0 || low == high)
        return 0;
    // The high line counts only if the others hold clearly more than he does: with own 3, all must
    // be at least 8.
    const bool highHolds = R[high] >= 1.0f && all[high] > 2 * own[high] + 1;
    int d = 0;
    // Where the low line is above 1, or he owns nothing in it, only direction -1 remains, and that
    // depends on the high line.
    if (R[low] > 1.0f || own[low] == 0) {
        if (!highHolds)
            return 0;
        d = -1;
    }
    if (!highHolds) {
        if (!(R[low] <= 1.0f && own[low] > 0))
            return 0;
        d = 1;
    } else {
        // If both directions are possible, the draw gives -1, 0, 1 or 2. The values 0 and 2 end
        // the plan, so he acts half the time.
        if (d == 0)
            d = rnd_Int(4) - 1;
        if (d != -1 && d != 1)
            return 0;
    }
    *b1 = am_Block(AM_K_ZUNFTPREIS, low + 1);
    b1->d = d;
    return 54;
}

int am_ActZunftPreismanipulation(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || b1->kind != AM_K_ZUNFTPREIS || !am_OfficeHooks.execOfficeAction)
        return 0;
    const AmGuildAction a{3, b1->a, b1->d};
    am_OfficeHooks.execOfficeAction(p, &a);
    return 54;
}

// ---- "Zunft Aufruhr" --------------------------------------------------------------------------------

int am_PlanZunftAufruhr(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock*)
{
    static const int kTargets[] = {4, 7, 8, 14, 16, 18, 19, 20, 21, 22, 31, 32};
    if (!p || !b1 || requester != 0 || sub != 0 || guildGate(2, p) != 1)
        return 0;
    // One hundredth of his wealth, but at least 160. It must fit into 22 percent of his cash, so
    // the minimum needs cash of 728.
    const int32_t cost = int32_t(std::max(float(gm_GetPersonWealth(p->index)) * 0.01f, 160.0f));
    if (int32_t(float(am_Cash(p)) * 0.22f) < cost)
        return 0;
    uint32_t low = 0, high = 0;
    for (int c : kTargets)
        (c < 32 ? low : high) |= 1u << (c % 32);
    const int r = rnd_Int(32) + 32;
    int32_t id = -1;
    if (!amt_FindBuilding(p, 6, low, high, 0, r, &id))
        return 0;
    // The finder's fallback passes any building: only another's of these categories serve.
    const GebaeudeInst* g = gm_GetGebaeude(id);
    const int c = am_Category(g);
    if (!g || g->besitzer == GM_NO_SPIELER || g->besitzer == p->index || !std::count(kTargets, kTargets + 12, c))
        return 0;
    // A building where nobody works is no target, so at least one person must have his workplace
    // there.
    bool worked = false;
    for (int i = 0; i < GM_MAX_SPIELER && !worked; ++i)
        worked = SpielerTab[i].index != GM_NO_SPIELER && gm_Arbeitsplatz(&SpielerTab[i]) == g;
    if (!worked)
        return 0;
    *b1 = am_Block(AM_K_GEBAEUDE, g->id);
    // The cost is fixed now and travels in the block; the act passes it on without computing it
    // again.
    b1->d = cost;
    return 55;
}

int am_ActZunftAufruhr(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || b1->kind != AM_K_GEBAEUDE || !gm_GetGebaeude(b1->a) || !am_OfficeHooks.execBuildingAction)
        return 0;
    const AmGuildAction a{2, b1->a, b1->d};
    am_OfficeHooks.execBuildingAction(p, &a);
    return 55;
}

// ---- "Zunft Level 3" ---------------------------------------------------------------------------------

int am_PlanZunftLevel3(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || requester != 0 || sub != 0 || guildGate(3, p) != 1)
        return 0;
    if (p->guildOffice == 30) {
        const Spieler* t = am_FindLeastFavouredVoter(p);
        if (!t)
            return 0;
        *b1 = am_Block(AM_K_PERSON, t->id);
        b1->d = 1;
        return 56;
    }
    // Offices 31 and 33 look for a council that agrees with itself, 32 for one he dislikes.
    int level;
    if (p->guildOffice == 31 || p->guildOffice == 33)
        level = am_FindAgreeingCouncilLevel(p);
    else if (p->guildOffice == 32)
        level = am_FindDislikedCouncilLevel(p);
    else
        return 0;
    if (level == 0)
        return 0;
    *b1 = am_Block(AM_K_RAT, level);
    b1->d = 4;
    return 56;
}

int am_ActZunftLevel3(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || (b1->kind != AM_K_PERSON && b1->kind != AM_K_RAT) || !am_OfficeHooks.skillCheck)
        return 0;
    // The person may have gone since the plan, so he is looked up again.
    if (b1->kind == AM_K_PERSON && !am_Person(b1->a))
        return 0;
    // The action code comes from the block, 1 for a person and 4 for a council level, so one act
    // serves both.
    const AmGuildAction a{b1->d, b1->a, 0};
    am_OfficeHooks.skillCheck(p, &a);
    return 56;
}

Spieler* am_FindLeastFavouredVoter(const Spieler* p)
{
    if (!p)
        return nullptr;
    Spieler* least = nullptr;
    float leastFavour = 0.0f;
    // Passes over missing persons and himself. On equal favour the first one stays.
    const auto consider = [&](Spieler* s) {
        if (!s || s == p)
            return;
        const float f = favour(p, s);
        if (!least || f < leastFavour) {
            least = s;
            leastFavour = f;
        }
    };
    if (p->officeType != 0) {
        if (p->appliedOffice != 0 && ai_PolHooks.voters) {
            int32_t ids[6];
            const int n = std::min(ai_PolHooks.voters(p->appliedOffice, 5, ids), 5);
            for (int i = 0; i < n; ++i)
                consider(am_Person(ids[i]));
            // The limit rises with the number of voters: 76 for three, 92 for five. If even the
            // least favoured voter stands above it, the search turns to his contacts below.
            if (least && leastFavour <= float(8 * n + 52))
                return least;
        }
        uint32_t flags = 0xC00;
        uint16_t out = GM_NO_SPIELER;
        if (!amt_FindChr(p, 1, &flags, 0, 25, &out) || out >= GM_MAX_SPIELER)
            return nullptr;
        // An entry without an index is unused and must not be returned.
        return SpielerTab[out].index != GM_NO_SPIELER ? &SpielerTab[out] : nullptr;
    }
    // Without an office of his own he looks at all holders of rank 1 offices.
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler* s = &SpielerTab[i];
        int council, rank;
        if (s->index != GM_NO_SPIELER && officeRow(s->officeType, &council, &rank) && rank == 1)
            consider(s);
    }
    return least;
}

int am_FindDislikedCouncilLevel(const Spieler* p)
{
    if (!p)
        return 0;
    int order[6];
    councilOrder(p, order);
    // Five of the six levels are tried, so one from the rear half of the order is left out by
    // chance.
    for (int k = 0; k < kLevelsTried; ++k) {
        Spieler* holders[6];
        const int n = holdersOf(order[k], holders);
        // Covers both answers without usable holders and keeps the average from dividing by 0.
        if (n <= 0)
            continue;
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += favour(p, holders[i]);
        // The first level below the limit wins, not the lowest: favours of 50, 70 and 60 average
        // 60 and are enough.
        if (sum / float(n) < 66.0f)
            return order[k];
    }
    return 0;
}

int am_FindAgreeingCouncilLevel(const Spieler* p)
{
    if (!p)
        return 0;
    int order[6];
    councilOrder(p, order);
    for (int k = 0; k < kLevelsTried; ++k) {
        Spieler* all[6];
        const int n = holdersOf(order[k], all);
        Spieler* holders[6];
        int m = 0;
        // He leaves himself out, as only the favour among the others counts. For an answer of -1
        // the loop does not run.
        for (int i = 0; i < n; ++i)
            if (all[i] != p)
                holders[m++] = all[i];
        float sum = 0.0f;
        int pairs = 0;
        // Each pair is asked in both directions, so three holders give six values. A single holder
        // gives none, and the level is passed over.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                if (i != j) {
                    sum += favour(holders[i], holders[j]);
                    ++pairs;
                }
        if (pairs > 0 && sum / float(pairs) > 33.0f)
            return order[k];
    }
    return 0;
}
