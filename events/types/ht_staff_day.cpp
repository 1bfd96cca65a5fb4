// The staff day routine (type 58): workers go to work in the morning and home or to a
// tavern at night. It runs on one client; every move and every routine bit goes out
// as a command, and the event's own type data keeps a local guard of the persons it
// has already sent, so a person is not sent twice before his bit comes back.
#include <cmath>

#include "base/random.h"
#include "characters/ch_character.h"
#include "events/core/he_place.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_workday.h"
#include "world/cm_delta.h"
#include "world/cm_figure.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_stadt.h"

namespace {

// kMaxTaverns bounds the list in Taverns, kPassALimit the evening's walks into rooms at home, and
// kMaxTownFigures the figure count above which no new morning walk starts.
enum { kMaxTaverns = 32, kPassALimit = 64, kMaxTownFigures = 32 };
constexpr float kWalkRange = 7000.0f;

// The guard: one bit per person slot in the type data (96 bytes).
bool guarded(const HeEvent* e, int i)
{
    // Person 13, for example, has bit 5 of byte 1: 13 >> 3 is 1 and 13 & 7 is 5.
    return (e->data[i >> 3] >> (i & 7)) & 1;
}
void guard(HeEvent* e, int i)
{
    e->data[i >> 3] = uint8_t(e->data[i >> 3] | 1 << (i & 7));
}
void clearGuard(HeEvent* e)
{
    for (int i = 0; i < GM_MAX_SPIELER / 8; ++i)
        e->data[i] = 0;
}

// A profession or a servant kind is enough, but without a figure there is nobody to move.
bool employed(const Spieler& s)
{
    return s.index != GM_NO_SPIELER && (s.beruf || s.dienerArt) && s.hFigur;
}

// Without the hook the answer is -1, so the person counts as being in no building and is still
// sent.
int32_t figureBuilding(const Spieler& s)
{
    return ch_ModelHooks.building ? ch_ModelHooks.building(s.hFigur) : -1;
}
int32_t figureRoom(const Spieler& s)
{
    return ch_ModelHooks.room ? ch_ModelHooks.room(s.hFigur) : -1;
}

bool humanUser(const GebaeudeInst* g)
{
    const Spieler* u = g->nutzer != GM_NO_SPIELER ? gm_SpielerAt(g->nutzer) : nullptr;
    return u && u->index != GM_NO_SPIELER && (u->art == 6 || u->art == 7);
}

// Morning entry test: the person and his target.
bool morningEntry(const HeEvent* e, const Spieler& s, int32_t* b, int32_t* r)
{
    // The flag shows what has come back by command, the guard what this event has already
    // requested; either one stops a second sending. On true, b and r hold the target. Somebody
    // already in the work building isn't sent, whichever room he is in.
    if (!employed(s) || !gm_Arbeitsplatz(&s) || (s.stateFlags & HT_SENT_TO_WORK) || guarded(e, s.index))
        return false;
    if (!he_GetArbeitsplatz(&s, b, r))
        return false;
    return figureBuilding(s) != *b;
}

void sendToWork(HeEvent* e, const Spieler& s, int32_t b, int32_t r)
{
    // His script is stopped first, then he is set at the entrance and walks in from there, so no
    // way through the town is needed. The last two arguments of the flag command are the bits to
    // set and the bits to clear.
    cm_RequestStopChrScript(s.id);
    cm_RequestChrMoveToUniverse(s.id, b, r, "dummy_EINGANG");
    cm_RequestChrWalkToDummy(s.id, b, r, "");
    cm_RequestSetFlags(s.id, SP_STATE_FLAGS, 4, HT_SENT_TO_WORK, 0);
    guard(e, s.index);
}

// An unknown position of either building counts as within range. Otherwise the straight distance
// decides: offsets of 3000, 0 and 4000 give 5000, which is near enough, while exactly 7000 is not.
bool inWalkRange(const Spieler& s, const GebaeudeInst* work)
{
    const GebaeudeInst* at = gm_GetGebaeude(figureBuilding(s));
    float a[3], w[3];
    if (!at || !at->hNode || !d3_ModelHooks.worldPosition || !d3_ModelHooks.worldPosition(at->hNode, a))
        return true;
    if (!d3_ModelHooks.worldPosition(work->hNode, w))
        return true;
    const float dx = a[0] - w[0], dy = a[1] - w[1], dz = a[2] - w[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) < kWalkRange;
}

// Until an hour before work starts, at most one person per run sets out on foot. At the start hour
// all those left over are placed at their workplace. With a start hour of 8, walks begin while the
// hour is 6 or less, the hour 7 starts none, and from 8 on the second loop moves the rest.
void morning(HeEvent* e, int season)
{
    const float start = float(Arbeitszeiten[season].startHour);
    bool walked = false;
    for (int i = 0; i < GM_MAX_SPIELER && !walked; ++i) {
        const Spieler& s = SpielerTab[i];
        int32_t b = -1, r = -1;
        if (!morningEntry(e, s, &b, &r))
            continue;
        GebaeudeInst* work = gm_Arbeitsplatz(&s);
        // Offices and buildings without a node can't be walked to, so their staff are placed there
        // at once. This doesn't use up the run's one walk.
        if (gm_IsAmtsgebaeude(work) || !work->hNode) {
            sendToWork(e, s, b, r);
            continue;
        }
        // Whoever is passed over here isn't marked and so stays for the pass at the start hour.
        if (humanUser(work) || ch_Count(0, 1) >= kMaxTownFigures || !inWalkRange(s, work) ||
            float(Jetzt.stunde) >= start - 1.0f)
            continue;
        cm_RequestStopChrScript(s.id);
        cm_RequestChrGotoBuilding(s.id, b, r, nullptr, 0, "Go to work");
        cm_RequestSetFlags(s.id, SP_STATE_FLAGS, 4, HT_SENT_TO_WORK, 0);
        guard(e, s.index);
        walked = true;
    }
    // The five minutes space the walkers out, so that the staff don't all set off together.
    if (walked) {
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 5);
    }
    if (float(Jetzt.stunde) >= start) {
        for (int i = 0; i < GM_MAX_SPIELER; ++i) {
            const Spieler& s = SpielerTab[i];
            int32_t b = -1, r = -1;
            if (morningEntry(e, s, &b, &r))
                sendToWork(e, s, b, r);
        }
        // This replaces the five minutes set above: the evening starts at today's end hour. The
        // guard is emptied because the evening marks the same persons in the same bits.
        e->runTime = GameTime{Jetzt.tag, uint16_t(int(Arbeitszeiten[season].endHour)), 0, 0};
        e->state = 1;
        clearGuard(e);
    }
}

struct Taverns {
    GebaeudeInst* list[kMaxTaverns];
    int n = 0;
};

void collectTaverns(Taverns* t)
{
    // gm_FindNextGebaeude takes no arguments and goes on with the search begun here, so no other
    // building search may start inside the loop. Taverns beyond the 32nd are left out.
    for (GebaeudeInst* g = gm_FindGebaeude(1, GM_GFIND_KATEGORIE, 22); g && t->n < kMaxTaverns;
         g = gm_FindNextGebaeude())
        if (g->nutzer != GM_NO_SPIELER && g->hNode)
            t->list[t->n++] = g;
}

bool eveningEntry(const HeEvent* e, const Spieler& s, int32_t* h, int32_t* r)
{
    if (!employed(s) || (s.stateFlags & HT_SENT_AWAY) || guarded(e, s.index))
        return false;
    const GebaeudeInst* work = gm_Arbeitsplatz(&s);
    if (!work || !work->prot)
        return false;
    // Staff of these three workplace categories aren't sent away in the evening.
    const int k = gm_GebKategorie(work->prot);
    if (k == 4 || k == 16 || k == 19)
        return false;
    if (!he_FindCharacterPlace(&s, h, r, nullptr))
        return false;
    return !(figureBuilding(s) == *h && figureRoom(s) == *r);
}

// The tavern draw: 1 and the tavern when he goes out tonight.
bool goesOut(const Spieler& s, const Taverns& t, int32_t* tb, int32_t* tr, bool* drawn)
{
    *drawn = false;
    // The coin is drawn only when there is a tavern and he has more than 3200; with exactly 3200
    // he stays in.
    if (t.n == 0 || eval_GetGeld(&s) <= 3200 || rnd_Int(2) != 1)
        return false;
    *drawn = true;
    // drawn stays true even when no tavern is picked. The callers then send him neither out nor
    // home, but still mark him.
    return he_PickByDistanceAndSkill(&s, t.n, t.list, tb, tr) != 0;
}

void markAway(HeEvent* e, const Spieler& s)
{
    guard(e, s.index);
    // Clearing the work bit here is what lets morningEntry accept him again the next morning.
    cm_RequestSetFlags(s.id, SP_STATE_FLAGS, 4, HT_SENT_AWAY, HT_SENT_TO_WORK);
}

// The evening choice; walkHome false leaves out a walk into a room at home.
void eveningChoice(HeEvent* e, const Spieler& s, const Taverns& t, int32_t h, int32_t r, bool walkHome)
{
    cm_RequestStopChrScript(s.id);
    int32_t tb = -1, tr = -1;
    bool drawn = false;
    if (goesOut(s, t, &tb, &tr, &drawn))
        cm_RequestChrGotoBuilding(s.id, tb, tr, nullptr, 0, "Go to wirtshaus");
    else if (!drawn) {
        // Without a room he goes to the building itself. A walk left out because of walkHome still
        // ends in markAway, so the later passes skip him.
        if (r == -1)
            cm_RequestChrGotoBuilding(s.id, h, -1, nullptr, 1, "Go home");
        else if (walkHome)
            cm_RequestChrGotoBuilding(s.id, h, r, nullptr, 0, "Go home");
    }
    markAway(e, s);
}

void evening(HeEvent* e, int season)
{
    // An event left over from an earlier day ends here instead of sending the staff away during
    // the wrong day.
    if ((init_Spiel.gameMode & INIT_MODE_TUTORIAL) || Jetzt.tag != e->startTime.tag) {
        he_Free(e);
        return;
    }
    Taverns t;
    collectTaverns(&t);
    HtLocalDraws draws(e, 0);
    int counted = 0;
    // The first pass takes the staff of users with art 6 or 7. After 64 of them, walks into a room
    // at home are dropped, while tavern visits and homes without a room go on.
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& s = SpielerTab[i];
        int32_t h = -1, r = -1;
        if (!eveningEntry(e, s, &h, &r) || !humanUser(gm_Arbeitsplatz(&s)))
            continue;
        eveningChoice(e, s, t, h, r, counted < kPassALimit);
        ++counted;
    }
    // The other users' staff have their turn only when the first pass found nobody, and then one
    // person per run.
    if (counted == 0)
        for (int i = 0; i < GM_MAX_SPIELER && counted == 0; ++i) {
            const Spieler& s = SpielerTab[i];
            int32_t h = -1, r = -1;
            if (!eveningEntry(e, s, &h, &r))
                continue;
            eveningChoice(e, s, t, h, r, true);
            ++counted;
        }
    if (counted) {
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 5);
    }
    // With an end hour of 18 the hour 20 still returns here; the closing pass comes at 21.
    if (float(Jetzt.stunde) <= float(Arbeitszeiten[season].endHour) + 2.0f)
        return;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& s = SpielerTab[i];
        int32_t h = -1, r = -1;
        // The closing pass takes everybody left who has a home, and sets him at the entrance of
        // his target instead of letting him cross the town.
        if (!eveningEntry(e, s, &h, &r) || !gm_Wohnung(&s))
            continue;
        cm_RequestStopChrScript(s.id);
        int32_t tb = -1, tr = -1;
        bool drawn = false;
        if (goesOut(s, t, &tb, &tr, &drawn)) {
            cm_RequestChrMoveToUniverse(s.id, tb, tr, "dummy_EINGANG");
            cm_RequestChrWalkToDummy(s.id, tb, tr, "");
        } else if (!drawn) {
            if (r != -1) {
                cm_RequestChrMoveToUniverse(s.id, h, r, "dummy_EINGANG");
                cm_RequestChrWalkToDummy(s.id, h, r, "");
            } else {
                // Without a room there is nothing to walk into, so he is just set at the door.
                cm_RequestChrMoveToUniverse(s.id, h, -1, "dummy_TUER");
            }
        }
        markAway(e, s);
    }
    he_Free(e);
}

}  // namespace

// The first run is due at 6:15. startTime keeps the day, which evening() compares to notice an
// event that has outlived it.
void he_AllocSimPersonal(HeEvent* e)
{
    e->startTime = Jetzt;
    e->runTime = Jetzt;
    gm_SetTime(&e->runTime, 6, 15, 0);
    clearGuard(e);
}

void he_RunSimPersonal(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    // The mask keeps the index into Arbeitszeiten within 0..3.
    const int season = gm_GetJahreszeit(&Jetzt) & 3;
    if (e->state == 0)
        morning(e, season);
    else if (e->state == 1)
        evening(e, season);
}
