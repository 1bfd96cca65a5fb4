// RoomPanel (the model's part): the room tree's depth and layout and each room's state
// and progress.
#include <gtest/gtest.h>

#include "tests/persons/persons_fixture.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_roomtree.h"
#include "world/gm_time.h"

namespace {

class RoomPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pf_Build(&town));
        bauhof = gm_NewGebaeude(PF_G_BAUHOF, town.spieler);
        ASSERT_NE(bauhof, nullptr);
        haupt = gm_FindInListe(gm_ListOf(bauhof), PW_AMTSRAUM);
        ASSERT_NE(haupt, nullptr);
    }
    // Searches the table as the latest layout left it; null when the room is not in it.
    const GmRoomEntry* entry(int prot)
    {
        for (int i = 0; i < gm_RoomTree().anzahl; ++i)
            if (gm_RoomTree().e[i].raum == prot)
                return &gm_RoomTree().e[i];
        return nullptr;
    }
    // Turns the entry's address into its position in the table, so the room must be present.
    int index(int prot) { return int(entry(prot) - gm_RoomTree().e); }
    TinyTown town;
    GebaeudeInst* bauhof = nullptr;
    ObjektInst* haupt = nullptr;
};

TEST_F(RoomPanel, ThreeRootsShareTheFirstLevelAndChildrenFollowTheirParents)
{
    const int W = 600, H = 400;
    ASSERT_EQ(gm_LayoutRoomTree(bauhof, haupt, W, H), 0);
    ASSERT_EQ(gm_RoomTree().anzahl, 5);
    EXPECT_EQ(gm_RoomTree().ebenen, 3);
    // Three roots share 600 pixels, so each gets 200 and their centres are at 100, 300 and 500.
    // Less half a picture, 24, this gives 76, 276 and 476; room 113 then stands at (76 + 276) / 2
    // = 176.
    EXPECT_EQ(entry(PF_RAUM0)->x, W / 6 - 24);
    EXPECT_EQ(entry(PF_RAUM0 + 1)->x, W / 2 - 24);
    EXPECT_EQ(entry(PF_RAUM0 + 2)->x, 5 * W / 6 - 24);
    EXPECT_EQ(entry(PF_RAUM0 + 3)->x, (W / 6 - 24 + W / 2 - 24) / 2) << "between its two prerequisites";
    EXPECT_EQ(entry(PF_RAUM0 + 4)->x, entry(PF_RAUM0 + 3)->x);
    EXPECT_EQ(entry(PF_RAUM0)->y, 16);
    // A level is 288 / 3 = 96 pixels high, which puts the three levels at y 16, 112 and 208.
    EXPECT_EQ(entry(PF_RAUM0 + 3)->y, 288 / 3 + 16);
    EXPECT_EQ(entry(PF_RAUM0 + 4)->y, 2 * 288 / 3 + 16);
    // Depth counts from 0 while `ebenen` counts levels, so the deepest of three levels has depth
    // 2.
    EXPECT_EQ(gm_GetRoomTreeDepth(index(PF_RAUM0 + 4)), 2);
}

TEST_F(RoomPanel, NothingToShowGivesOne)
{
    ObjektInst* last = gm_NewObjekt(bauhof->id, PF_RAUM0 + 4, 1);
    EXPECT_EQ(gm_LayoutRoomTree(bauhof, last, 600, 400), 1) << "the last room of the list";
    ObjektInst* other = gm_NewObjekt(bauhof->id, PW_HOLZ, 1);
    EXPECT_EQ(gm_LayoutRoomTree(bauhof, other, 600, 400), 1) << "a room not in the list";
    EXPECT_EQ(gm_LayoutRoomTree(nullptr, haupt, 600, 400), 1);
}

TEST_F(RoomPanel, ACycleOfPrerequisitesEndsAndWithoutRootsNothingIsLaidOut)
{
    GebaeudeProt& p = lpGebaeudePROT[PF_G_BAUHOF];
    // The description table is global; the copy is written back at the end so that later tests
    // find the original prerequisites.
    const GebaeudeProt saved = p;
    // Row 0 belongs to the main room, so rows 1, 2 and 3 are rooms 110, 111 and 112.
    p.bedingung[1][0] = PF_RAUM0 + 1;    // 110 needs 111
    p.bedingung[2][0] = PF_RAUM0;        // 111 needs 110
    EXPECT_EQ(gm_LayoutRoomTree(bauhof, haupt, 600, 400), 0) << "112 stays a root";
    // Just a lower bound is checked: rooms in a cycle must end up below the roots, at whatever
    // depth the search stopped.
    EXPECT_GE(entry(PF_RAUM0)->tiefe, 1);
    EXPECT_GE(entry(PF_RAUM0 + 1)->tiefe, 1);
    // 113 and 114 have prerequisites already, so this takes away the last root.
    p.bedingung[3][0] = PF_RAUM0;        // 112 needs 110: no room without prerequisites
    EXPECT_EQ(gm_LayoutRoomTree(bauhof, haupt, 600, 400), 1);
    p = saved;
}

TEST_F(RoomPanel, StatesFollowWhatIsBuiltAndWhatIsBeingBuilt)
{
    gm_NewObjekt(bauhof->id, PF_RAUM0, 1);
    pf.events = {PF_RAUM0 + 2};
    ASSERT_EQ(gm_LayoutRoomTree(bauhof, haupt, 600, 400), 0);
    EXPECT_EQ(gm_RoomTreeState(bauhof, haupt, index(PF_RAUM0), nullptr), GM_RAUM_GEBAUT);
    EXPECT_EQ(gm_RoomTreeState(bauhof, haupt, index(PF_RAUM0 + 1), nullptr), GM_RAUM_BAUBAR);
    EXPECT_EQ(gm_RoomTreeState(bauhof, haupt, index(PF_RAUM0 + 2), nullptr), GM_RAUM_IM_BAU);
    EXPECT_EQ(gm_RoomTreeState(bauhof, haupt, index(PF_RAUM0 + 3), nullptr), GM_RAUM_UNMOEGLICH)
        << "two prerequisites of which one is built";
    EXPECT_EQ(gm_RoomTreeState(bauhof, haupt, index(PF_RAUM0 + 4), nullptr), GM_RAUM_UNMOEGLICH);
    // No new layout is made here: the state is worked out from the building's present rooms at
    // each call, so 113 becomes buildable as soon as 111 stands.
    gm_NewObjekt(bauhof->id, PF_RAUM0 + 1, 1);
    EXPECT_EQ(gm_RoomTreeState(bauhof, haupt, index(PF_RAUM0 + 3), nullptr), GM_RAUM_BAUBAR);
}

TEST_F(RoomPanel, ProgressIsTheElapsedShareOfTheConstruction)
{
    pf.events = {PF_RAUM0};
    Jetzt = GameTime{4, 12, 0, 0};
    pf.eventStart = GameTime{4, 10, 0, 0};
    pf.eventRun = GameTime{4, 14, 0, 0};
    ASSERT_EQ(gm_LayoutRoomTree(bauhof, haupt, 600, 400), 0);
    const uint32_t ev = gm_RoomTreeEvent(bauhof, haupt, index(PF_RAUM0));
    // Event 0 stands for no construction, and its progress is 0, as the last check shows.
    ASSERT_NE(ev, 0u);
    EXPECT_FLOAT_EQ(gm_RoomTreeProgress(ev), 0.5f);
    // The same event is measured again with changed times. Start and end coincide, so the share
    // cannot be had by division.
    pf.eventRun = pf.eventStart;
    EXPECT_FLOAT_EQ(gm_RoomTreeProgress(ev), 1.0f) << "a span of zero shows done";
    EXPECT_FLOAT_EQ(gm_RoomTreeProgress(0), 0.0f);
}

}  // namespace
