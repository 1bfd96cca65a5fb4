// Rivalries through their states, by command on the real executors, and the network
// split of who computes whom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "ai/ai_rivalry.h"
#include "ai/ai_scheduler.h"
#include "ai/ai_session.h"
#include "tests/ai/ai_fixture.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// The hook lambdas capture nothing, so they report through this list at file level. SetUp clears
// it for each test.
std::vector<std::string> s_notices;

class AiRivalry : public ::testing::Test {
protected:
    TinyTown town;
    Spieler* p = nullptr;
    Spieler* t = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        s_notices.clear();
        ai_ScreenHooks.rivalryStart = [](int32_t, int32_t) { s_notices.push_back("start"); };
        ai_ScreenHooks.rivalryStage = [](int32_t, int32_t) { s_notices.push_back("stage"); };
        ai_ScreenHooks.rivalryEnd = [](int32_t, int32_t) { s_notices.push_back("end"); };
        p = &aif_Person(5);
        t = &aif_Person(6);
        // The relation is set and checked in the direction from t to p. At -100 it makes t the
        // candidate when p looks for a rival.
        SpielerBeziehung[t->index][p->index] = -100;
        SpielerBeziehung2[t->index][p->index] = 10;
    }
    // The rivalry changes its state by command, so aif_Settle must run before the fields are read.
    // The returned partner is the one the update itself gave, from before the commands took
    // effect.
    Spieler* step()
    {
        Spieler* r = ai_UpdateRivalry(p);
        aif_Settle();
        return r;
    }
    int stage() { return gm_GetU8(p, AI_SP_RIVALE_STUFE); }
    int length() { return gm_GetU8(p, AI_SP_RIVALE_DAUER); }
    int mask() { return gm_GetU8(p, AI_SP_KLASSEN); }
    int32_t target() { return gm_GetI32(p, AI_SP_RIVALE); }
};

TEST_F(AiRivalry, StartStagesActiveOverrunEnd)
{
    // The class is set before the start and shows up in the class mask only once the rivalry is
    // active. The first call just picks the target: stage 0 and no partner yet.
    gm_SetU8(p, AI_SP_RIVALE_KLASSE, 0x40);
    EXPECT_EQ(step(), nullptr);
    EXPECT_EQ(target(), +t->id);
    EXPECT_EQ(stage(), 0);
    EXPECT_EQ(length(), 34);    // |-100| / 3 + 1 within 19..39 (difficulty 2)
    // The relation at the start is kept in one byte. Read unsigned, -100 would be 156, hence the
    // cast through int8_t.
    EXPECT_EQ(int(int8_t(gm_GetU8(p, AI_SP_RIVALE_BEZ))), -100);
    EXPECT_EQ(SpielerBeziehung2[t->index][p->index], 0);   // mode 2, change 0
    EXPECT_EQ(SpielerBeziehung[t->index][p->index], -100);
    EXPECT_EQ(s_notices, std::vector<std::string>{"start"});

    // Stages 1-3 by 1 or 2 until above 3: then the target is the partner.
    Spieler* r = nullptr;
    int calls = 0;
    // A call adds 1 or 2, so passing stage 3 takes two calls at best (2, 4) and four at worst (1,
    // 2, 3, 4). The bound of four also ends the loop if the partner never comes.
    while (!r && calls < 4) {
        r = step();
        ++calls;
        EXPECT_GE(stage(), calls);
        EXPECT_LE(stage(), 2 * calls);
    }
    ASSERT_EQ(r, t);
    EXPECT_GT(stage(), 3);
    EXPECT_EQ(mask(), 0x40);
    EXPECT_EQ(s_notices.back(), "stage");
    // The draw decides whether the active stage is 4 or 5, so it is remembered instead of written
    // as a fixed number.
    const int active = stage();
    EXPECT_EQ(step(), t);       // active: no change
    EXPECT_EQ(stage(), active);

    // Overrun: one stage a call, the class mask back to 1, no partner.
    gm_SetU8(p, AI_SP_RIVALE_STUFE, uint8_t(length()));
    // The stage was put level with the length, 34. The next call moves it to 35, past the length,
    // and from there p has no partner although the target is still set.
    EXPECT_EQ(step(), nullptr);
    EXPECT_EQ(stage(), length() + 1);
    EXPECT_EQ(mask(), 1);
    // Six past the length the next call ends the rivalry: target, stage and length are cleared,
    // and the relation is eased from -100 to -40.
    gm_SetU8(p, AI_SP_RIVALE_STUFE, uint8_t(length() + 6));
    EXPECT_EQ(step(), nullptr);
    EXPECT_EQ(target(), -1);
    EXPECT_EQ(stage(), 0);
    EXPECT_EQ(length(), 0);
    EXPECT_EQ(SpielerBeziehung[t->index][p->index], -40);   // +60
    EXPECT_EQ(s_notices.back(), "end");
}

TEST_F(AiRivalry, ReconciliationJumpsPastTheLength)
{
    step();
    // The first step stored -100 as the snapshot. 101 - 100 = 1 is the smallest whole sum above
    // zero, so this is the least relation that counts as reconciled.
    SpielerBeziehung[t->index][p->index] = 101;     // + snapshot -100 > 0
    EXPECT_EQ(step(), nullptr);
    // From stage 0 the rivalry goes straight to length + 1, the same state an overrun reaches,
    // without passing the active stage.
    EXPECT_EQ(stage(), length() + 1);
    EXPECT_EQ(mask(), 1);
}

TEST_F(AiRivalry, EndsWhenEitherSideNoLongerQualifies)
{
    // The target gone: ended without a relation change or notice.
    step();
    // Clearing index and id empties the target's slot. With nobody left to ease a relation with,
    // the last notice must still be the one from the start.
    t->index = GM_NO_SPIELER;
    t->id = -1;
    EXPECT_EQ(step(), nullptr);
    EXPECT_EQ(target(), -1);
    EXPECT_EQ(s_notices.back(), "start");

    // P no longer of kind 5 and without office: ended.
    Spieler& t2 = aif_Person(7);
    // With t gone, the new person is the only one given a bad relation to p, so the next step has
    // to choose him.
    SpielerBeziehung[t2.index][p->index] = -100;
    step();
    ASSERT_EQ(target(), t2.id);
    // Here the target still exists and it is p who drops out, so this ending does give its notice,
    // unlike the one above.
    p->art = 4;
    step();
    EXPECT_EQ(target(), -1);
    EXPECT_EQ(s_notices.back(), "end");
}

TEST_F(AiRivalry, NoRivalWithoutOfficeOrKindFiveAndNoneWhenLiked)
{
    // The relation is still -100, so only the kind stands in the way. Below it is the other way
    // round: the kind is right but the relation of 20 is too good.
    p->art = 4;
    EXPECT_EQ(step(), nullptr);
    EXPECT_EQ(target(), -1);
    p->art = 5;
    SpielerBeziehung[t->index][p->index] = 20;
    EXPECT_EQ(step(), nullptr);
    EXPECT_EQ(target(), -1);
    EXPECT_TRUE(s_notices.empty());
}

// ---- Network split ----------------------------------------------------------------

class AiSplit : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override { ASSERT_TRUE(aif_Build(&town)); }
    // The network setting outlasts the fixture. Left on, it would make later tests compute only
    // one machine's share of the persons.
    void TearDown() override { aif_NetworkOff(); }
};

TEST_F(AiSplit, WhoComputesWhom)
{
    // In a network game a computer person belongs to the machine whose slot equals id mod count: 7
    // mod 3 = 1, 10 mod 2 = 0. Kind 6 can run whatever his id says, kind 7 does not. The office
    // flags 0x1000 and 0x2000 stop the run but leave the person local.
    struct Case {
        int count, slot;        // count 0: no network game
        int art;
        int32_t id;
        uint32_t flags;
        bool local, canRun;
    } cases[] = {
        {0, 0, 3, 7, 0, true, true},
        {0, 0, 6, 7, 0, false, true},           // humans get no character step
        {0, 0, 3, 7, 0x1000, true, false},      // a special office: never run
        {0, 0, 1, 7, 0, false, true},
        {3, 1, 3, 7, 0, true, true},            // 7 mod 3 = 1
        {3, 2, 3, 7, 0, false, false},
        {3, 2, 6, 7, 0, false, true},           // this machine's human
        {3, 2, 7, 7, 0, false, false},
        {3, 1, 5, 7, 0x2000, true, false},
        {2, 0, 2, 10, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " slot " + std::to_string(c.slot) + " kind " +
                     std::to_string(c.art));
        if (c.count)
            aif_Network(c.count, c.slot);
        else
            aif_NetworkOff();
        Spieler& s = aif_Person(c.art);
        s.id = c.id;
        s.officeFlags = c.flags;
        EXPECT_EQ(ai_IsLocalCharacter(&s), c.local);
        EXPECT_EQ(ai_CanRunLocally(&s), c.canRun);
        // This answer depends on the kind alone, so it is checked against the table's kind and not
        // against count, slot or flags.
        EXPECT_EQ(ai_IsAiKind(&s), c.art >= 2 && c.art <= 5);
        // The person's slot is given back, so the next case doesn't meet a second person with the
        // same id.
        s.index = GM_NO_SPIELER;
    }
}

TEST_F(AiSplit, MastersByTheirWorkshopsOwner)
{
    ASSERT_NE(town.meister, 0xFFFF);
    Spieler& m = SpielerTab[town.meister];
    GebaeudeInst* work = gm_Arbeitsplatz(&m);
    ASSERT_TRUE(work);
    Spieler& owner = aif_Person(3);
    owner.id = 8;
    // The building stores its owner's index, while the split goes by the id: 8 mod 2 = 0, so slot
    // 0 computes this owner's master.
    work->besitzer = owner.index;
    struct Case {
        int count, slot, ownerArt;
        // The two answers part when the owner is human. With kind 6 on slot 1 the master is active
        // there but doesn't run for the owner, whose id points to slot 0. With kind 7 on slot 0 it
        // is the reverse.
        bool active, forOwner;
    } cases[] = {
        {0, 0, 3, true, true}, {0, 0, 7, false, true}, {2, 0, 3, true, true}, {2, 1, 3, false, false},
        {2, 1, 6, true, false}, {2, 0, 7, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.slot) + " owner " + std::to_string(c.ownerArt));
        if (c.count)
            aif_Network(c.count, c.slot);
        else
            aif_NetworkOff();
        owner.art = uint8_t(c.ownerArt);
        EXPECT_EQ(ai_IsMasterActive(&m), c.active);
        EXPECT_EQ(ai_CanRunLocallyForOwner(&m), c.forOwner);
    }
    aif_NetworkOff();
    m.beruf = 0;
    EXPECT_FALSE(ai_IsMasterActive(&m));
}

TEST_F(AiSplit, TheLifeDecayGoesFromOneMachineOnly)
{
    // Three machines: for every person exactly one sends, office holders included.
    for (int art : {3, 5, 6, 7}) {
        Spieler& s = aif_Person(art);
        s.id = 11;
        s.officeFlags = 0x1000;
        int senders = 0;
        // The same person is asked on each of the three machines in turn. No sender would lose the
        // decay and two would apply it twice, so the sum must be 1. The id 11 belongs to slot 2
        // (11 mod 3 = 2), which is also the machine that plays the human.
        for (int slot = 0; slot < 3; ++slot) {
            aif_Network(3, slot);
            // Kind 6 on the machine that plays him, 7 on the others.
            if (art >= 6)
                s.art = uint8_t(slot == 2 ? 6 : 7);
            senders += ai_SendsLifeDecay(&s) ? 1 : 0;
        }
        EXPECT_EQ(senders, 1) << "kind " << art;
        s.index = GM_NO_SPIELER;
    }
}

}  // namespace
