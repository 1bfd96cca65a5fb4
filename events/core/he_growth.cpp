// Town growth at the round end: the cash of the town's computer-run persons topped up,
// then, by the day's group of business kinds, new computer-run founders made with the
// money to buy a building where too few businesses run privately or too many stand
// empty. Runs on the client that does the round's global work and waits for each
// command it needs the result of.
#include <chrono>
#include <cstring>
#include <thread>

#include "base/random.h"
#include "base/timebase.h"
#include "events/core/he_periodic.h"
#include "world/cm_delta.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

constexpr int kKategorien = 33, kKirche = 7;
// Indexed by difficulty: the number of years at which he_GrowthChance reaches one half.
constexpr float kT[5] = {4.0f, 3.0f, 2.5f, 1.5f, 1.0f};

// One business kind of a day's group.
struct Art {
    // Building category, also the index into the counts of Zaehlung, so it must stay below
    // kKategorien.
    int kategorie;
    int linie;          // profession line (0: the fixed code)
    int code;           // day 1: the fixed code below the threshold
    int prot;           // fallback prototype
    int schwelle;       // below this total the fallback prototype is priced (99 always)
};

struct Gruppe {
    int n;
    Art art[4];
};

// The row is the day modulo 5. The church's fallback fields are zero because its own branch picks
// the prototypes. The order in row 1 (categories 4, 19, 16) is relied on by he_SimStadtWachstum,
// which chooses there by the fixed places 0, 1 and 2.
const Gruppe kGruppen[5] = {
    {3, {{9, 8, 0, 26, 2}, {kKirche, 7, 0, 0, 0}, {5, 9, 0, 14, 1}}},
    {3, {{4, 11, 6, 11, 3}, {19, 10, 57, 44, 3}, {16, 0, 45, 39, 99}}},
    {4, {{18, 1, 0, 41, 3}, {21, 3, 0, 50, 3}, {20, 2, 0, 47, 3}, {14, 5, 0, 33, 3}}},
    {2, {{8, 6, 0, 23, 3}, {22, 4, 0, 53, 3}}},
    {3, {{32, 15, 0, 81, 3}, {31, 14, 0, 78, 3}, {29, 13, 0, 72, 3}}},
};

struct Zaehlung {
    int total[kKategorien] = {};
    // Buildings without an owner and those of the town person both count as free.
    int frei[kKategorien] = {};
    int glaube[2] = {};         // privately owned churches by their owner's faith
    // With no building of the kind the share is 0, which avoids a division by zero; 2 free out of
    // 4 give 0.5, just enough for the "too many empty" test.
    float anteil(int c) const { return total[c] ? float(frei[c]) / float(total[c]) : 0.0f; }
    int eigen(int c) const { return total[c] - frei[c]; }
};

bool freeOrTown(const GebaeudeInst& g, const Spieler* town)
{
    return g.besitzer == GM_NO_SPIELER || (town && g.besitzer == town->index);
}

Zaehlung zaehlen(const Spieler* town)
{
    Zaehlung z;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        // A prototype of 0 marks an unused record, which the range check then skips along with
        // unknown categories.
        const int c = g.prot ? gm_GebKategorie(g.prot) : -1;
        if (c < 0 || c >= kKategorien)
            continue;
        ++z.total[c];
        if (freeOrTown(g, town)) {
            ++z.frei[c];
        } else if (c == kKirche) {
            const Spieler* owner = gm_SpielerAt(g.besitzer);
            if (owner && owner->glaube < 2)
                ++z.glaube[owner->glaube];
        }
    }
    return z;
}

GebaeudeInst* firstFree(int c, const Spieler* town)
{
    // Uses the same test for free as zaehlen, so the first match is one of the buildings counted
    // in frei.
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot && gm_GebKategorie(g.prot) == c && freeOrTown(g, town))
            return &g;
    }
    return nullptr;
}

// Steps the command layer until the slot has ended; its state (failure when given up:
// the connection lost or the wait longer than he_GrowthWaitMs).
int waitFor(int slot)
{
    // A negative slot means there is no command to wait for, so it counts as failed.
    if (slot < 0)
        return CM_FAILURE;
    const uint32_t start = tb_Milliseconds();
    for (;;) {
        const int st = cm_GetCmdState(slot);
        if (st != CM_PENDING)
            return st;
        if (!cm_WaitStep() || tb_Milliseconds() - start > uint32_t(he_GrowthWaitMs))
            return CM_FAILURE;
        // Sleeps only in a network game, to keep the loop from spinning; otherwise the next step
        // follows at once.
        if (cm_GetCmdState(slot) == CM_PENDING && cm_IsNetworkGame())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int stufe(const GebaeudeInst& g)
{
    // A missing prototype counts as level 1, so the callers' 2 * level - 1 still gives code step
    // 1.
    const GebaeudeProt* p = gm_GebProt(g.prot);
    return p ? p->stufe : 1;
}

// Makes a founder of the price and code; false ends the whole call.
void gruenden(int kategorie, int32_t preis, int code, int geschlecht, int glaube)
{
    const int slot = cm_RequestCreateChr(4, -1, -1, 15 + rnd_Int(4), -1, code, 0, geschlecht);
    // The new person is the command's result and exists only after success; the payment and the
    // field change below need its id.
    if (waitFor(slot) != CM_SUCCESS)
        return;
    Spieler* neu = static_cast<Spieler*>(cm_GetCmdResult(slot));
    if (!neu || neu->index == GM_NO_SPIELER)
        return;
    cm_RequestPayChecked(neu->id, -1, eval_CurrentMarket(), preis);
    uint8_t rolle = 2, g8 = uint8_t(glaube);
    cm_DeltaBegin(neu, neu->id);
    cm_DeltaAdd(1, 1, offsetof(Spieler, wert536), &rolle);
    // A negative faith means none was chosen, and the field is then left as the creation set it.
    if (glaube >= 0)
        cm_DeltaAdd(1, 1, offsetof(Spieler, glaube), &g8);
    cm_RequestApplyDelta();
    (void)kategorie;
}

}  // namespace

float he_GrowthChance(int difficulty, int32_t day)
{
    // Difficulties outside 0 to 4 are clamped to stay within kT.
    const int d = difficulty < 1 ? 0 : difficulty > 4 ? 4 : difficulty;
    // Four days make a year and days 0 to 3 count as year 1. At difficulty 2, day 12 gives 4 years
    // and a chance of 4 / 6.5, about 0.62.
    const float years = float(day / 4 + 1);
    return years / (years + kT[d]);
}

bool he_SupportDay(int32_t day)
{
    if (day < 0)
        return false;
    // The gap grows by a day every ten days: days 0 to 9 all pay, then 10, 12, 14, 16 and 18, then
    // 21, 24 and 27.
    return day % (day / 10 + 1) == 0;
}

void he_SupportPayments()
{
    const int32_t day = Jetzt.tag;
    if (!he_SupportDay(day))
        return;
    const int32_t limit = he_Difficulty() * 8000 + 32000;
    int count = 0, last = -1;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER)
            continue;
        // Persons of kind 2 are spread over four days by id: id 7 is due when the day modulo 4 is
        // 3. Adding 4 before the second modulo keeps a negative id in range, so -1 gives 3 as
        // well.
        const bool due = s.art == 5 || s.art == 4 || (s.art == 2 && (s.id % 4 + 4) % 4 == (day % 4));
        if (!due)
            continue;
        const int32_t cash = eval_GetGeld(&s);
        if (cash >= limit)
            continue;
        // Pays only the difference, so cash is raised to the limit and never beyond it: at
        // difficulty 2 the limit is 48000, and a person with 30000 gets 18000.
        last = cm_RequestPayChecked(s.id, -1, eval_CurrentMarket(), limit - cash);
        // After each 32 payments the last one is waited for, so that a long run doesn't pile up in
        // the command layer.
        if (++count >= 32) {
            waitFor(last);
            count = 0;
        }
    }
}

void he_SimStadtWachstum()
{
    const int32_t day = Jetzt.tag;
    const float pGrow = he_GrowthChance(he_Difficulty(), day);
    // Comes before the growth steps because those may return early, and the payments don't depend
    // on them.
    he_SupportPayments();
    const Spieler* town = he_TownPerson();
    const Zaehlung z = zaehlen(town);
    const int tag5 = int(((day % 5) + 5) % 5);
    const Gruppe& gr = kGruppen[tag5];

    // The random faith of the day-0 step, drawn first.
    const int zufallGlaube = tag5 == 0 ? rnd_Int(2) : -1;

    // wanted marks kinds that may get a founder, must those with no building at all, or on day 1
    // no private one. Each must kind is also wanted, since a count of 0 passes every wanted test.
    bool wanted[4] = {}, must[4] = {};
    bool anyMust = false;
    for (int b = 0; b < gr.n; ++b) {
        const int c = gr.art[b].kategorie;
        if (tag5 == 0 && c == kKirche)
            wanted[b] = z.total[c] < 2 || (z.total[c] == 2 && (z.glaube[0] == 0 || z.glaube[1] == 0));
        else if (tag5 == 0)
            wanted[b] = z.total[c] < 2 || z.anteil(c) >= 0.5f;
        else if (tag5 == 1)
            wanted[b] = z.eigen(c) < 3;
        else
            wanted[b] = z.total[c] < 3 || z.anteil(c) >= 0.5f;
        must[b] = tag5 == 1 ? z.eigen(c) == 0 : z.total[c] == 0;
        anyMust = anyMust || must[b];
    }

    bool found[4] = {};
    // Searches in a circle from a random start, so that the first kinds of the row aren't
    // favoured: with three kinds and start 2 the order is 2, 0, 1.
    auto firstWantedFrom = [&](int start) {
        for (int k = 0; k < gr.n; ++k) {
            const int b = (start + k) % gr.n;
            if (wanted[b])
                return b;
        }
        return -1;
    };
    // Outside day 1 all missing kinds get a founder in the same call without a chance roll; with
    // none missing, one wanted kind at most is picked. Day 1 picks at most one in either case.
    if (tag5 != 1) {
        if (anyMust) {
            for (int b = 0; b < gr.n; ++b)
                found[b] = must[b];
        } else {
            if (rnd_Float() > pGrow)
                return;
            const int b = firstWantedFrom(rnd_Int(gr.n));
            if (b < 0)
                return;
            found[b] = true;
        }
    } else {
        int b;
        if (anyMust) {
            // The pick is among all wanted kinds. As a must kind is also wanted, it always finds
            // one.
            b = firstWantedFrom(rnd_Int(3));
        } else {
            if (rnd_Float() > pGrow)
                return;
            // Keeps categories 4 and 16 together at twice category 19. With 3, 2 and 2 businesses,
            // 5 is more than 4 and category 19 is picked if wanted; with 1, 2 and 2, 3 is less
            // than 4 and category 4 is picked, being the smaller of its pair.
            const int o4 = z.eigen(4), o16 = z.eigen(16), o19 = z.eigen(19);
            if (o4 + o16 > 2 * o19)
                b = wanted[1] ? 1 : rnd_Int(3);
            else if (o4 + o16 < 2 * o19)
                b = o4 < o16 ? 0 : 2;
            else
                b = rnd_Int(3);
        }
        // The random and balancing picks above may hit a kind that isn't wanted; then nobody is
        // founded today.
        if (b < 0 || !wanted[b])
            return;
        found[b] = true;
    }

    for (int b = 0; b < gr.n; ++b) {
        if (!found[b])
            continue;
        const Art& a = gr.art[b];
        const int c = a.kategorie;
        int32_t preis;
        int code;
        int glaube = -1;
        if (tag5 == 0 && c == kKirche) {
            // The faith with fewer private churches gets the founder; a tie takes the faith drawn
            // at the start.
            glaube = z.glaube[0] < z.glaube[1] ? 0 : z.glaube[1] < z.glaube[0] ? 1 : zufallGlaube;
            if (GebaeudeInst* g = firstFree(c, town)) {
                preis = int32_t(2.0f * eval_GebaeudeWert(g, 100));
                // Level 1 gives step 1 and level 2 gives step 3, the same steps the two prototype
                // prices below are paired with.
                code = gm_GetBerufCode(7, 2 * stufe(*g) - 1);
            } else if (z.total[kKirche] < 2) {
                preis = int32_t(2.0f * eval_GebaeudePrototypWert(20));
                code = gm_GetBerufCode(7, 1);
            } else {
                preis = int32_t(2.0f * eval_GebaeudePrototypWert(21));
                code = gm_GetBerufCode(7, 3);
            }
        } else if (z.total[c] < a.schwelle) {
            preis = int32_t(2.0f * eval_GebaeudePrototypWert(a.prot));
            code = tag5 == 1 ? a.code : gm_GetBerufCode(a.linie, 1);
        } else {
            GebaeudeInst* g = firstFree(c, town);
            // Ending the call here skips no other kind. Kinds founded because none exist have a
            // total of 0 and took the prototype branch, so a kind that gets here is the single one
            // picked.
            if (!g)
                return;
            preis = int32_t(2.0f * eval_GebaeudeWert(g, 100));
            code = gm_GetBerufCode(a.linie, 2 * stufe(*g) - 1);
        }
        if (tag5 == 0 && c != kKirche)
            glaube = zufallGlaube;
        // Where the sex isn't drawn, 0 is passed and no random number is used up.
        const bool drawSex = tag5 == 0 || tag5 == 2 || tag5 == 3 || (tag5 == 4 && c == 32);
        const int geschlecht = drawSex ? rnd_Int(2) : 0;
        gruenden(c, preis, code, geschlecht, glaube);
    }
}
