// The support functions of the intrigue methods (pamphlets, threats, denouncing, the
// dark corner) and the four methods of the gypsy camp: blood feud, curse, theatre and
// homage.
#include "ai/aip_private.h"
#include "ai/aip_support.h"

#include <algorithm>
#include <cstring>

#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "ai/aip_hooks.h"
#include "ai/amt_contacts.h"
#include "base/random.h"
#include "events/core/he_person.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_law.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Chooses and carries out the intrigues of computer persons. A choosing or planning function tests
// preconditions, draws a target and writes it with cost or options into the parameter blocks,
// returning 0 when nothing suits; its partner takes those blocks, checks them again and sends the
// requests as one group. The choosing half leaves the world alone, as changes go out through
// requests in the acting half. The bits in officeFlags link separate calls: the acts of feud,
// curse and homage request a bit, and their planners refuse while it is set. Spying and the camp
// methods return their method number on success, the other functions 1.
enum : uint32_t { kFeud = 0x8, kCurse = 0x10, kHomage = 0x20, kCorner = 0x2000000 };
enum { kActionFlags = 460, kCampCategory = 31, kCornerCategory = 22, kCornerRoom = 288 };
const uint32_t kFlags = 0xf00500u;

// An action request: type, person, value, flags, due now or not.
struct Request {
    // Starts zeroed, so each field a caller does not set goes out as 0.
    uint8_t bytes[HE_REQUEST_BYTES] = {};
    Request(int type, int32_t person, int32_t value, int flags, bool now)
    {
        // The type is stored in one byte, so it must stay below 256; the largest used here is 160.
        bytes[4] = uint8_t(type);
        gm_SetI32(bytes, 8, person);
        gm_SetI32(bytes, 12, value);
        // Only a request that is due now carries the current time here; otherwise these bytes stay
        // zero.
        if (now)
            std::memcpy(bytes + 40, &Jetzt, sizeof Jetzt);
        bytes[54] = uint8_t(flags);
    }
    // The offset counts bytes from the start of the record, and four bytes are written, so offset
    // + 4 must not exceed HE_REQUEST_BYTES.
    void word(int offset, int32_t v) { gm_SetI32(bytes, offset, v); }
    int send() { return cm_RequestCreateHE(bytes); }
};

// Asks the finder for a single person and turns the table index it returns into the identifier
// that blocks and requests carry. On false, *id is left untouched, so callers must test the result
// before reading it.
bool findOne(const Spieler* p, uint32_t flags, int lo, int hi, int32_t* id)
{
    uint16_t out = GM_NO_SPIELER;
    if (!amt_FindChr(p, 1, &flags, lo, hi, &out) || out >= GM_MAX_SPIELER)
        return false;
    *id = SpielerTab[out].id;
    return true;
}

// Counts money in the current market, the same one the checked payments below name, so what a
// planner finds affordable is judged on the purse that will pay.
int32_t cash(const Spieler* p)
{
    return gm_GetStadtObjektMenge(p, eval_CurrentMarket());
}

// Accepts a null building and answers null, which lets callers chain lookups without a test of
// their own.
ObjektInst* holding(const GebaeudeInst* g, int prot)
{
    return g ? gm_FindInBaum(gm_FirstObjekt(g), prot) : nullptr;
}

// A slot with prototype 0 yields -1, which matches neither the camp category nor the corner
// category.
int category(const GebaeudeInst& g)
{
    return g.prot ? lpGebaeudePROT[g.prot].kategorie : -1;
}

// Part positions of the building's prototype that no object of the building fills.
int missingParts(const GebaeudeInst* g)
{
    // The building must exist and have a prototype, since neither is checked here; eachCamp hands
    // over only such buildings.
    const GebaeudeProt& gp = lpGebaeudePROT[g->prot];
    int n = 0;
    // The list ends at the first 0 or after 64 entries. Entries of 0xFFFF are skipped, and the top
    // bit is masked off before the lookup, so 0x8005 looks for prototype 5. One object fills every
    // position that names its prototype, because only its presence is tested.
    for (int i = 0; i < 64 && gp.teile[i] != 0; ++i)
        if (gp.teile[i] != 0xFFFF && !holding(g, gp.teile[i] & 0x7FFF))
            ++n;
    return n;
}

// The camp methods: a grade in line 14, not of kind 3, and his camps holding prot.
bool campPerson(const Spieler* p)
{
    // The index is checked before the grade lookup uses it. Planners call this before they read
    // p->officeFlags or walk the camps, as it is also their null check for p.
    return p && p->index != GM_NO_SPIELER && p->art != 3 && gm_GetSpielerGrad(p->index, 14) != 0;
}

// Calls f for each camp of the person that holds an object of prototype prot, in table order. That
// order decides ties in the callers that keep a best camp. The person must not be null.
template <typename F>
void eachCamp(const Spieler* p, int prot, F f)
{
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot && category(*g) == kCampCategory && g->besitzer == p->index && holding(g, prot))
            f(g);
    }
}

// The camp with the most missing parts (at least 1), and their count.
GebaeudeInst* mostMissing(const Spieler* p, int prot, int* count)
{
    GebaeudeInst* best = nullptr;
    *count = 0;
    eachCamp(p, prot, [&](GebaeudeInst* g) {
        const int m = missingParts(g);
        // The strict comparison keeps the earlier camp on a tie and never picks one with nothing
        // missing. With 2, 3 and 3 parts missing, the second camp wins with a count of 3; if all
        // camps are complete the result is null.
        if (m > *count) {
            *count = m;
            best = g;
        }
    });
    return best;
}

// Gives the office level that raises the cost of a feud. No person, no office, no hook or a
// refusal by the hook all count as level 0, so such a person costs only the base amount.
int council(const Spieler* s)
{
    int level = 0, rank = 0;
    if (!s || !s->officeType || !ai_PolHooks.officeType || !ai_PolHooks.officeType(s->officeType, &level, &rank))
        return 0;
    return level;
}

// Sends a request instead of writing to p, so it belongs inside the group of the action that uses
// up the flag.
void setFlag(const Spieler* p, uint32_t bit)
{
    cm_RequestSetFlags(p->id, kActionFlags, 4, bit, 0);
}

// The dark corner of a building: room 288 holding object 300.
ObjektInst* cornerOf(const GebaeudeInst* g)
{
    if (!g || !g->prot || category(*g) != kCornerCategory)
        return nullptr;
    // The second search starts below the room, so the object has to stand inside room 288 itself.
    // Either one missing gives null.
    ObjektInst* room = holding(g, kCornerRoom);
    return room ? gm_FindInBaum(gm_FirstChild(room), GM_PROT_DUNKLE_ECKE) : nullptr;
}

bool cornerEventRuns(const GebaeudeInst* g)
{
    // The 2 counts key and value pairs, not array entries. Type 116 with the building as value is
    // just what aip_ExecDunkleEcke requests, so a running event keeps aip_PrivDunkleEcke from
    // choosing the same building again.
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_TYPE, 116, HE_KEY_VALUE, g->id};
    return he_FindFirstIn(&s, 2, pairs) != nullptr;
}

// Compares the crime with each offer slot of the corner; the purchase uses this to make sure that
// the chosen evidence is still on offer.
bool cornerHolds(const ObjektInst* corner, int32_t crime)
{
    for (int ofs : cm_DunkleEckeAngebot)
        if (gm_GetI32(corner, ofs) == crime)
            return true;
    return false;
}

void clear(AmParamBlock* b)
{
    if (b)
        *b = AmParamBlock{};
}

}  // namespace

// ---- Pamphlets, threats, denouncing ---------------------------------------------------

int aip_ChoosePamphletTarget(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || aip_ActionPoints(p) <= 0)
        return 0;
    int32_t id;
    // The upper limit is drawn anew on each call, from 0 to 63, so the range of persons considered
    // varies.
    const int hi = rnd_Int(64);
    if (!findOne(p, kFlags, 0, hi, &id))
        return 0;
    const Spieler* t = aip_Person(id);
    int count = 0;
    // The order matters: he_HasNoPamphlet is handed count to fill, and the limit of four is tested
    // only after that.
    if (!t || !he_CheckNoHaunting(t, p) || !he_HasNoPamphlet(p, t, &count) || count >= 4)
        return 0;
    // Each pamphlet counted lowers the chance by a quarter: with 0 the test always passes, with 1
    // it passes about 75 per cent of the time, with 3 about 25.
    if (!(rnd_Float() >= float(count) * 0.25f))
        return 0;
    *b1 = AmParamBlock{};
    b1->kind = AM_K_PERSON;
    b1->a = id;
    b1->b = 1;
    return 1;
}

int aip_ExecPamphlet(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    const Spieler* t = b1 && b1->kind == AM_K_PERSON ? aip_Person(b1->a) : nullptr;
    if (!p || !t)
        return 0;
    cm_RequestGroupBegin("aip_ExecPamphlet");
    // This request has no due time; the current time is stored at offset 88 instead, and the
    // target at 104.
    Request r(53, p->id, p->id, 2, false);
    std::memcpy(r.bytes + 88, &Jetzt, sizeof Jetzt);
    r.word(104, t->id);
    r.bytes[109] = uint8_t(rnd_Int(29));
    r.send();
    cm_RequestGroupEnd("aip_ExecPamphlet");
    return 1;
}

int aip_ChooseDrohen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    // Threatening costs 2 action points in aip_ExecDrohen, hence the demand for more than 1.
    if (!p || !b1 || !b2 || aip_ActionPoints(p) <= 1)
        return 0;
    int32_t ids[32], counts[32];
    const int n = aip_Perpetrators(p, ids, counts);
    if (n == 0)
        return 0;
    // Starts at a random entry and runs to the end without wrapping: with 5 perpetrators and a
    // start of 3, only entries 3 and 4 are tried.
    for (int i = rnd_Int(n); i < n; ++i) {
        const Spieler* t = aip_Person(ids[i]);
        // An unusable person, or one for whom he_HasNoThreat fails, ends the search; later entries
        // are not tried.
        if (!t || !he_HasNoThreat(p, t))
            break;
        // Both limits are drawn again for each candidate. The favour must lie below a number from
        // 20 to 80, and the crime count below one from 2 to 5, so a favour of 80 or a count of 5
        // is never accepted.
        if (gm_GetFavour(p->index, t->index, 1) < float(rnd_Int(61) + 20) && counts[i] < rnd_Int(4) + 2) {
            *b1 = AmParamBlock{};
            b1->kind = AM_K_PERSON;
            b1->a = t->id;
            b1->b = t->index;
            *b2 = AmParamBlock{};
            // Picks a number from 1 up to the count of known crimes, and a variant from 0 to 2.
            b2->a = rnd_Int(counts[i]) + 1;
            b2->b = rnd_Int(3);
            return 1;
        }
    }
    return 0;
}

int aip_ExecDrohen(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    const Spieler* t = b1 && b1->kind == AM_K_PERSON ? aip_Person(b1->a) : nullptr;
    if (!p || !t)
        return 0;
    cm_RequestGroupBegin("aip_ExecDrohen");
    // The comparison acts as the chance of success: at 0.3 the random number must reach 0.7, which
    // happens about three times in ten. From 1.0 upwards the threat always goes out.
    if (gm_CompareAttribut(p, t, 4) + rnd_Float() >= 1.0f) {
        Request r(46, t->id, -1, 2, false);
        r.word(88, t->id);
        r.word(92, p->id);
        r.send();
    }
    // The points are charged outside the test, so a failed threat costs as much as a successful
    // one.
    cm_RequestAddAP(p->id, -2);
    cm_RequestGroupEnd("aip_ExecDrohen");
    return 1;
}

int aip_ChooseAnschwaerzen(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || aip_ActionPoints(p) <= 2)
        return 0;
    // The person is excluded from the start. The empty places are filled with GM_NO_SPIELER, and
    // the second one later takes the first find.
    uint16_t excluded[4] = {p->index, GM_NO_SPIELER, GM_NO_SPIELER, GM_NO_SPIELER};
    uint16_t first = GM_NO_SPIELER, listener = GM_NO_SPIELER;
    const int hi = rnd_Int(16) + 33;
    if (!amt_FindChrExcept(p, kFlags, 4, excluded, 0, hi, &first) || first >= GM_MAX_SPIELER)
        return 0;
    // Without this entry the second search could return the denounced person as the listener to
    // his own denunciation.
    excluded[1] = first;
    if (!amt_FindChrExcept(p, kFlags, 4, excluded, 50, 100, &listener) || listener >= GM_MAX_SPIELER)
        return 0;
    // The chance is settled while choosing, unlike with the threat, so aip_ExecAnschwaerzen sends
    // its request without another draw.
    if (gm_CompareAttribut(p, &SpielerTab[first], 4) + rnd_Float() < 1.0f)
        return 0;
    *b1 = AmParamBlock{};
    b1->kind = AM_K_PERSON;
    b1->a = SpielerTab[first].id;
    b1->b = SpielerTab[listener].id;
    return 1;
}

int aip_ExecAnschwaerzen(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    // Both fields of the block hold identifiers here, and both persons must still be in use.
    if (!p || !b1 || b1->kind != AM_K_PERSON || !aip_Person(b1->a) || !aip_Person(b1->b))
        return 0;
    cm_RequestGroupBegin("aip_ExecAnschwaerzen");
    // The request is addressed to the listener; the denounced person, the denouncer and the
    // listener follow from offset 88.
    Request r(47, b1->b, -1, 1, true);
    r.word(88, b1->a);
    r.word(92, p->id);
    r.word(96, b1->b);
    r.send();
    cm_RequestAddAP(p->id, -3);
    cm_RequestGroupEnd("aip_ExecAnschwaerzen");
    return 1;
}

// ---- The dark corner ---------------------------------------------------------------

int aip_PrivDunkleEcke(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2)
        return 0;
    // Takes the first of the person's own buildings, in table order, that has a dark corner
    // without a running event. No random choice is made, so another building gets its turn only
    // while the earlier ones are busy.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        ObjektInst* corner = g->prot && g->besitzer == p->index ? cornerOf(g) : nullptr;
        if (!corner || cornerEventRuns(g))
            continue;
        *b1 = AmParamBlock{};
        b1->kind = AM_K_GEBAEUDE;
        b1->a = g->id;
        b1->b = 1;
        *b2 = AmParamBlock{};
        b2->kind = AM_K_OBJEKT;
        b2->a = corner->id;
        b2->b = 1;
        return 1;
    }
    return 0;
}

int aip_ExecDunkleEcke(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_GEBAEUDE || b2->kind != AM_K_OBJEKT)
        return 0;
    cm_RequestGroupBegin("aip_ExecDunkleEcke");
    // The building goes into the value field, where cornerEventRuns looks for it; moving it would
    // let a second event start for the same corner.
    Request r(116, p->id, b1->a, 2, true);
    r.word(92, b1->a);
    r.word(96, b2->a);
    r.send();
    cm_RequestAddAP(p->id, -1);
    cm_RequestGroupEnd("aip_ExecDunkleEcke");
    return 1;
}

int aip_ChooseDunkleEcke(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || (p->officeFlags & kCorner))
        return 0;
    // Gives each person one hour in the late evening: 21 leaves remainder 0, 22 leaves 1 and 23
    // leaves 2. A person with identifier 7 therefore looks only at 22.
    if (!(Jetzt.stunde > 20 && int(Jetzt.stunde) % 3 == p->id % 3))
        return 0;
    // Sized for the whole building table, so the loop below cannot overrun it.
    GebaeudeInst* corners[GM_MAX_GEBAEUDE];
    int n = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot && g->besitzer != p->index && g->besitzer != GM_NO_SPIELER && cornerOf(g))
            corners[n++] = g;
    }
    if (n == 0)
        return 0;
    GebaeudeInst* g = corners[rnd_Int(n)];
    const ObjektInst* corner = cornerOf(g);
    const int32_t money = cash(p);
    const int start = rnd_Int(3);
    for (int i = 0; i < 3; ++i) {
        // Begins at a random offer and wraps round, so a start of 2 tries the offers 2, 0 and 1.
        const int32_t crime = gm_GetI32(corner, cm_DunkleEckeAngebot[(start + i) % 3]);
        AipCrimeInfo info{};
        // Both -1 and 0 mean an empty offer. Without the hook no price is known, so nothing can be
        // chosen.
        if (crime == -1 || crime == 0 || !aip_Hooks.crimeInfo || !aip_Hooks.crimeInfo(crime, p->id, &info))
            continue;
        // An offer may cost at most 5 per cent of the cash, so 100000 allows a price of 5000. One
        // acceptable offer in twelve is passed over at random.
        if (double(info.price) > double(money) * 0.05 || rnd_Int(12) == 0)
            continue;
        // Half the time an acceptable offer ends the whole choice, with both blocks emptied so
        // that no old plan is left in them.
        if (rnd_Float() < 0.5f) {
            clear(b1);
            clear(b2);
            return 0;
        }
        *b1 = AmParamBlock{};
        b1->kind = AIP_K_BEWEIS;
        b1->a = crime;
        b1->d = info.price;
        *b2 = AmParamBlock{};
        b2->kind = AM_K_GEBAEUDE;
        b2->a = g->id;
        b2->b = 1;
        return 1;
    }
    return 0;
}

int aip_BuyDunkleEcke(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AIP_K_BEWEIS || b2->kind != AM_K_GEBAEUDE)
        return 0;
    GebaeudeInst* g = gm_GetGebaeude(b2->a);
    const ObjektInst* corner = cornerOf(g);
    // The offer is compared with the corner again, since it may have changed since the choice. A
    // building that no longer exists ends here too, as cornerOf gives null for it, so g can be
    // used below.
    if (!corner || !cornerHolds(corner, b1->a) || b1->d < 0)
        return 0;
    // The owner's index is checked before the table is read; a building without a usable owner
    // leads to the payee -1.
    const Spieler* owner = g->besitzer < GM_MAX_SPIELER ? &SpielerTab[g->besitzer] : nullptr;
    // Five words of four bytes: the code, buyer, building, crime and price.
    uint8_t block[20];
    gm_SetU32(block, 0, CM_CODE_BUY);
    gm_SetI32(block, 4, p->id);
    gm_SetI32(block, 8, g->id);
    gm_SetI32(block, 12, b1->a);
    gm_SetI32(block, 16, b1->d);
    // The checked payment leads the group: without the money nothing is bought.
    cm_RequestGroupBegin("buy dunkle ecke");
    cm_RequestPayChecked(owner && owner->index != GM_NO_SPIELER ? owner->id : -1, p->id, eval_CurrentMarket(), b1->d);
    cm_RequestDunkleEcke(block);
    cm_RequestAddBeweis(b1->a, p->id);
    cm_RequestGroupEnd("buy dunkle ecke");
    return 1;
}

// ---- The camp's methods ----------------------------------------------------------------

int am_PlanBlutrache(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    // Read before the person is checked, which works because aip_ActionPoints returns 0 for null.
    const int A = aip_ActionPoints(p);
    if (sub != 0 || !b1 || !b2 || !campPerson(p) || (p->officeFlags & kFeud) || A < 5)
        return 0;
    int missing = 0;
    // The number of missing parts in the chosen camp becomes the number of allies asked for
    // further down.
    if (!mostMissing(p, 636, &missing))
        return 0;
    int32_t target;
    const int hi = rnd_Int(32) + 25;
    if (!findOne(p, kFlags, 0, hi, &target))
        return 0;
    const int L = council(aip_Person(target));
    // The target's office raises the demand: level 6 needs 6 / 3 + 4 = 6 points, and no office
    // needs 4.
    if (A < L / 3 + 4)
        return 0;
    uint16_t found[16];
    // Clamped to 4 because the second block has room for four allies; a negative answer counts as
    // none.
    const int n = std::clamp(amt_FindChrByRank(p, 4, kFlags, 25, 75, missing, found), 0, 4);
    int cost = L / 3 + 2;
    int32_t allies[4] = {-1, -1, -1, -1};
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (found[i] >= GM_MAX_SPIELER)
            break;
        const int add = council(&SpielerTab[found[i]]) / 3 + 2;
        // Allies join only while at least one point remains. With 10 points and a target of level
        // 6 the cost starts at 4; two allies without office bring it to 8, and a third would reach
        // 10 and is refused.
        if (cost + add >= A)
            break;
        cost += add;
        allies[k++] = SpielerTab[found[i]].id;
    }
    *b1 = AmParamBlock{};
    b1->kind = AM_K_PERSON;
    b1->a = target;
    b1->b = 1;
    b1->d = cost;
    *b2 = AmParamBlock{};
    b2->kind = AM_K_PERSON;
    // Places without an ally stay -1, for which am_ActBlutrache finds no person and moves on.
    b2->a = allies[0];
    b2->b = allies[1];
    b2->c = allies[2];
    b2->d = allies[3];
    return 68;
}

int am_ActBlutrache(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    const Spieler* t = b1 && b1->kind == AM_K_PERSON ? aip_Person(b1->a) : nullptr;
    if (!p || !t || !b2)
        return 0;
    cm_RequestGroupBegin("am_ActBlutrache");
    cm_RequestAddAP(p->id, -b1->d);
    setFlag(p, kFeud);
    int32_t told[4];
    int n = 0;
    for (int32_t id : {b2->a, b2->b, b2->c, b2->d}) {
        const Spieler* him = aip_Person(id);
        if (!him)
            continue;
        // The relation between target and ally drops by 50 plus 50 times the comparison: a
        // comparison of 0.5 gives -75.
        cm_RequestChangeRelation(t->id, him->id, int32_t(gm_CompareAttribut(p, him, 4) * -50.0f) - 50, 1);
        told[n++] = him->id;
    }
    cm_RequestGroupEnd("am_ActBlutrache");
    // Called after the group is closed, since this is a direct hook and not a request. Up to four
    // allies may be in the list, but the count reported stops at 3.
    if (n > 0 && aip_Hooks.notifyGypsy)
        aip_Hooks.notifyGypsy(p->id, std::min(n, 3), told);
    return 68;
}

int am_PlanVerfluchen(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    // Action points are not asked for here; the curse is limited by money alone.
    if (sub != 0 || !b1 || !b2 || !campPerson(p) || (p->officeFlags & kCurse))
        return 0;
    int d = 0;
    if (!mostMissing(p, 650, &d))
        return 0;
    int32_t target;
    const int hi = rnd_Int(32) + 25;
    if (!findOne(p, kFlags, 0, hi, &target))
        return 0;
    const int64_t limit = int64_t(double(cash(p)) * 0.25);
    int n = d - 1;
    // Lowers the strength until its price is below a quarter of the cash. With 400000 the limit is
    // 100000, so 4 (128000) is refused and 3 (96000) stays. The start is one less than the missing
    // parts, so a single missing part is not enough.
    while (n > 0 && int64_t(std::max(n, 1)) * 32000 >= limit)
        --n;
    if (n <= 0)
        return 0;
    const int h = rnd_Int(n + 1);
    *b1 = AmParamBlock{};
    b1->kind = AM_K_PERSON;
    b1->a = target;
    b1->b = h;
    // Strength 0 can be drawn and still costs the 32000 of strength 1, so the price is never zero,
    // which am_ActVerfluchen would refuse.
    b1->d = std::max(h, 1) * 32000;
    *b2 = AmParamBlock{};
    return 69;
}

int am_ActVerfluchen(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    const Spieler* t = b1 && b1->kind == AM_K_PERSON ? aip_Person(b1->a) : nullptr;
    if (!p || !t || b1->d <= 0)
        return 0;
    // The curse is paid for first, checked: without the money nothing happens.
    cm_RequestGroupBegin("am_ActVerfluchen");
    cm_RequestPayChecked(-1, p->id, eval_CurrentMarket(), b1->d);
    setFlag(p, kCurse);
    Request r(157, p->id, -1, 2, true);
    r.word(88, b1->b);
    r.word(92, t->id);
    r.send();
    cm_RequestGroupEnd("am_ActVerfluchen");
    return 69;
}

// Method 37: a spy on a person of the finder's choice, paid by a share of both
// fortunes; one spying of the person at a time.
int am_PlanSpionage(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (sub != 0 || !p || !b1 || !b2)
        return 0;
    const int m = rnd_Int(3);
    const int32_t money = cash(p);
    int32_t target = 0;
    const int hi = rnd_Int(25) + 10;
    const Spieler* t = findOne(p, kFlags, 0, hi, &target) ? aip_Person(target) : nullptr;
    // Half a per cent of each fortune: 200000 and 100000 give 1000 + 500 = 1500. The draw m then
    // raises this by 0, 33 or 66 per cent.
    const int32_t base =
        int32_t(double(t ? gm_GetPersonWealth(t->index) : 0) * 0.005 + double(gm_GetPersonWealth(p->index)) * 0.005);
    const int32_t cost = int32_t(double(base) * (1.0 + 0.33 * m));
    const int32_t pairs[4] = {HE_KEY_TYPE, 24, HE_KEY_PERSON, p->index};
    HeSearch search{};
    // A missing target is caught only here, after the cost was worked out with 0 for his wealth.
    // The cost may take at most 22 per cent of the cash.
    if (!t || double(cost) > double(money) * 0.22 || he_FindFirstIn(&search, 2, pairs))
        return 0;
    *b1 = AmParamBlock{};
    b1->kind = AM_K_PERSON;
    b1->a = t->id;
    b1->b = 1;
    b1->d = cost;
    *b2 = AmParamBlock{};
    return 37;
}

int am_ActSpionage(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    const Spieler* t = b1 && b1->kind == AM_K_PERSON ? aip_Person(b1->a) : nullptr;
    if (!p || !t)
        return 0;
    const GebaeudeInst* home = gm_Wohnung(p);
    cm_RequestGroupBegin("spionage");
    Request r(24, p->id, -1, 2, true);
    // A person without a residence sends -1 in its place.
    r.word(88, home && home->prot ? home->id : -1);
    r.word(88 + 24, t->id);
    // The price travels inside the request; no payment is requested here.
    r.word(88 + 56, b1->d);
    r.send();
    cm_RequestGroupEnd("spionage");
    return 37;
}

int am_PlanTheater(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    const int A = aip_ActionPoints(p);
    if (sub != 0 || !b1 || !b2 || !campPerson(p) || A < 2)
        return 0;
    GebaeudeInst* best = nullptr;
    int value = 0;
    // Skips camps where a play already runs. A prototype that can reach level 2 offers 7 plays,
    // others 4, and the strict comparison keeps the first camp of the better sort.
    eachCamp(p, 639, [&](GebaeudeInst* g) {
        if (he_FindTheatreEvent(g->id))
            return;
        const int v = lpGebaeudePROT[g->prot].maxStufe >= 2 ? 7 : 4;
        if (v > value) {
            value = v;
            best = g;
        }
    });
    if (!best)
        return 0;
    // With only 2 points the choice shrinks to plays 0 to 3, which cost 2 each. Plays 4 to 6 cost
    // 3, so the price never exceeds the points at hand.
    const int e = A < 3 && value > 3 ? 4 : value;
    const int play = rnd_Int(e);
    *b1 = AmParamBlock{};
    b1->kind = AM_K_GEBAEUDE;
    b1->a = best->id;
    b1->b = play;
    b1->d = play <= 3 ? 2 : play <= 6 ? 3 : 4;
    *b2 = AmParamBlock{};
    return 70;
}

int am_ActTheater(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1 || b1->kind != AM_K_GEBAEUDE || !gm_GetGebaeude(b1->a))
        return 0;
    cm_RequestGroupBegin("am_ActTheater");
    cm_RequestAddAP(p->id, -b1->d);
    Request r(160, p->id, b1->a, 2, true);
    r.word(88, b1->b);
    r.send();
    cm_RequestGroupEnd("am_ActTheater");
    return 70;
}

int am_PlanEhrerbietung(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    const int A = aip_ActionPoints(p);
    if (sub != 0 || !b1 || !b2 || !campPerson(p) || (p->officeFlags & kHomage) || A < 2)
        return 0;
    bool any = false;
    // One camp with the object is enough; which one it is plays no part in the homage.
    eachCamp(p, 630, [&](GebaeudeInst*) { any = true; });
    if (!any)
        return 0;
    int32_t target;
    const int hi = rnd_Int(32) + 25;
    if (!findOne(p, kFlags, 0, hi, &target))
        return 0;
    *b1 = AmParamBlock{};
    b1->kind = AM_K_PERSON;
    b1->a = target;
    b1->b = 1;
    // Draws below the smaller of A and 8, then lifts the result to at least 2. With 5 points the
    // draw is 0 to 4, so 2, 3 or 4 are spent; 7 is the most possible.
    b1->d = std::max(rnd_Int(std::min(A, 8)), 2);
    *b2 = AmParamBlock{};
    return 71;
}

int am_ActEhrerbietung(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    const Spieler* t = b1 && b1->kind == AM_K_PERSON ? aip_Person(b1->a) : nullptr;
    if (!p || !t)
        return 0;
    cm_RequestGroupBegin("am_ActEhrerbietung");
    setFlag(p, kHomage);
    cm_RequestAddAP(p->id, -b1->d);
    // Each point spent is worth 5 in the relation, so 3 points bring 15.
    cm_RequestChangeRelation(p->id, t->id, b1->d * 5, 1);
    cm_RequestGroupEnd("am_ActEhrerbietung");
    return 71;
}
