// The guild masters' office actions and their gates, as the computer persons' guild
// methods and the craft hall's rooms call them.
#include "politics/amt_guild.h"

#include <algorithm>
#include <vector>

#include "ai/am_office_hooks.h"
#include "ai/am_support.h"
#include "ai/amt_build.h"
#include "events/core/he_msgbox.h"
#include "hud/hud_box.h"
#include "hud/io_text.h"
#include "base/random.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_tables.h"
#include "world/cm_delta.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Indexed by level - 1, like kPoints: level 1 costs 3 action points, level 2 costs 5 and level 3
// costs 8. Each level has its own used flag, so one action does not block the others.
constexpr uint32_t kUsed[3] = {AMT_GUILD_USED1, AMT_GUILD_USED2, AMT_GUILD_USED3};
constexpr int kPoints[3] = {3, 5, 8};
constexpr uint8_t kLockedHall = 0x2;   // the building record's lock bit

bool guildMaster(const Spieler* p)
{
    return p && p->guildOffice >= 30 && p->guildOffice <= 33;
}

// The guild's hall: the first building of category 23..26 for office 30..33.
const GebaeudeInst* hall(const Spieler* p)
{
    // The office must already be known to lie in 30..33, which canAction has checked through
    // guildMaster; any other number would search an unrelated category.
    return am_FirstOfCategory(23 + (p->guildOffice - 30));
}

// The strength of actions 2 and 3 from attribute 4 and the draw.
int32_t strength(const Spieler* p, float r)
{
    // An attribute of 1 and a draw of 0.5 give (1.5 * 15 + 5) * 2.55 = 70.125, cut to 70. With an
    // attribute of 0 the draw has no effect and the result is 12.
    return int32_t(((r + 1.0f) * gm_GetAttribut(p, 4) * 15.0f + 5.0f) * 2.55f);
}

// Both changes go out as requests, since the person is const here. The level must be 1..3.
void spend(const Spieler* p, int level)
{
    cm_RequestSetFlags(p->id, SP_STATE_FLAGS, 4, kUsed[level - 1], 0);
    cm_RequestAddAP(p->id, -kPoints[level - 1]);
}

// The holders of a town council's seats, in seat order.
std::vector<int32_t> councilHolders(int council)
{
    std::vector<int32_t> out;
    // Vacant seats, seats of an unknown type and holders that am_Person does not find are left
    // out, so callers can use each id without another test.
    for (const Amt& a : amt_Aemter) {
        AmtTyp row{};
        if (a.holder != -1 && amt_GetAmtTyp(a.type, &row) && row.council == council && am_Person(a.holder))
            out.push_back(a.holder);
    }
    return out;
}

// The seat of a council office the person holds, -1 none.
int councilSeat(int32_t person)
{
    // Gives the number of the first matching seat. Only councils 1..6 count, so a person whose
    // office belongs to none of them gives -1.
    for (const Amt& a : amt_Aemter) {
        AmtTyp row{};
        if (a.holder == person && amt_GetAmtTyp(a.type, &row) && row.council >= 1 && row.council <= 6)
            return a.number;
    }
    return -1;
}

// The highest-level prototype among the existing buildings of a category, 0 none.
int bestPrototype(int category)
{
    int best = 0;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        // The first building is taken whatever its level; after that only a higher level replaces
        // it, so among equals the earliest one stays.
        if (g.prot && am_Category(&g) == category && (best == 0 || am_Level(g.prot) > am_Level(best)))
            best = g.prot;
    }
    return best;
}

bool human(const Spieler& s)
{
    return s.index != GM_NO_SPIELER && (s.art == 6 || s.art == 7);
}

// The text to every human player but the persons left out (-1 none).
void toHumans(const char* text, int flags, int category, int32_t butA, int32_t butB = -1)
{
    for (const Spieler& s : SpielerTab)
        if (human(s) && s.id != butA && s.id != butB)
            he_MessageBox(s.id, -1, text, flags, category, "");
}

void toHuman(const Spieler* s, const char* text, int category)
{
    if (s && human(*s))
        he_MessageBox(s->id, -1, text, 0, category, "");
}

// The acting person sees the text when he is this machine's player.
void toActor(const Spieler* p, const char* text)
{
    if (p->art == 6 && p->index == AktSpieler)
        hud_MessageBox(text, 16);
}

// The level-3 action's messages: the target, the others, the actor.
void tell(const Spieler* p, const AmGuildAction* a, bool success, const std::vector<int32_t>& holders)
{
    char text[HE_BOX_TEXT_MAX];
    const int office = p->guildOffice;
    if (office == 30) {
        // Used without a null test: amt_SkillCheck has already found this person. For office 30
        // the target is a person's id, for the other offices it is a council number. In each pair
        // of text numbers the first is for success, the second for failure.
        const Spieler* t = am_Person(a->target);
        io_FormatText(text, sizeof text, success ? 5764 : 5765);
        toHuman(t, text, 1531);
        io_FormatText(text, sizeof text, success ? 5762 : 5763, {io_Person(t->index)});
        toHumans(text, 0, 1534, p->id, t->id);
        io_FormatText(text, sizeof text, success ? 5760 : 5761, {io_Person(t->index)});
        toActor(p, text);
        return;
    }
    const IoArg council = io_Id(5731 + a->target);
    if (office == 32) {
        io_FormatText(text, sizeof text, success ? 5754 : 5755, {council});
        toHumans(text, 0, success ? 1533 : 1534, p->id);
        io_FormatText(text, sizeof text, success ? 5752 : 5753, {council});
        toActor(p, text);
        return;
    }
    char others[HE_BOX_TEXT_MAX];
    io_FormatText(text, sizeof text, success ? 5746 : 5747, {council});
    io_FormatText(others, sizeof others, success ? 5744 : 5745, {council});
    // Offices 31 and 33 share this part. Council members get their own text and message category,
    // so the recipient's id is looked up among the holders; the actor is skipped and gets his text
    // last.
    for (const Spieler& s : SpielerTab) {
        if (!human(s) || s.id == p->id)
            continue;
        const bool holder = std::find(holders.begin(), holders.end(), s.id) != holders.end();
        he_MessageBox(s.id, -1, holder ? text : others, 0, holder ? 1531 : 1534, "");
    }
    io_FormatText(text, sizeof text, success ? 5742 : 5743, {council});
    toActor(p, text);
}

// Gives 1 when the action is open, 0 when office or hall rule it out, -1 when it was already used
// and -2 when action points are short. The used flag is tested before the points, so -1 wins when
// both apply. Level 1 needs no hall.
int canAction(int level, const Spieler* p)
{
    if (level < 1 || level > 3 || !guildMaster(p))
        return 0;
    if (level >= 2) {
        const GebaeudeInst* h = hall(p);
        if (!h || (h->flags & kLockedHall) || am_Level(h->prot) < level)
            return 0;
    }
    if (p->stateFlags & kUsed[level - 1])
        return -1;
    if (gm_GetI32(p, SP_AKTIONSPUNKTE) < kPoints[level - 1])
        return -2;
    return 1;
}

}  // namespace

int amt_CanZunftAktion1(const Spieler* p)
{
    return canAction(1, p);
}

int amt_CanZunftAktion2(const Spieler* p)
{
    return canAction(2, p);
}

int amt_CanZunftAktion3(const Spieler* p)
{
    return canAction(3, p);
}

// The result is 0 on every path, so the caller has to look at the action itself: after a change of
// prices its target and value hold goods numbers in place of the profession and direction. A
// refused action is left as it was.
int amt_ExecAmtAktion(const Spieler* p, AmGuildAction* a)
{
    if (!p || !a || a->kind != 3 || (a->value != 1 && a->value != -1) || a->target < 1 || a->target > 7)
        return 0;
    const int prot = bestPrototype(gm_BerufToGebaeude(a->target));
    const uint16_t* row = prot ? amt_ProducedGoods(prot) : nullptr;
    if (!row)
        return 0;
    int32_t found[AMT_GOODS];
    int n = 0;
    // Zero entries in the row are gaps, so the goods are packed to the front and n counts the real
    // ones.
    for (int i = 0; i < AMT_GOODS; ++i)
        if (row[i])
            found[n++] = row[i];
    if (n == 0)
        return 0;
    // The positions shuffled (one good keeps its only position).
    int32_t order[AMT_GOODS] = {0};
    gm_Shuffle(n, order);
    int32_t goods[AMT_GOODS];
    for (int i = 0; i < n; ++i)
        goods[i] = found[order[i]];
    const float r = rnd_Float();
    const float s = (r + 1.0f) * gm_GetAttribut(p, 2);
    // The factor for the target price. With s = 1 a rise gives 0.4 + 1.2 = 1.6 and a fall gives 1
    // - 0.5 = 0.5; with s = 0 they are 1.2 and 0.8.
    const float m = a->value > 0 ? s * 0.4f + 1.2f : 1.0f - (s * 0.3f + 0.2f);
    const int town = eval_CurrentMarket();
    const int changed = std::min(n, 2);
    for (int i = 0; i < changed; ++i) {
        const MarktZeile* z = gm_GetMarktRaum(town, goods[i]);
        // Without a market row for the first good the action ends before anything was requested or
        // paid. A missing row for the second only skips that good.
        if (!z) {
            if (i == 0)
                return 0;
            continue;
        }
        // The market row is const and changes only by request, so a copy carries the new base.
        // That base is worked out from ziel, not from the old base, so repeated actions do not
        // multiply up through it.
        MarktZeile copy = *z;
        copy.basis = copy.ziel * m;
        copy.preis = eval_GetMarktPreisOfProt(town, goods[i]);
        cm_RequestAddMarktRaum(town, &copy);
    }
    spend(p, 1);
    const bool up = a->value > 0;
    char line[256], text[HE_BOX_TEXT_MAX];
    // One of three opening lines is drawn, 5718..5720 for a rise or 5722..5724 for a fall, and
    // then set into the main text. When only one good was picked, its name fills both places.
    io_FormatText(line, sizeof line, (up ? 5718 : 5722) + rnd_Int(3), {io_Id(5704 + a->target)});
    io_FormatText(text, sizeof text, up ? 5717 : 5721,
                  {line, io_Id(2472 + 2 * goods[0]), io_Id(2472 + 2 * goods[changed > 1 ? 1 : 0])});
    toHumans(text, 1, 1516, p->id);
    toActor(p, text);
    a->target = goods[0];
    a->value = changed > 1 ? goods[1] : 0;
    return 0;
}

// Gives 0 with nothing requested when the action is of another kind, or when the building is
// missing, has no owner or belongs to the actor.
int amt_ExecGebaeudeAktion(const Spieler* p, const AmGuildAction* a)
{
    const GebaeudeInst* g = p && a && a->kind == 2 ? gm_GetGebaeude(a->target) : nullptr;
    const Spieler* owner = g && g->besitzer != GM_NO_SPIELER ? gm_SpielerAt(g->besitzer) : nullptr;
    if (!owner || owner == p)
        return 0;
    const int32_t x = strength(p, rnd_Float());
    const int32_t fee = std::max<int32_t>(a->value, 0);
    // The fee is checked at execution: refused, the group does nothing.
    cm_RequestGroupBegin("Zunft Aufruhr");
    cm_RequestPayChecked(-1, p->id, eval_CurrentMarket(), fee);
    // Collected once, because the relation and the payment loops both need the list and the share
    // depends on its size.
    std::vector<int32_t> workers;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index != GM_NO_SPIELER && &s != owner && gm_Arbeitsplatz(&s) == g)
            workers.push_back(s.id);
    }
    for (int32_t w : workers)
        cm_RequestChangeRelation(owner->id, w, -x, 1);
    // Each worker gets an equal share, rounded down, plus 32: a fee of 100 among three gives 33 +
    // 32 = 65. The division stands inside the loop, so an empty list never divides by zero.
    for (int32_t w : workers)
        cm_RequestPay(w, -1, eval_CurrentMarket(), fee / int32_t(workers.size()) + 32);
    // The same two requests as spend, written out because the slot of the last one is needed for
    // the wait below.
    cm_RequestSetFlags(p->id, SP_STATE_FLAGS, 4, kUsed[1], 0);
    const int slot = cm_RequestAddAP(p->id, -kPoints[1]);
    char text[HE_BOX_TEXT_MAX];
    if (human(*owner)) {
        io_FormatText(text, sizeof text, 5731, {g});
        he_MessageBoxQuickjump(owner->id, -1, text, 0, 1531, g->id, -1, nullptr, "");
    }
    io_FormatText(text, sizeof text, 5730, {io_Person(owner->index), g});
    toHumans(text, 0, 1533, p->id, owner->id);
    cm_RequestGroupEnd("Zunft Aufruhr");
    // Only this machine's player waits (the computer persons act inside the time step).
    if (p->art == 6 && p->index == AktSpieler) {
        // The actor's own message waits for the outcome, so he is not told of a success when the
        // request was refused. For everyone else the function returns 1 without knowing the
        // result.
        if (cm_WaitSlot(slot, 1 << 20) != CM_SUCCESS)
            return 0;
        io_FormatText(text, sizeof text, 5729, {io_Person(owner->index), g});
        toActor(p, text);
    }
    return 1;
}

// Gives 1 for success, -1 for a failed try and 0 when office, kind or target do not fit. A failed
// try costs the same points and flag as a success; a 0 costs nothing.
int amt_SkillCheck(const Spieler* p, const AmGuildAction* a)
{
    if (!p || !a)
        return 0;
    const int office = p->guildOffice;
    int seat = -1;
    std::vector<int32_t> holders;
    if (office == 30 && a->kind == 1) {
        // The tests run in this order so that the seat is looked up only for a known person other
        // than the actor. The seat is kept for the request further down.
        if (a->target == p->id || !am_Person(a->target) || (seat = councilSeat(a->target)) < 0)
            return 0;
    } else if (office >= 31 && office <= 33 && a->kind == 4 && a->target >= 1 && a->target <= 6) {
        holders = councilHolders(a->target);
        // The actor may sit on the council himself and must not get a relation to himself. The
        // list can end up empty; the action is then still carried out and paid for.
        holders.erase(std::remove(holders.begin(), holders.end(), p->id), holders.end());
    } else {
        return 0;
    }
    const float r = rnd_Float();
    const bool success = r > 0.3f;
    cm_RequestGroupBegin("Zunft Level 3");
    tell(p, a, success, holders);
    if (success) {
        // The draw that decided success also sets the strength, so a success is never at the weak
        // end: with an attribute of 1 and r just above 0.3 it is already 62.
        const int32_t x = strength(p, r);
        if (office == 30) {
            amt_RequestAmtAction(seat, -1, -1, AMT_CLOSED, 255);
        } else if (office == 32) {
            for (int32_t h : holders)
                cm_RequestChangeRelation(p->id, h, x, 1);
        } else {
            // Offices 31 and 33 set the members against each other. Each pair is visited once but
            // lowered in both directions, so three members make three pairs and six requests.
            for (size_t i = 0; i < holders.size(); ++i)
                for (size_t j = i + 1; j < holders.size(); ++j) {
                    cm_RequestChangeRelation(holders[i], holders[j], -x, 1);
                    cm_RequestChangeRelation(holders[j], holders[i], -x, 1);
                }
        }
    }
    spend(p, 3);
    cm_RequestGroupEnd("Zunft Level 3");
    return success ? 1 : -1;
}

void amt_ChangeRatsBeziehung(const Spieler* p, int council, int32_t amount)
{
    if (!p || council < 1 || council > 6)
        return;
    for (int32_t h : councilHolders(council))
        if (h != p->id)
            cm_RequestChangeRelation(p->id, h, amount, 1);
}

int32_t amt_SumGehaelter()
{
    static const float kFactor[5] = {1.1f, 1.05f, 1.0f, 0.95f, 0.9f};
    StraftatTyp law{};
    // The law's level picks the pay factor, from 1.1 at level 0 down to 0.9 at level 4. Without
    // the law level 2 applies, which leaves pay unchanged; the clamp keeps the index inside the
    // table.
    int v = gs_GetStraftatTyp(15, &law) ? law.gesetz : 2;
    v = v < 0 ? 0 : v > 4 ? 4 : v;
    const float f = kFactor[v];
    int32_t sum = 0;
    for (const Amt& a : amt_Aemter) {
        AmtTyp row{};
        // Each salary is cut to a whole number before it is added. Two seats with income 3 at
        // factor 1.05 make 100.8 each, so the sum is 200, not 201.
        if (a.holder != -1 && amt_GetAmtTyp(a.type, &row))
            sum += int32_t(float(row.income) * 32.0f * f);   // as the round's pay hands it out
    }
    return sum;
}
