// Guards patrol and inspect, thieves pick pockets, break in and kidnap, robbers lie in
// ambush and extort; all three spy on and attack each other's buildings.
#include "ai/ai_crime.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/ai_carts.h"
#include "ai/ai_equipment.h"
#include "ai/ai_produkt.h"
#include "ai/ai_requests.h"
#include "ai/ai_staff_query.h"
#include "ai/ai_trade.h"
#include "ai/ai_upkeep.h"
#include "base/error.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "world/cm_events.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/stat_city.h"

// Runs the masters of three kinds of building through one frame, evaluate, which equips and trains
// the men and at certain hours lets decide draw a deed. A deed scores buildings for a target,
// fills a byte request with ids and idle men and sends it; carrying it out is left to the event.
// The target stays in the master's plan[2] between calls, with -1 for none, so that one call can
// send spies and a later one act on their report.
const char* const ai_AuflauerPlaetze[8] = {
    "sp_AUFLAUERLEGEN_NORDEN",  "sp_AUFLAUERLEGEN_OSTEN",   "sp_AUFLAUERLEGEN_SUEDEN",  "sp_AUFLAUERLEGEN_WESTEN",
    "sp_AUFLAUERLEGEN_STADT_1", "sp_AUFLAUERLEGEN_STADT_2", "sp_AUFLAUERLEGEN_STADT_3", "sp_AUFLAUERLEGEN_STADT_4",
};

namespace {

enum class Kind { Wache, Diebe, Raeuber };

constexpr int kKidnap = 60, kBurglary = 63, kSpying = 64, kPatrol = 67, kAmbush = 72, kAttack = 73;
constexpr int kPickpocket = 97, kProtection = 98, kInspection = 100, kCountry = 101;
constexpr int kGuard = 19, kThieves = 4, kRobbers = 16;

// Type data word n counted from 1.
constexpr int word(int n)
{
    // word(1) is offset 88 and word(11) is 128. he_DataWord counts from 0, so word(1) is read back
    // there as index 0.
    return 88 + 4 * (n - 1);
}

int difficulty()
{
    return gm_Hooks.schwierigkeit ? gm_Hooks.schwierigkeit() : 2;
}

int category(const GebaeudeInst* g)
{
    return g ? gm_GebKategorie(g->prot) : 0;
}

// Busy men count here too; callers that need idle ones test hEvent as well.
bool isMan(const Spieler& s, const GebaeudeInst* work)
{
    return ai_IsStaff(s, work) && s.art != 10 && ai_IsPresent(s, work);
}

// Up to max idle present men in slot order.
int idleMen(const GebaeudeInst* work, int max, int32_t* out)
{
    // out needs room for max ids. Entries beyond the returned number are not written.
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER && n < max; ++i) {
        const Spieler& s = SpielerTab[i];
        if (isMan(s, work) && s.hEvent == 0)
            out[n++] = s.id;
    }
    return n;
}

// The worker list of a request: up to max idle present men; their number.
int workerList(uint8_t* req, const GebaeudeInst* work, int max)
{
    // The list holds at most 8 ids: from offset 56 they fill 32 bytes and end right before the
    // data words at 88, which a ninth id would overwrite.
    int32_t ids[8];
    const int n = idleMen(work, max < 8 ? max : 8, ids);
    for (int i = 0; i < n; ++i)
        gm_SetI32(req, 56 + 4 * i, ids[i]);
    return n;
}

void placeName(uint8_t* req)
{
    // The name field is 32 bytes and at most 31 are copied, so a terminating zero remains. It
    // covers words 1 to 8, which is why countryPatrol continues at word 9.
    const char* name = ai_AuflauerPlaetze[rnd_Int(8)];
    std::memset(req + 88, 0, 32);
    std::memcpy(req + 88, name, std::strlen(name) < 31 ? std::strlen(name) : 31);
}

int32_t mainRoomOf(GebaeudeInst* g)
{
    const ObjektInst* r = gm_GetHauptraum(g);
    return r ? r->id : -1;
}

// A running event of the types for the workplace whose first word names the target.
bool targets(const GebaeudeInst* work, int32_t target, std::initializer_list<int> types)
{
    // Each type needs its own search with a fresh state. The comparison suits events whose first
    // word is the target, as sendAgainst writes it.
    for (int type : types) {
        HeSearch s{};
        const int32_t pairs[4] = {HE_KEY_TYPE, type, HE_KEY_VALUE, work->id};
        for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
            if (he_DataWord(e, 0) == target)
                return true;
    }
    return false;
}

// Looks at protection events of any workplace. Index 1 is the target, written by protectionMoney
// as word(2).
bool protectionRuns(const GebaeudeInst* g)
{
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, kProtection};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
        if (he_DataWord(e, 1) == g->id)
            return true;
    return false;
}

// ---- Sectors ------------------------------------------------------------------------

float sectorValue(int x, int y)
{
    // Marks in neighbouring sectors weigh one eighth: 3 own and 8 neighbouring marks give 4.
    const CitySector* c = stat_GetSektor(x, y);
    return c ? float(c->nachbarMarken) * 0.125f + float(c->marken) : 0.0f;
}

// Falls from 1 in a sector without marks to 0 in the worst one: a value of 4 against a maximum of
// 16 gives 0.75. Thieves and robbers thereby prefer quiet sectors. A building outside the sectors
// scores 0.
float sectorFactor(const GebaeudeInst* g)
{
    float m = 0.0f;
    for (int y = 0; y < STAT_SEKTOREN; ++y)
        for (int x = 0; x < STAT_SEKTOREN; ++x)
            if (sectorValue(x, y) > m)
                m = sectorValue(x, y);
    // Keeps the division below defined when no sector has a mark; each factor is then 1.
    if (m == 0.0f)
        m = 1.0f;
    int x, y;
    if (!stat_GebaeudeSektor(g, &x, &y))
        return 0.0f;
    return 1.0f - sectorValue(x, y) / m;
}

// The guards' sector: the one with buildings and the most crime, (0, 0) at the start.
void patrolSector(int* outX, int* outY)
{
    int bx = 0, by = 0;
    for (int y = 0; y < STAT_SEKTOREN; ++y)
        for (int x = 0; x < STAT_SEKTOREN; ++x) {
            const CitySector* cur = stat_GetSektor(bx, by);
            const CitySector* c = stat_GetSektor(x, y);
            if (!c || !cur)
                continue;
            // Integer division, unlike sectorValue: 7 neighbouring marks count as nothing here.
            const int v = c->nachbarMarken / 8 + c->marken, vc = cur->nachbarMarken / 8 + cur->marken;
            // A best sector without buildings gives way to the next one whatever its marks.
            // Otherwise only a strictly higher value wins, so ties keep the earlier sector.
            if (cur->gebaeude == 0 || (c->gebaeude > 0 && v > vc)) {
                bx = x;
                by = y;
            }
        }
    *outX = bx;
    *outY = by;
}

// The building of the sector whose owner the master likes most (patrol) or least
// (inspection). A kept building without owner gives way to the first with one.
GebaeudeInst* sectorBuilding(const Spieler* m, bool inspection)
{
    int sx, sy;
    patrolSector(&sx, &sy);
    GebaeudeInst* kept = nullptr;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        int x, y;
        if (!g->prot || !stat_GebaeudeSektor(g, &x, &y) || x != sx || y != sy)
            continue;
        // The first building is kept before any owner test, so null comes back only when the
        // sector has no building.
        if (!kept) {
            kept = g;
            continue;
        }
        const Spieler* o = ai_OwnerOf(g);
        if (!o || (inspection && (g->flags & 1)))
            continue;
        const Spieler* ko = ai_OwnerOf(kept);
        if (!ko) {
            kept = g;
            continue;
        }
        const int32_t r = gm_GetRelation(m->index, o->index), rk = gm_GetRelation(m->index, ko->index);
        // Strict comparisons leave the earlier building in place when relations are equal.
        if (inspection ? r < rk : r > rk)
            kept = g;
    }
    return kept;
}

// ---- Target choice ------------------------------------------------------------------

enum class Choice { Attack, Burglary, Protection };

// Rules common to all three choices come first: own buildings, those with flag bit 0 and those of
// an owner of art 6 are out. A running protection event then rules out attack and burglary, but
// not the protection choice.
bool candidate(const GebaeudeInst* g, const GebaeudeInst* work, Choice c)
{
    const Spieler* o = ai_OwnerOf(g);
    if (!g->prot || !o || g->besitzer == work->besitzer || (g->flags & 1) || o->art == 6)
        return false;
    const int cat = category(g);
    if (c == Choice::Attack)
        return (cat == kGuard || cat == kThieves || cat == kRobbers) && !protectionRuns(g);
    if (gm_IsAmtsgebaeude(g) || cat == 33)
        return false;
    return c == Choice::Protection || !protectionRuns(g);
}

// Held within 1 to 3, so the factor 8 - class in chooseTarget runs from 7 down to 5 and favours
// small buildings.
int sizeClass(const GebaeudeInst* g)
{
    const GebaeudeProt* p = gm_GebProt(g->prot);
    const int s = p ? p->stufe : 1;
    return s < 1 ? 1 : s > 3 ? 3 : s;
}

// Chance is multiplied into the value, so the richest building is likely but not certain to win.
GebaeudeInst* chooseTarget(GebaeudeInst* work, Choice c, bool withGoods)
{
    GebaeudeInst* best = nullptr;
    float bestValue = 0.0f;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!candidate(g, work, c))
            continue;
        const float draw = float(rnd_Int(100));
        float value;
        if (c == Choice::Protection) {
            // Protection is weighed by the owner's money and not by the loot in the building.
            value = draw * sectorFactor(g) * 0.01f * float(eval_GetGeld(ai_OwnerOf(g)));
        } else {
            // A draw of 50 on a class 1 building with sector factor 1 gives 50 * 7 * 0.5 * 0.01 =
            // 1.75, which then scales the loot value.
            const float score = draw * float(8 - sizeClass(g)) * sectorFactor(g) * 0.5f * 0.01f;
            value = score * eval_GetBeuteWert(g, c == Choice::Burglary && withGoods ? 1 : 0);
        }
        // The first candidate is taken even at value 0, so null means there was no candidate at
        // all.
        if (!best || bestValue < value) {
            best = g;
            bestValue = value;
        }
    }
    return best;
}

// Step 1 of the attack: a target that is gone or now the owner's own is dropped.
GebaeudeInst* keptTarget(Spieler* m, const GebaeudeInst* work)
{
    // Returns the target of an earlier call only if it still stands and belongs to someone else.
    // In both other cases plan[2] is reset, so the caller can choose anew.
    if (m->plan[2] == -1)
        return nullptr;
    GebaeudeInst* t = gm_GetGebaeude(m->plan[2]);
    if (!t || !t->prot) {
        char line[120];
        std::snprintf(line, sizeof line, "ai_CalcAngriff(): the target %d no longer stands; another is chosen",
                      int(m->plan[2]));
        err_LogText(line);
        m->plan[2] = -1;
        return nullptr;
    }
    if (t->besitzer == work->besitzer) {
        m->plan[2] = -1;
        return nullptr;
    }
    return t;
}

// The spy report of the workplace about the target, or null.
const ObjektInst* spyReport(GebaeudeInst* work, int32_t target)
{
    // Only the top level of the workplace's objects is searched; a report inside a container is
    // not found.
    for (const ObjektInst* o = gm_FirstObjekt(work); o; o = gm_NextObjekt(o))
        if (o->prot == 202 && gm_GetI32(o, AI_SPY_TARGET) == target)
            return o;
    return nullptr;
}

// A spying (or burglary, attack) request: word 1 the target, word 2 the workplace.
int sendAgainst(int type, GebaeudeInst* work, int32_t target, int men, bool evenWithoutMen)
{
    uint8_t req[HE_REQUEST_BYTES];
    ai_RequestHead(req, type, work);
    gm_SetI32(req, word(1), target);
    gm_SetI32(req, word(2), work->id);
    const int n = workerList(req, work, men);
    // The men are entered before this test because workerList both fills the request and counts.
    // Callers use the count to tell whether anybody went.
    if (n > 0 || evenWithoutMen)
        cm_RequestCreateHE(req);
    return n;
}

// ---- The deeds ----------------------------------------------------------------------

void townPatrol(Spieler* m, GebaeudeInst* work)
{
    GebaeudeInst* target = sectorBuilding(m, false);
    int32_t men[4];
    const int n = idleMen(work, 4, men);
    if (!target || n == 0)
        return;
    uint8_t req[HE_REQUEST_BYTES];
    ai_RequestHead(req, kPatrol, work);
    req[54] = 2;
    gm_SetI32(req, word(1), target->id);
    gm_SetI32(req, word(2), work->id);
    // All four words are written, with -1 for a missing man, so that no unset place passes for a
    // person.
    for (int i = 0; i < 4; ++i)
        gm_SetI32(req, word(7 + i), i < n ? men[i] : -1);
    // A draw from 2 to 5, stored in a single byte beyond the four men's words.
    req[88 + 50] = uint8_t(rnd_Int(4) + 2);
    cm_RequestCreateHE(req);
}

void inspection(Spieler* m, GebaeudeInst* work)
{
    GebaeudeInst* target = sectorBuilding(m, true);
    // The one man goes into data word 1 and not into the worker list at offset 56.
    int32_t man;
    if (!target || idleMen(work, 1, &man) == 0)
        return;
    uint8_t req[HE_REQUEST_BYTES];
    ai_RequestHead(req, kInspection, work);
    gm_SetI32(req, word(1), man);
    gm_SetI32(req, word(2), target->id);
    gm_SetI32(req, word(3), work->id);
    gm_SetI32(req, word(4), mainRoomOf(work));
    cm_RequestCreateHE(req);
}

void countryPatrol(GebaeudeInst* work)
{
    uint8_t req[HE_REQUEST_BYTES];
    ai_RequestHead(req, kCountry, work);
    req[54] = 2;
    placeName(req);
    gm_SetI32(req, word(9), work->id);
    gm_SetI32(req, word(10), mainRoomOf(work));
    // Takes up to six men and is dropped when fewer than two are idle.
    if (workerList(req, work, 6) >= 2)
        cm_RequestCreateHE(req);
}

void pickpocket(GebaeudeInst* work)
{
    uint8_t req[HE_REQUEST_BYTES];
    ai_RequestHead(req, kPickpocket, work);
    const Spieler* owner = ai_OwnerOf(work);
    gm_SetI32(req, word(11), owner ? owner->id : -1);
    if (workerList(req, work, 8) >= 1)
        cm_RequestCreateHE(req);
}

ObjektInst* thievesStorage(GebaeudeInst* work)
{
    // Searches the lists of the rooms of kind 2 only, while the other two kinds of building find
    // their storage anywhere in the tree.
    for (ObjektInst* room = gm_FirstObjekt(work); room; room = gm_NextObjekt(room))
        if (gm_ObjArt(room->prot) == 2)
            if (ObjektInst* s = gm_FindInListe(gm_ListOf(room), 278))
                return s;
    return nullptr;
}

void burglary(Spieler* m, GebaeudeInst* work)
{
    // The kept target comes first; a new choice at each call would waste the spying already done.
    GebaeudeInst* target = keptTarget(m, work);
    if (!target)
        target = chooseTarget(work, Choice::Burglary, thievesStorage(work) != nullptr);
    if (!target) {
        m->plan[2] = -1;
        pickpocket(work);
        return;
    }
    m->plan[2] = target->id;
    const ObjektInst* report = spyReport(work, target->id);
    if (report) {
        const int q = gm_GetU8(report, AI_SPY_QUALITY), l = gm_GetU8(report, AI_SPY_LEVEL);
        // A quality above 94 is enough by itself. Below that the level raises the bar: quality 50
        // against level 20 needs a draw of at most 10 out of 0 to 19.
        if (q > 94 || 2 * l + rnd_Int(20) <= q) {
            if (targets(work, target->id, {kSpying, kBurglary}))
                return;
            // The target is given up only once men were really sent; without idle men it stays for
            // the next call.
            if (sendAgainst(kBurglary, work, target->id, 8, false) > 0)
                m->plan[2] = -1;
            return;
        }
    }
    // With no report, or one that failed the test, spies go out again unless a spying or burglary
    // against this target is running.
    if (!targets(work, target->id, {kSpying, kBurglary}))
        sendAgainst(kSpying, work, target->id, 8, true);
}

// Does the owner work in a building of the thieves' owner?
bool worksFor(const Spieler* person, const GebaeudeInst* work)
{
    const GebaeudeInst* w = gm_Arbeitsplatz(person);
    return w && w->besitzer == work->besitzer;
}

void kidnapping(Spieler* m, GebaeudeInst* work)
{
    GebaeudeInst* victimAt = nullptr;
    float best = 0.0f;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        const Spieler* o = ai_OwnerOf(g);
        const int group = g->prot ? gm_GetGebaeudeGruppe(g->prot) : 0;
        if (!g->prot || group == 0 || group == 3 || group == 5 || !o || g->besitzer == work->besitzer ||
            o->art >= 8 || (g->flags & 1) || worksFor(o, work))
            continue;
        const float score = float(rnd_Int(100)) * sectorFactor(g) * 0.01f;
        const float value = float(eval_GetGeld(o)) * score;
        // best holds only the chance part, so the old value is rebuilt from the kept owner's money
        // before comparing.
        if (!victimAt || float(eval_GetGeld(ai_OwnerOf(victimAt))) * best < value) {
            victimAt = g;
            best = score;
        }
    }
    // Needs object 101 in the workplace's list, a victim, and -1 in the AI_GEB_GEFANGENER field.
    // If one of them fails, the men pick pockets instead.
    if (!gm_FindInListe(gm_ListOf(work), 101) || !victimAt || gm_GetI32(work, AI_GEB_GEFANGENER) != -1) {
        pickpocket(work);
        return;
    }
    if (ai_RunningEventOf(kKidnap, work))
        return;
    int32_t all[8];
    const int idle = idleMen(work, 8, all);
    int k = idle;
    const int d = rnd_Int(3);
    // The first draw only decides whether the number is random. The second may exceed the idle
    // men, as with 1 idle and k = 3, but workerList enters no more than it finds.
    if (d + 1 <= idle)
        k = rnd_Int(3) + 1;
    uint8_t req[HE_REQUEST_BYTES];
    ai_RequestHead(req, kKidnap, work);
    gm_SetI32(req, word(1), ai_OwnerOf(victimAt)->id);
    gm_SetI32(req, word(2), victimAt->id);
    gm_SetI32(req, word(3), work->id);
    if (workerList(req, work, k) >= 1) {
        cm_RequestCreateHE(req);
        m->plan[2] = -1;
    }
}

void ambush(GebaeudeInst* work)
{
    uint8_t req[HE_REQUEST_BYTES];
    ai_RequestHead(req, kAmbush, work);
    req[54] = 2;
    placeName(req);
    if (workerList(req, work, 4) >= 2)
        cm_RequestCreateHE(req);
}

void protectionMoney(Spieler* m, GebaeudeInst* work)
{
    GebaeudeInst* target = chooseTarget(work, Choice::Protection, false);
    if (!target)
        return;
    // Stored before the search for a man, so the target is remembered even when nobody is idle,
    // and decide then sees a target at its next call.
    m->plan[2] = target->id;
    int32_t man;
    if (idleMen(work, 1, &man) == 0)
        return;
    uint8_t req[HE_REQUEST_BYTES];
    ai_RequestHead(req, kProtection, work);
    req[54] = 2;
    gm_SetI32(req, word(1), man);
    gm_SetI32(req, word(2), target->id);
    gm_SetI32(req, word(5), work->id);
    gm_SetI32(req, word(6), mainRoomOf(work));
    cm_RequestCreateHE(req);
}

// ---- The frame ----------------------------------------------------------------------

bool attackTest(int idle)
{
    // Passes in about 15 of 100 draws, with three idle men or more, and not in the first days: at
    // difficulty 2 it starts on day 5.
    const float r = rnd_Float();
    return r > 0.85f && idle >= 3 && Jetzt.tag >= 7 - difficulty();
}

// A human owner's master does not start attacks by himself: attackTest is reached only in the
// branches for other owners.
void decide(Spieler* m, GebaeudeInst* work, Kind k, int idle)
{
    const bool human = ai_IsHumanKind(ai_OwnerOf(work));
    const bool noTarget = m->plan[2] == -1;
    if (k == Kind::Wache) {
        if (human) {
            const int s = rnd_Int(3);
            // A remembered target tips half of the other draws towards the town patrol.
            if (s == 0 || (!noTarget && rnd_Int(2) != 0))
                townPatrol(m, work);
            else if (s == 1)
                inspection(m, work);
            else
                countryPatrol(work);
        } else if (attackTest(idle)) {
            // A result of 1 means that spying or an attack was asked for or is running; the men
            // left over then go to the country, otherwise into town.
            if (ai_CalcAngriff(m, idle) == 1)
                countryPatrol(work);
            else
                townPatrol(m, work);
        } else {
            const int s = rnd_Int(3);
            if (s == 0)
                townPatrol(m, work);
            else if (s == 1)
                inspection(m, work);
            else
                countryPatrol(work);
        }
        return;
    }
    if (k == Kind::Diebe) {
        int s;
        if (human) {
            s = rnd_Int(2);
            // Half of the pickpocket or kidnapping turns become burglaries while a target is
            // remembered, so that it gets followed up.
            if (s == 1 && !noTarget && rnd_Int(2) != 0)
                s = 0;
        } else if (attackTest(idle)) {
            ai_CalcAngriff(m, idle);
            // Men not taken by the attack pick pockets; 2 leads there without another draw.
            s = 2;
        } else {
            s = rnd_Int(3);
        }
        // Kidnapping needs s == 1 and a draw of at least 0.95, about one in twenty of those turns.
        if (s == 0)
            burglary(m, work);
        else if (s == 2 || rnd_Float() < 0.95f)
            pickpocket(work);
        else
            kidnapping(m, work);
        return;
    }
    int choice;
    if (human) {
        const int s = rnd_Int(2);
        choice = s == 0 ? 0 : (noTarget || rnd_Int(2) == 0) ? 1 : 2;
    } else if (attackTest(idle)) {
        choice = 3;
    } else {
        choice = rnd_Int(4);
    }
    if (choice == 3)
        ai_CalcAngriff(m, idle);
    // Protection money is taken in about a quarter of the turns with choice 0. Each other case
    // ends in an ambush, also after an attack attempt.
    if (choice == 0 && rnd_Float() >= 0.75f)
        protectionMoney(m, work);
    else
        ambush(work);
}

void evaluate(Spieler* m, Kind k)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!work)
        return;
    ObjektInst* storage = k == Kind::Wache   ? gm_FindInBaum(gm_FirstObjekt(work), 42)
                          : k == Kind::Diebe ? thievesStorage(work)
                                             : gm_FindInBaum(gm_FirstObjekt(work), 278);
    // The tables are shared between evaluations, so they are cleared before being filled;
    // planning, arming and trading then read this building's entries.
    if (storage) {
        ai_ClearProduktTabellen();
        ai_BuildAusruestungTabelle(m, storage);
        ai_PlanAusruestung(m, storage, work->wert57);
        ai_MeisterBewaffnen(m, storage);
        ai_MeisterCollectTrans(m);
        ai_MeisterTrade(m, storage);
    }
    ai_ManagePersonal(m);
    ai_MeisterLagerSlots(storage, m, 10);
    ai_MeisterLagerKapazitaet(storage, m, 10);
    ai_MeisterUpgrade(m);
    // Guards and thieves plan training only with the matching object in the building. The 0 for
    // robbers means no such condition.
    const int trainWith = k == Kind::Wache ? 52 : k == Kind::Diebe ? 96 : 0;
    if (!trainWith || gm_FindInBaum(gm_FirstObjekt(work), trainWith))
        ai_PlanTraining(m);
    ai_StartTraining(m);
    const int h = Jetzt.stunde;
    // Adding the id spreads the masters over the hours: id 4 acts at 8, 11, 14, 17, 20 and 23. The
    // hours between clear the bit that limits a master to one deed per hour.
    if (h < 7 || (int64_t(m->id) + h) % 3 != 0) {
        m->status &= ~AI_MF_ACTED;
        return;
    }
    if (m->status & AI_MF_ACTED)
        return;
    m->status |= AI_MF_ACTED;
    int present = 0, idle = 0;
    for (const Spieler& s : SpielerTab)
        if (isMan(s, work)) {
            ++present;
            idle += s.hEvent == 0 ? 1 : 0;
        }
    // At least half of those present, rounded down, must be idle: with 5 present 2 are enough.
    // With nobody present the test passes too, and the deeds then find no men.
    if (idle < present / 2)
        return;
    decide(m, work, k, idle);
}

}  // namespace

void ai_CalcMeisterWache(Spieler* m)
{
    evaluate(m, Kind::Wache);
}

void ai_CalcMeisterDiebe(Spieler* m)
{
    evaluate(m, Kind::Diebe);
}

void ai_CalcMeisterRaeuber(Spieler* m)
{
    evaluate(m, Kind::Raeuber);
}

// Returns 1 when spying or an attack was asked for or is already running, and 0 when there is no
// suitable target or a good report meets fewer than three idle men.
int ai_CalcAngriff(Spieler* m, int idle)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!work)
        return 0;
    GebaeudeInst* target = keptTarget(m, work);
    if (!target) {
        target = chooseTarget(work, Choice::Attack, false);
        if (!target) {
            m->plan[2] = -1;
            return 0;
        }
        m->plan[2] = target->id;
    }
    // A kept target may stem from a burglary or from protection money, since these share plan[2],
    // so its category is tested again.
    const int cat = category(target);
    if (cat != kGuard && cat != kThieves && cat != kRobbers)
        return 0;
    const ObjektInst* report = spyReport(work, target->id);
    // The bar lies between 50 and 99: a report below 50 does not suffice, one of 99 or more does,
    // and one of 75 passes for draws up to 25.
    if (report && rnd_Int(50) + 50 <= gm_GetU8(report, AI_SPY_QUALITY)) {
        if (idle < 3)
            return 0;
        if (targets(work, target->id, {kSpying, kBurglary, kAttack}))
            return 1;
        // The target is cleared once men are entered. All idle men are offered, though workerList
        // takes no more than eight.
        if (sendAgainst(kAttack, work, target->id, idle, false) > 0)
            m->plan[2] = -1;
        return 1;
    }
    if (!targets(work, target->id, {kSpying, kBurglary, kAttack}))
        sendAgainst(kSpying, work, target->id, 8, true);
    return 1;
}
