// The civic houses' orders executed on the owner's model; a copy fed the owner's
// executed commands ends with the same digest, and a refused group changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/civic/civic_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "town/lc_civic.h"
#include "town/lc_schneider.h"
#include "town/sv_frame.h"
#include "world/cm_exec.h"
#include "world/cm_goods.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

std::vector<cm_Command> s_noted;
cm_Executor s_inner[CM_TYPES];
CivicTown s_town;

int noting(cm_Command* r, cm_CmdStatus* st)
{
    const int32_t id = NaechsteId;
    const int rc = s_inner[r->type](r, st);
    s_noted.push_back(*r);
    if (r->type == 15 || r->type == 16)
        cm_SetI32(&s_noted.back(), 24, id);
    return rc;
}

void build()
{
    s_town = CivicTown{};
    cv_Build(&s_town, 40000);
    Spieler* me = s_town.me();
    me->stateFlags |= 0x4000;
    me->stand = 1;
    uint16_t last = 0;
    for (int i = 0; i < 3; ++i)
        last = gm_NewSpieler(0, -1, -1, 25, nullptr, 0, 0, 0);
    SpielerTab[last].abwesend = 2;
}

void tickAll()
{
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].art == 0)
            sv_Selected[i] = 1;
}

}  // namespace

TEST(CivicLockstep, OwnerAndCopyEndAlike)
{
    build();
    for (int t = 0; t < CM_TYPES; ++t) {
        s_inner[t] = cm_ExecTable[t];
        cm_SetExecutor(t, noting);
    }
    s_noted.clear();
    Spieler* me = s_town.me();
    Spieler* priest = &SpielerTab[s_town.priest];
    tickAll();

    // A group refused at execution: the money is gone by then.
    lc_SendAblass(me, priest, 39000, 1);
    cv_SetCash(me, 30000);
    cv_Drain();
    const int32_t refusedTotal = me->wirtschaft;
    EXPECT_EQ(refusedTotal, 0);

    lc_SendBuergerrecht(me, s_town.t.rathaus, 1, 0);
    lc_SendAblass(me, priest, 4000, 1);
    lc_SendTaufe(me, priest, 300, 1 - me->glaube, false);
    lc_SendBestechung(me, priest->id, 500);
    int32_t victim = -1;
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].art == 0)
            victim = SpielerTab[i].id;
    lc_SendEntfuehrung(me, victim, s_town.t.markt->id, s_town.den);
    Spieler* held = gm_GetSpieler(victim);
    cv_Drain();
    lc_SendFreilassen(s_town.den, held);
    HeRequest patrol;
    if (lc_PatrolRequest(&patrol, me, s_town.t.markt->id, s_town.wache->id) > 0)
        lc_SendRequest(patrol);
    // The sermon: the record made, the service held, the topics drawn here.
    cm_RequestNewInfoObjekt(s_town.kirche->id, -1, 0xFFFF);
    cv_Drain();
    ObjektInst* sermon = lc_SermonRecord(s_town.kirche);
    ASSERT_NE(sermon, nullptr);
    lc_SendServiceHeld(sermon);
    lc_SendSermonTopics(sermon, victim, 2, 5);
    // The tailor's gossip with the priest: an action point each and the player's mark.
    const int32_t crime[1] = {1};
    lc_SendGossip(me, priest, crime, 1);
    cv_Drain();
    for (int t = 0; t < CM_TYPES; ++t)
        cm_SetExecutor(t, s_inner[t]);

    EXPECT_EQ(me->wirtschaft, 4000);
    EXPECT_EQ(me->stateFlags & 0x4000, 0u);
    EXPECT_EQ(held->abwesend, 0);
    EXPECT_EQ(lc_SermonState(sermon, nullptr), 2);
    EXPECT_NE(me->officeFlags & LC_GOSSIP_HEARD, 0u);
    const std::vector<cm_Command> stream = s_noted;
    ASSERT_GT(stream.size(), 8u);
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t dOwner = gm_Digest();
    gm_Exit();

    // The copy starts as the owner did before the stream.
    const uint64_t dCopy = lks_RunLoopBack(
        [] {
            build();
            cv_SetCash(s_town.me(), 30000);
        },
        stream);
    const std::vector<LksValue> copy = lks_Snapshot();
    EXPECT_EQ(lks_FindDivergence(owner, copy, "owner", "copy"), "");
    EXPECT_EQ(dCopy, dOwner);
    gm_Exit();
}
