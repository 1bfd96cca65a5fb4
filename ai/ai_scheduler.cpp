// The scheduler of the computer-run persons: desires of everybody at each time step,
// then a time-proportional share of the 768 slots stepped round-robin.
#include "ai/ai_scheduler.h"

#include "ai/ai_fernhandel.h"
#include "ai/ai_production.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/ai_abbau.h"
#include "ai/ai_bank.h"
#include "ai/ai_carts.h"
#include "ai/ai_crime.h"
#include "ai/ai_data_file.h"
#include "ai/ai_data_file_init.h"
#include "ai/ai_fernhandel.h"
#include "ai/ai_planning.h"
#include "ai/ai_production.h"
#include "ai/ai_rivalry.h"
#include "ai/ai_session.h"
#include "ai/am_planner.h"
#include "ai/amt_contacts.h"
#include "base/error.h"
#include "base/random.h"
#include "world/cm_delta.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/eval_price.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/init_stadt.h"

// Turns elapsed game time into work on the person table. ai_Schedule converts minutes into a
// number of slots and walks a cursor round the table, repairing carts, stepping characters and
// decaying the life modifier; cursor, carry and last time persist in ai_Scheduler between calls.
// Desire values and the evaluation of masters are separate entries, called from outside this loop.
// The character step and the master evaluation both save the random state and restore it, so their
// draws don't shift the shared sequence.
float ai_RelationScale = 1.0f;
float ai_RelationFactor = 0.5f;
Spieler* ai_RivalryPartner = nullptr;
int32_t ai_TransportsThisStep = 0;
int32_t ai_MastersEvaluated = 0;
int32_t ai_SteppedLastCall = 0;

namespace {

constexpr int kSlots = GM_MAX_SPIELER;
constexpr int kApsLimit = 6;

float clamp1000(float v)
{
    return v < 0.0f ? 0.0f : (v > 1000.0f ? 1000.0f : v);
}

int difficulty()
{
    return gm_Hooks.schwierigkeit ? gm_Hooks.schwierigkeit() : 2;
}

// Categories whose workshops get a master.
bool hiresMaster(int category)
{
    static const uint8_t kCats[] = {4, 5, 7, 8, 9, 14, 16, 18, 19, 20, 21, 22, 29, 30, 31, 32};
    for (uint8_t c : kCats)
        if (c == category)
            return true;
    return false;
}

bool hasMaster(const GebaeudeInst* g)
{
    const uint32_t h = gm_HandleOfGebaeude(g);
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && (s.art == 1 || s.art == 2) && s.hArbeit == h)
            return true;
    return false;
}

void hireMasters(const Spieler* p)
{
    if (!lpGebaeudeINST || !lpGebaeudePROT)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || g.besitzer != p->index || (g.flags & 1))
            continue;
        const GebaeudeProt& prot = lpGebaeudePROT[g.prot];
        // hasMaster stops further requests once a master of this workplace stands in the person
        // table.
        if (!hiresMaster(prot.kategorie) || hasMaster(&g) || gm_GetGebaeudeGruppe(g.prot) == 6)
            continue;
        cm_RequestCreateNpc(g.id, 1, prot.arbeiterCode[1], prot.meisterCode[0]);
    }
}

void decayLife(const Spieler* p)
{
    const int32_t m = p->lebenMod;
    if (m == 0 || !ai_SendsLifeDecay(p))
        return;
    // The difference that leaves 89 % of the modifier, cut towards zero: 50 gives -6 and leaves
    // 44, -50 gives 6 and leaves -44. The cut also takes 1 straight to 0, so the decay comes to an
    // end.
    const int32_t d = -m - int32_t(float(m) * -0.89f);
    cm_DeltaBegin(p, p->id);
    cm_DeltaAddRaw(4, 1, offsetof(Spieler, lebenMod), &d);
    cm_RequestApplyDelta();
}

void logClamped(const char* what)
{
    char line[160];
    std::snprintf(line, sizeof line, "ai_Schedule(): the scheduler block held %s; clamped", what);
    err_LogText(line);
}

}  // namespace

void ai_UpdateDesireValues(Spieler* p)
{
    if (!p || p->index == GM_NO_SPIELER)
        return;
    float (*e)[3] = p->profil;
    const int dom = gm_GetU8(p, SP_HAUPTWUNSCH);
    // Each row holds rise, decay rate and current value. Row 13 is no desire but the inertia that
    // weighs the dominant one below.
    e[13][2] = clamp1000(e[13][2] + e[13][0] - e[13][1] * e[13][2]);
    const float inertia = e[13][2];
    const float geld = [&] {
        float f;
        std::memcpy(&f, reinterpret_cast<const uint8_t*>(p) + AI_SP_GELD_FAKTOR, 4);
        return f;
    }();
    float best = 0.0f;
    int bestIndex = 0;
    for (int i = 0; i < 13; ++i) {
        float& v = e[i][2];
        // The dominant desire neither rises nor decays here; only the others move.
        if (i != dom) {
            const float rise = e[i][0], decay = e[i][1];
            if (i == 1)
                v = 0.0f;
            else if (i == 0 && gm_GetI32(p, SP_AKTIONSPUNKTE) > kApsLimit)
                v = 0.0f;
            else if (i == 2 && (p->hWohnung != 0 || p->art == 3))
                v = 0.0f;
            else if (i == 3)
                v = clamp1000(rise * geld + v - decay * v);
            else
                v = clamp1000(rise + v - decay * v);
        }
        // The dominant desire counts double at inertia 0, singly at 500 and not at all at 1000, so
        // the longer it holds, the easier it is to replace.
        const float w = i == dom ? v * (2.0f - inertia * 0.002f) : v;
        // With >= a tie goes to the higher index; if all weights are 0, desire 12 wins.
        if (w >= best) {
            best = w;
            bestIndex = i;
        }
    }
    if (bestIndex != dom) {
        // The range check on dom guards the index, as the stored byte may exceed the 13 desires. A
        // replaced desire at the ceiling drops by 50.
        if (dom < 13 && e[dom][2] >= 1000.0f)
            e[dom][2] -= 50.0f;
        gm_SetU8(p, SP_HAUPTWUNSCH, uint8_t(bestIndex));
        e[13][2] = 0.0f;
    }
}

void ai_UpdateCharacters()
{
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER)
            ai_UpdateDesireValues(&s);
}

bool ai_SendsLifeDecay(const Spieler* p)
{
    if (!p || p->index == GM_NO_SPIELER)
        return false;
    if (!cm_IsNetworkGame())
        return true;
    if (p->art == 6)
        return true;
    if (p->art == 7)
        return false;
    const int n = cm_PlayerCount ? cm_PlayerCount : 1;
    // Widened before negating, so that the smallest 32-bit identifier can't overflow. With three
    // players, identifier 7 belongs to machine 1.
    const int64_t id = p->id < 0 ? -int64_t(p->id) : int64_t(p->id);
    return id % n == cm_PlayerNumber;
}

bool ai_SanitiseScheduler()
{
    bool ok = true;
    AiSchedulerState& st = ai_Scheduler;
    if (st.cursor < 0 || st.cursor >= kSlots) {
        logClamped("a cursor out of range");
        // A cursor past the end wraps, 770 becoming 2; a negative one restarts at 0.
        st.cursor = st.cursor < 0 ? 0 : st.cursor % kSlots;
        ok = false;
    }
    if (!std::isfinite(st.carry) || st.carry < 0.0f || st.carry >= 1.0f) {
        logClamped("a carry that is no fraction");
        st.carry = 0.0f;
        ok = false;
    }
    if (!gm_TimeValid(&st.last)) {
        logClamped("no valid time");
        st.last = Jetzt;
        ok = false;
    }
    return ok;
}

void ai_Schedule()
{
    const int d = difficulty();
    ai_RelationScale = float(d);
    ai_RelationFactor = float(d) * 0.0625f + 0.5f;
    AiSchedulerState& st = ai_Scheduler;
    ai_SteppedLastCall = 0;
    const GameTime now = Jetzt;
    const int delta = gm_DiffMinutes(&st.last, &now);
    // 12.8 slots per minute make 60 minutes exactly one round of 768.
    const float t = float(delta) * 12.8f;
    int count = int(t);
    if (delta <= 0 || now.stunde > 22 || now.stunde < 6)
        return;
    // The first call of a new day only moves the time mark, so the night is not caught up.
    if (st.last.tag < now.tag) {
        st.last = now;
        return;
    }
    if (delta > 60) {
        // A long gap is worked off one hour per call, each with a full round. From 8:00 to 10:30
        // the mark goes to 9:00, then 10:00, and the third call steps the remaining 30 minutes,
        // 384 slots.
        st.last.stunde = uint16_t(st.last.stunde + 1);
        count = kSlots;
    } else {
        st.last = now;
        // Keeps the fraction lost by the cut: three calls of 3 minutes are 38.4 slots each,
        // stepping 38, 38 and 39.
        st.carry += t - float(count);
        if (st.carry >= 1.0f) {
            st.carry -= 1.0f;
            ++count;
        }
    }
    if (st.cursor < 0 || st.cursor >= kSlots)
        ai_SanitiseScheduler();
    const bool characters = now.stunde > 6 && now.stunde < 22 && !(init_Spiel.gameMode & 0x80);
    ai_SteppedLastCall = count;
    for (int k = 0; k < count; ++k) {
        const int i = st.cursor;
        // Advances before the check for an empty slot, so empty slots use up their share of the
        // count too.
        st.cursor = (st.cursor + 1) % kSlots;
        Spieler* p = &SpielerTab[i];
        if (p->index == GM_NO_SPIELER)
            continue;
        ai_MeisterRepairCarts(p);
        if (characters)
            ai_StepCharacter(p);
        decayLife(p);
    }
}

void ai_StepCharacter(Spieler* p)
{
    if (!ai_IsLocalCharacter(p) || (p->officeFlags & AI_SONDERAMT))
        return;
    // The draws of one machine leave the shared generator as it was.
    const uint32_t shared = rnd_GetState();
    hireMasters(p);
    if (p->lebt != 0) {
        // Published in a global for the planner and cleared after the method has run, so no other
        // person's step sees it.
        ai_RivalryPartner = ai_UpdateRivalry(p);
        amt_BuildContactList(p);
        // Read before the choice, to tell a newly chosen method from the current one; the same
        // method runs again only with the repeat flag.
        const uint8_t before = ai_PlanOf(p).current;
        if (p->abwesend == 0) {
            const int m = am_ChooseMethod(p->index);
            if (m != 0 && (m != before || (am_Methods[m].flags & AM_FLAG_REPEAT)))
                am_DoMethod(p->index);
        }
        ai_RivalryPartner = nullptr;
    }
    rnd_Seed(shared);
}

void ai_EvaluateMaster(Spieler* m)
{
    if (!m || m->index == GM_NO_SPIELER)
        return;
    if (Jetzt.stunde < 6 || (Jetzt.stunde == 6 && Jetzt.minute < 30))
        return;
    if (!ai_IsMasterActive(m) || !(m->status & 1))
        return;
    ++ai_MastersEvaluated;
    const GebaeudeInst* work = gm_Arbeitsplatz(m);
    // Only a master who owns his workplace has his budget refreshed from his money; otherwise
    // plan[0] stays as it was.
    if (work && work->besitzer == m->index)
        m->plan[0] = eval_GetGeld(m);
    if (!work)
        return;
    // A master is evaluated on one machine: his draws leave the shared generator as it was.
    const uint32_t shared = rnd_GetState();
    const int group = gm_GetGebaeudeGruppe(work->prot);
    const int cat = gm_GebKategorie(work->prot);
    if (group == 1 || group == 4) {
        if (cat == 8 || cat == 14 || cat == 32)
            ai_CalcMeisterSammler(m);
        else if (cat == 29)
            ai_CalcMeisterFriedhof(m);
        else if (cat == 31)
            ai_CalcMeisterZigeunerlager(m);
        else
            ai_CalcMeisterProduktion(m);
    } else if (group == 2) {
        ai_CalcMeisterAbbau(m);
    } else if (cat == 19) {
        ai_CalcMeisterWache(m);
    } else if (cat == 4) {
        ai_CalcMeisterDiebe(m);
    } else if (cat == 16) {
        ai_CalcMeisterRaeuber(m);
    } else if (cat == 5) {
        ai_CalcMeisterBank(m);
    } else if (cat == 9) {
        ai_CalcMeisterFernhandel(m);
    }
    rnd_Seed(shared);
}

void ai_ResetMasterState(Spieler* m)
{
    if (!m || (m->art != 1 && m->art != 2) || m->beruf == 0)
        return;
    // Sets the bit ai_EvaluateMaster requires and drops every other mark, the staff-hour latches
    // included.
    m->status = 1;
    m->plan[0] = 0;
    m->plan[1] = 0;
    m->plan[2] = -1;
}
