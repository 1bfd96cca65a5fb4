// Rivalry states: none, started, stages 1-3, active (the target is the partner),
// overrun, ended. Every change travels as a delta or relation command.
#include "ai/ai_rivalry.h"

#include <cstdlib>

#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "base/random.h"
#include "world/cm_delta.h"
#include "world/cm_person.h"
#include "world/gm_beruf.h"
#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Runs one person's rivalry as a small state machine, one transition per call. Without a stored
// target it looks for one; with one it ends the rivalry, winds it down, holds it or raises its
// stage. Stage, length, target and opening relation live in the person's record and are changed
// through deltas, so each step decides on values read before its request. Only an active rivalry
// hands a partner back to the caller.
bool holdsOffice(const Spieler* s)
{
    return gm_GetU8(s, AI_SP_AMT) != 0 || gm_GetU8(s, AI_SP_ZUNFTAMT) != 0;
}

bool qualifies(const Spieler* s)
{
    return holdsOffice(s) || s->art == 5;
}

int level(int index)
{
    return gm_GetAmtStufe(index, 0);
}

int difficulty()
{
    return gm_Hooks.schwierigkeit ? gm_Hooks.schwierigkeit() : 2;
}

// Adds one byte to the delta under construction; the caller must have opened it with cm_DeltaBegin
// and must send it with cm_RequestApplyDelta.
void setByte(int offset, uint8_t v)
{
    cm_DeltaAdd(1, 1, offset, &v);
}

void addByte(int offset, uint8_t v)
{
    cm_DeltaAddRaw(1, 1, offset, &v);
}

Spieler* start(Spieler* p)
{
    if (!qualifies(p))
        return nullptr;
    float bestScore = 128.0f;
    Spieler* best = nullptr;
    const int lp = level(p->index);
    for (Spieler& c : SpielerTab) {
        if (c.index == GM_NO_SPIELER)
            continue;
        const bool candidate = (c.art == 6 && &c != p) || c.art == 7 ||
                               (c.art >= 2 && c.art <= 5 && holdsOffice(&c));
        if (!candidate)
            continue;
        // Distance in office level weakens a dislike: a relation of -60 counts -60 at equal level
        // but -48 four levels apart, so of two equal dislikes the nearer level wins.
        const float factor = (10.0f - float(std::abs(level(c.index) - lp)) * 0.5f) * 0.1f;
        const float score = float(SpielerBeziehung[c.index][p->index]) * factor;
        if (score < bestScore && gm_GetFavour(c.index, p->index, 1) < 34.0f) {
            best = &c;
            bestScore = score;
        }
    }
    if (!best)
        return nullptr;
    const int v = SpielerBeziehung2[best->index][p->index] / 2 + SpielerBeziehung[best->index][p->index];
    if (!(v < -50 - rnd_Int(32)))
        return nullptr;
    const int d = difficulty();
    // A third of the score plus 1, held between 2d + 15 and 2d + 35. At difficulty 2 a score of
    // -90 gives 31, while -48 gives 17 and is raised to 19.
    int len = uint8_t(std::abs(int(bestScore)) / 3 + 1);
    if (len < 2 * d + 15)
        len = 2 * d + 15;
    if (len > 2 * d + 35)
        len = 2 * d + 35;
    const int8_t snap = SpielerBeziehung[best->index][p->index];
    const int32_t target = best->id;
    cm_DeltaBegin(p, p->id);
    setByte(AI_SP_RIVALE_STUFE, 0);
    setByte(AI_SP_RIVALE_DAUER, uint8_t(len));
    cm_DeltaAdd(4, 1, AI_SP_RIVALE, &target);
    setByte(AI_SP_RIVALE_BEZ, uint8_t(snap));
    cm_RequestApplyDelta();
    cm_RequestChangeRelation(best->id, p->id, 0, 2);
    if (ai_ScreenHooks.rivalryStart)
        ai_ScreenHooks.rivalryStart(p->id, best->id);
    return nullptr;
}

// The target may be null when its person is gone; the fields are cleared all the same, but no
// relation command goes out.
Spieler* end(Spieler* p, Spieler* t)
{
    const int32_t old = gm_GetI32(p, AI_SP_RIVALE);
    const int32_t none = -1;
    cm_DeltaBegin(p, p->id);
    setByte(AI_SP_RIVALE_STUFE, 0);
    setByte(AI_SP_RIVALE_DAUER, 0);
    cm_DeltaAdd(4, 1, AI_SP_RIVALE, &none);
    setByte(AI_SP_RIVALE_BEZ, 0);
    setByte(AI_SP_KLASSEN, 1);
    cm_RequestApplyDelta();
    if (t) {
        cm_RequestChangeRelation(old, p->id, 60, 2);
        if (ai_ScreenHooks.rivalryEnd)
            ai_ScreenHooks.rivalryEnd(p->id, t->id);
    }
    return nullptr;
}

}  // namespace

Spieler* ai_UpdateRivalry(Spieler* p)
{
    if (!p || p->index == GM_NO_SPIELER)
        return nullptr;
    const int32_t targetId = gm_GetI32(p, AI_SP_RIVALE);
    if (targetId == -1)
        return start(p);
    Spieler* t = gm_GetSpieler(targetId);
    const bool targetQualifies = t && (holdsOffice(t) || t->art == 5 || t->art == 6 || t->art == 7);
    if (!qualifies(p) || !targetQualifies)
        return end(p, t);
    const int stage = gm_GetU8(p, AI_SP_RIVALE_STUFE);
    const int length = gm_GetU8(p, AI_SP_RIVALE_DAUER);
    if (stage > length + 5)
        return end(p, t);
    // From here each call only adds 1 to the stage. With length 19 it climbs from 19 to 25, and 25
    // exceeds 19 + 5, so the check above then ends the rivalry.
    if (stage >= length) {
        cm_DeltaBegin(p, p->id);
        addByte(AI_SP_RIVALE_STUFE, 1);
        setByte(AI_SP_KLASSEN, 1);
        cm_RequestApplyDelta();
        return nullptr;
    }
    const int snap = int8_t(gm_GetU8(p, AI_SP_RIVALE_BEZ));
    // Early reconciliation: with -60 stored at the start, the relation must reach 61. Jumping to
    // length + 1 sends later calls into the countdown above.
    if (SpielerBeziehung[t->index][p->index] + snap > 0) {
        cm_DeltaBegin(p, p->id);
        setByte(AI_SP_RIVALE_STUFE, uint8_t(length + 1));
        setByte(AI_SP_KLASSEN, 1);
        cm_RequestApplyDelta();
        return nullptr;
    }
    if (stage > 3)
        return t;
    const int r = 1 + rnd_Int(2);
    cm_DeltaBegin(p, p->id);
    addByte(AI_SP_RIVALE_STUFE, uint8_t(r));
    if (stage + r > 3)
        setByte(AI_SP_KLASSEN, gm_GetU8(p, AI_SP_RIVALE_KLASSE));
    cm_RequestApplyDelta();
    if (stage + r > 3) {
        if (ai_ScreenHooks.rivalryStage)
            ai_ScreenHooks.rivalryStage(p->id, t->id);
        return t;
    }
    return nullptr;
}
