// A market stall: its room current while the transport screen runs in stall mode, the
// stall the screen's panel chose opened next, none (or a screen that did not open)
// ending it, with the tutorial's reports around it.
#include <gtest/gtest.h>

#include <vector>

#include "hud/ft_hud_hooks.h"
#include "tests/support/proto_writer.h"
#include "tests/transport/tp_env.h"
#include "town/lc_markt.h"
#include "town/lc_screen_hooks.h"
#include "town/sv_location.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"

namespace {

struct Opened {
    GebaeudeInst* building;
    int mode, room;
};
std::vector<Opened> g_opened;
std::vector<ObjektInst*> g_next;    // the room each screen leaves behind, in turn
struct Report {
    int event, phase, value;
    bool object;
};
std::vector<Report> g_reports;

class MarketStall : public ::testing::Test, public TpModel {
protected:
    void SetUp() override
    {
        buildModel();
        g_opened.clear();
        g_next.clear();
        g_reports.clear();
        saved = lc_ScreenHooks;
        lc_ScreenHooks.transportMode = [](GebaeudeInst* b, int mode) {
            g_opened.push_back(Opened{b, mode, sv_CurRoom ? int(sv_CurRoom->prot) : -1});
            if (g_next.empty())
                return 0;
            sv_CurRoom = g_next.front();
            g_next.erase(g_next.begin());
            return 0;
        };
        ft_HudHooks.notifyEvent = [](int event, const void* object, int32_t phase, int32_t value) {
            g_reports.push_back(Report{event, int(phase), int(value), object != nullptr});
        };
    }
    void TearDown() override
    {
        lc_ScreenHooks = saved;
        sv_CurRoom = nullptr;
        closeModel();
    }
    ObjektInst* stall(int prot)
    {
        return gm_FindInBaum(gm_FirstObjekt(town.markt), prot);
    }
    LcScreenHooks saved{};
};

TEST_F(MarketStall, AChosenStallOpensNextAndNoneEndsIt)
{
    ASSERT_TRUE(stall(PW_STAND) && stall(PW_STAND2));
    g_next = {stall(PW_STAND2), nullptr};
    lc_OpenMarktstand(town.markt, PW_STAND);
    ASSERT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(g_opened[0].building, town.markt);
    EXPECT_EQ(g_opened[0].mode, 9);
    EXPECT_EQ(g_opened[0].room, PW_STAND);
    EXPECT_EQ(g_opened[1].room, PW_STAND2);
    EXPECT_EQ(sv_CurRoom, nullptr);
    EXPECT_FALSE(lc_InMarktstand());
    ASSERT_EQ(g_reports.size(), 3u);
    EXPECT_EQ(g_reports[0].event, 23);
    EXPECT_EQ(g_reports[0].phase, 0);
    EXPECT_EQ(g_reports[0].value, PW_STAND);
    EXPECT_TRUE(g_reports[0].object);
    EXPECT_EQ(g_reports[1].event, 24);
    EXPECT_EQ(g_reports[2].event, 23);
    EXPECT_EQ(g_reports[2].phase, 1);
}

// A screen that leaves the room as it found it (it could not open) ends the stall: no
// endless reopening.
TEST_F(MarketStall, AScreenThatLeavesTheRoomAsItWasEndsTheStall)
{
    lc_OpenMarktstand(town.markt, PW_STAND);
    EXPECT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(sv_CurRoom, nullptr);
}

TEST_F(MarketStall, AStallTheMarketLacksOpensNothing)
{
    lc_OpenMarktstand(town.markt, 731);
    EXPECT_TRUE(g_opened.empty());
    ASSERT_EQ(g_reports.size(), 2u) << "the leaving reports only";
    EXPECT_EQ(g_reports[0].event, 24);
    lc_OpenMarktstand(nullptr, PW_STAND);
    EXPECT_TRUE(g_opened.empty());
}

}  // namespace
