// A person's current action at his workplace: the change on every machine through
// command 71, the event's worker counters and the display table of the action types.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "events/core/he_lists.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "town/sv_he_display.h"
#include "town/sv_town_life.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

#include "tests/townview/townview_wiring_fixture.h"

namespace {

void none(HeEvent*) {}

class TownLife : public WeatherTest {
protected:
    void SetUp() override
    {
        WeatherTest::SetUp();
        build();
    }
    void TearDown() override
    {
        for (uint16_t n : men) {
            SpielerTab[n].hEvent = 0;
            SpielerTab[n].szene384 = 0;
        }
        GebaeudeProt* proto = const_cast<GebaeudeProt*>(gm_GebProt(town.werkstatt->prot));
        proto->arbeiterCode[0] = codes[0];
        proto->arbeiterCode[1] = codes[1];
        he_Exit();
        ASSERT_EQ(he_Init(), 0);
        WeatherTest::TearDown();
    }
    // Two workers of the player's workshop, one of each of its employee types.
    void build()
    {
        ASSERT_EQ(he_Init(), 0);
        he_SetNextSerial(1);
        for (int t : {4, 20, 22, 40, 67})
            he_RegisterType(t, none, none);
        const GebaeudeProt* proto = gm_GebProt(town.werkstatt->prot);
        ASSERT_NE(proto, nullptr);
        men.clear();
        for (const Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.index != town.spieler && men.size() < 2)
                men.push_back(s.index);
        ASSERT_EQ(men.size(), 2u);
        // Two distinct employee types for the two counters.
        codes[0] = proto->arbeiterCode[0];
        codes[1] = proto->arbeiterCode[1];
        const_cast<GebaeudeProt*>(proto)->arbeiterCode[1] = uint8_t(codes[0] + 1);
        for (size_t k = 0; k < men.size(); ++k) {
            Spieler& s = SpielerTab[men[k]];
            s.hArbeit = gm_HandleOfGebaeude(town.werkstatt);
            s.dienerArt = proto->arbeiterCode[k];
            s.hEvent = 0;
            s.szene384 = 0;
        }
    }
    HeEvent* event(int type)
    {
        HeRequest r;
        std::memset(&r, 0, sizeof r);
        r.type = uint8_t(type);
        r.personId = SpielerTab[town.spieler].id;
        r.value = town.werkstatt->id;
        r.dueTime = Jetzt;
        r.dueTime.tag += 30;
        for (int32_t& x : r.extra)
            x = -1;
        r.data[0] = 17;     // a 16-bit prototype at byte 0
        return he_Create(&r);
    }
    Spieler& man(int k) { return SpielerTab[men[size_t(k)]]; }
    std::vector<uint16_t> men;
    uint8_t codes[2] = {};
};

int in(const HeEvent* e, int32_t id)
{
    int n = 0;
    for (int32_t x : e->extra)
        n += x == id;
    return n;
}

using ChangePlayerHE = TownLife;

TEST_F(ChangePlayerHE, JoinsAndLeavesWithTheCountersAndTheActionType)
{
    HeEvent* e = event(4);
    ASSERT_NE(e, nullptr);
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], e);
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[1], e);
    EXPECT_EQ(in(e, man(0).id) + in(e, man(1).id), 2);
    EXPECT_EQ(e->param[0], 1);
    EXPECT_EQ(e->param[1], 1);
    EXPECT_EQ(man(0).hEvent, he_Handle(e));
    EXPECT_EQ(man(0).szene384, 4);
    // His own event again: nothing, not even a second slot.
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], e);
    EXPECT_EQ(in(e, man(0).id), 1);
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], nullptr);
    EXPECT_EQ(in(e, man(0).id), 0);
    EXPECT_EQ(e->param[0], 0) << "recounted on leaving";
    EXPECT_EQ(e->param[1], 1);
    EXPECT_EQ(man(0).hEvent, 0u);
    EXPECT_EQ(man(0).szene384, 0);
}

TEST_F(ChangePlayerHE, LeavingActsByTheEventType)
{
    struct Case {
        int type;
        bool freed;
        int state;          // after the last one left; 99: unchanged
        bool due;           // its run time became now
    };
    const Case cases[] = {
        {20, false, 99, true},      // recount; the last one leaves: due now
        {22, true, 99, false},      // freed on this machine
        {40, false, -1, true},      // a harvest below stage 3 ends
        {67, false, 99, false},     // only the slot
    };
    for (const Case& c : cases) {
        HeEvent* e = event(c.type);
        ASSERT_NE(e, nullptr);
        const int32_t serial = e->serial;
        e->state = 1;
        sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], e);
        sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], nullptr);
        HeEvent* after = he_FindSerial(serial);
        EXPECT_EQ(after == nullptr, c.freed) << c.type;
        if (!after)
            continue;
        EXPECT_EQ(in(after, man(0).id), 0) << c.type;
        EXPECT_EQ(after->state, c.state == 99 ? 1 : c.state) << c.type;
        EXPECT_EQ(gm_CompareTime(&after->runTime, &Jetzt) == 0, c.due) << c.type;
        he_Free(after);
    }
}

TEST_F(ChangePlayerHE, AnUnknownPersonIsRefusedAndLogged)
{
    cmt_TakeLog();
    sv_ApplyChangePlayerHE(nullptr, nullptr, 800, nullptr);
    EXPECT_TRUE(cmt_LogHas("sv_ChangePlayerHE(): no person 800"));
    const int32_t before = cm_RequCount;
    sv_RequestChangePlayerHE(nullptr, nullptr, 800, nullptr);
    EXPECT_EQ(cm_RequCount, before);
}

TEST_F(ChangePlayerHE, TheEventTypesReachItThroughCommand71)
{
    HeEvent* e = event(4);
    ASSERT_NE(e, nullptr);
    const int32_t before = cm_RequCount;
    sv_ChangePlayerHE(nullptr, nullptr, men[0], e);
    EXPECT_EQ(cm_RequCount, before + 1);
    EXPECT_EQ(in(e, man(0).id), 0) << "nothing changes before the command runs";
    cmt_Step();
    EXPECT_EQ(in(e, man(0).id), 1);
    EXPECT_EQ(man(0).szene384, 4);
    sv_ChangePlayerHE(nullptr, nullptr, men[0], e);
    EXPECT_EQ(cm_RequCount, before + 1) << "his current event: no command";
}

using HeDisplayTable = TownLife;

TEST_F(HeDisplayTable, TheTypesRegisterInOrderAndTheTableRefusesPastItsEnd)
{
    ASSERT_GE(sv_HeDisplayCount(), 28);
    const int order[] = {67, 97, 98, 100, 101, 20, 21, 22, 40, 60, 63, 64, 72, 73, 108, 117, 3, 4};
    for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i)
        EXPECT_EQ(sv_HeDisplayAt(int(i))->type, order[i]) << i;
    EXPECT_STREQ(sv_HeDisplayOf(22)->anim, "Trainieren");
    EXPECT_EQ(sv_HeDisplayOf(40)->protoPos, 16);
    cmt_TakeLog();
    EXPECT_EQ(sv_RegisterHeDisplay(118, "x", 0, 1, 159), 0) << "a position past 158";
    EXPECT_TRUE(cmt_LogHas("sv_RegisterHeDisplay(): bad entry for type 118"));
    for (int t = 1; sv_HeDisplayCount() < SV_HE_DISPLAYS; ++t) {
        if (!sv_HeDisplayOf(t)) {
            ASSERT_EQ(sv_RegisterHeDisplay(t, nullptr, 0, 1, -1), 1);
        }
    }
    EXPECT_EQ(sv_RegisterHeDisplay(166, nullptr, 0, 1, -1), 0) << "the 49th";
    EXPECT_TRUE(cmt_LogHas("sv_RegisterHeDisplay(): table full, type 166 refused"));
    sv_ClearHeDisplays();
    he_RegisterDisplays();
}

TEST_F(HeDisplayTable, StatusSymbolsAndTheRoleFollowTheCurrentEvent)
{
    HeEvent* e = event(4);
    ASSERT_NE(e, nullptr);
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], e);
    int32_t ids[4] = {};
    ASSERT_EQ(sv_HeStatusTexts(&man(0), ids), 2);
    EXPECT_EQ(ids[0], 1279);
    EXPECT_EQ(ids[1], 223 + 17) << "the prototype at byte 0 of the type data";
    char role[SV_HE_ANIM_NAME] = "";
    Jetzt.stunde = 10;
    EXPECT_EQ(sv_HeAnimationFor(&man(0), town.werkstatt, role), 1);
    EXPECT_STREQ(role, "Produktion");
    Jetzt.stunde = 22;
    EXPECT_EQ(sv_HeAnimationFor(&man(0), town.werkstatt, role), 0) << "after the working hours";
    Jetzt.stunde = 10;
    EXPECT_EQ(sv_HeAnimationFor(&man(0), town.schmiede, role), 0) << "not his workplace";
}

// One machine moves both workers into a production and one out again; a second model
// built alike is fed every command the first executed.
TEST_F(TownLife, WorkerLockstep)
{
    std::vector<cm_Command> stream;
    static std::vector<cm_Command>* s_out;
    static cm_Executor s_real;
    s_out = &stream;
    s_real = cm_ExecTable[CM_CHANGE_PLAYER_HE];
    cm_SetExecutor(CM_CHANGE_PLAYER_HE, [](cm_Command* r, cm_CmdStatus* st) {
        const int rc = s_real(r, st);
        if (rc == 0)
            s_out->push_back(*r);
        return rc;
    });
    HeEvent* e = event(4);
    ASSERT_NE(e, nullptr);
    sv_ChangePlayerHE(nullptr, nullptr, men[0], e);
    sv_ChangePlayerHE(nullptr, nullptr, men[1], e);
    cmt_Step();
    EXPECT_EQ(e->param[0] + e->param[1], 2);
    sv_ChangePlayerHE(nullptr, nullptr, men[1], nullptr);
    cmt_Step();
    cm_SetExecutor(CM_CHANGE_PLAYER_HE, s_real);
    ASSERT_EQ(stream.size(), 3u);
    const int32_t counters[2] = {e->param[0], e->param[1]};
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t digest = lks_Digest();

    for (uint16_t n : men)
        SpielerTab[n].hEvent = 0, SpielerTab[n].szene384 = 0;
    he_Exit();
    WeatherTest::TearDown();
    WeatherTest::SetUp();
    build();
    HeEvent* copy = event(4);
    ASSERT_NE(copy, nullptr);
    for (cm_Command x : stream) {
        x.slot = -1;
        EXPECT_EQ(cm_ExecTable[x.type](&x, nullptr), 0);
    }
    EXPECT_EQ(copy->param[0], counters[0]);
    EXPECT_EQ(copy->param[1], counters[1]);
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), digest);
}

}  // namespace
