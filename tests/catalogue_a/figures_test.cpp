// The figure commands through the real executors, on recording characters: what each
// queues, in order, and what a machine that does not request a walk does instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/hooks/ch_model_hooks.h"
#include "tests/catalogue_a/catalogue_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "world/cm_exec.h"
#include "world/cm_figure.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/init_scene.h"

namespace {

using Lines = std::vector<std::string>;

// Runs each figure command against a freshly built town and an empty recorder. A test adds figures
// and nodes, sends a request, waits for its result and compares the lines the figure collected.
// The hooks are installed after the town is built and taken away before the model is closed.
class CmdFigures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cf_Build(&c));
        cf_Figures.install();
    }
    void TearDown() override
    {
        cf_Figures.reset();
        init_ResetUniverses();
        gm_Exit();
    }
    CfTown c;
};

TEST_F(CmdFigures, CommandsForAMissingFigureFailAndQueueNothing)
{
    // A bystander whose empty log shows that the failed commands did not land on some other
    // figure.
    uint32_t other = cf_Figures.addFor(c.rivale, 0);
    EXPECT_EQ(cmt_Wait(cm_RequestChrWalk(c.spieler, 3, 4, 0)), CM_FAILURE);
    EXPECT_EQ(cmt_Wait(cm_RequestChrFade(c.spieler, 1)), CM_FAILURE);
    EXPECT_EQ(cmt_Wait(cm_RequestChrWalkNamed("sp_1", 3, 4, nullptr)), CM_FAILURE);
    EXPECT_TRUE(cf_Figures.log(other).empty());
    // A similar walk succeeds for a person who has a figure, so the failures above come from the
    // missing figure.
    EXPECT_EQ(cmt_Wait(cm_RequestChrWalk(c.rivale, 3, 4, 2)), CM_SUCCESS);
    EXPECT_EQ(cf_Figures.log(other), (Lines{"walk 3,4 u2 flags 0"}));
}

TEST_F(CmdFigures, NamedWalkComputesThePathOnTheRequesterAndWaitsForItElsewhere)
{
    // The named requests pass no universe; the u4 in the expected lines comes from the figure
    // itself.
    uint32_t fig = cf_Figures.add("sp_77", 4);
    cf_Figures.add("hund", 4);
    // "hund" exists as a figure and is followed, with flags 10. "katze" does not, so the second
    // walk still succeeds but has no follow name and flags 2.
    EXPECT_EQ(cmt_Wait(cm_RequestChrWalkNamed("sp_77", 5, 6, "hund")), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestChrWalkNamed("sp_77", 7, 8, "katze")), CM_SUCCESS);
    cm_Command r = cmt_Record(CM_CHR_WALK_NAMED);
    // Only the five letters are copied. The executor refuses an unterminated name, so the byte
    // after them must already be zero in the fresh record.
    std::memcpy(cm_Bytes(&r, 16), "sp_77", 5);
    cm_SetI32(&r, 40, 9);
    cm_SetI32(&r, 44, 10);
    // Run with slot -1 the record counts as another machine's, and the figure gets a waypoint walk
    // to 9,10 instead of a computed one.
    cf_RunForeign(r);
    EXPECT_EQ(cf_Figures.log(fig), (Lines{"walk 5,6 u4 flags 10 follow hund", "walk 7,8 u4 flags 2", "waypoints 9,10 u4"}));
}

TEST_F(CmdFigures, PathDataFillsTheWaypointWalkWithinItsBounds)
{
    uint32_t fig = cf_Figures.add("sp_5", 0);
    const uint8_t two[4] = {11, 12, 13, 14};
    // The figure exists but its running action is still -1, so the data has nowhere to go.
    EXPECT_EQ(cmt_Wait(cm_RequestChrPathData("sp_5", 0, 4, two, 2)), CM_FAILURE) << "no waypoint walk running";
    cf_Figures.setRunning(fig, CH_ACT_WALKPATH, 10);
    // Waypoint 9 is the last of 10 and lies at bytes 18 and 19. The second pair would be waypoint
    // 10, past the 20 bytes, and yet the command succeeds with the first pair stored.
    EXPECT_EQ(cmt_Wait(cm_RequestChrPathData("sp_5", 9, 10, two, 2)), CM_SUCCESS);
    const std::vector<uint8_t>& p = cf_Figures.waypoints(fig);
    EXPECT_EQ(cf_Figures.waypointCount(fig), 10);
    EXPECT_EQ(p[18], 11);
    EXPECT_EQ(p[19], 12);
    // From index 0 both pairs fit: the first takes bytes 0 and 1, the second bytes 2 and 3.
    EXPECT_EQ(cmt_Wait(cm_RequestChrPathData("sp_5", 0, 10, two, 2)), CM_SUCCESS);
    EXPECT_EQ(p[2], 13);
    EXPECT_EQ(p[3], 14);
}

TEST_F(CmdFigures, AnimationNameTravelsAs47Characters)
{
    uint32_t fig = cf_Figures.addFor(c.spieler, 0);
    // Longer than the name field on purpose: of the 60 letters 47 arrive, and the request still
    // succeeds.
    const std::string sixty(60, 'a');
    EXPECT_EQ(cmt_Wait(cm_RequestChrPlayAnim(c.spieler, sixty.c_str(), 3)), CM_SUCCESS);
    EXPECT_EQ(cf_Figures.log(fig), (Lines{"anim " + std::string(47, 'a') + " x3"}));
}

TEST_F(CmdFigures, WalkIntoAnotherBuildingLeavesTheOldOneAndEntersTheRoom)
{
    // The figure stands in the joinery's workshop room (universe 3) and walks into the
    // tavern's parlour (universe 5).
    ObjektInst* werkraum = gm_FindInBaum(gm_FirstObjekt(c.t.werkstatt), PW_WERKSTATT);
    ObjektInst* stube = gm_FindInBaum(gm_FirstObjekt(c.wirt), PW_WOHNRAUM);
    ASSERT_TRUE(werkraum && stube);
    // Ties the parlour to universe 5, which returns as u5 in the last steps of the expected walk.
    init_ObjektSzene[PW_WOHNRAUM] = 5;
    c.t.werkstatt->hNode = cf_Figures.dummy("gb_werkstatt", 0, 40, 40);
    c.wirt->hNode = cf_Figures.dummy("gb_wirt", 0, 60, 60);
    cf_Figures.dummy("dummy_EINGANG", 3, 2, 3);
    cf_Figures.dummy("dummy_TUER", 0, 41, 42);
    uint32_t fig = cf_Figures.addFor(c.spieler, 3, c.t.werkstatt->id, werkraum->id);
    int slot = cm_RequestChrGotoBuilding(c.spieler, c.wirt->id, stube->id, nullptr, 0, "zum Wirt");
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    EXPECT_EQ(cm_GetCmdResultKind(slot), CM_RESULT_FIGURE);
    const std::string b = std::to_string(c.wirt->id), r = std::to_string(stube->id);
    // The order matters: stand up, walk to the exit, then a fade out and a fade in around each
    // change of universe. No dummy name was passed, hence the two blanks before the label of the
    // second change.
    EXPECT_EQ(cf_Figures.log(fig), (Lines{
                                        "anim sitzend/aufstehen x1 [zum Wirt]",
                                        "walk 2,3 u3 flags 0 [zum Wirt]",
                                        "fade 0 [zum Wirt]",
                                        "universe u0 b-1 r-1 at 41,42 [zum Wirt]",
                                        "fade 1 [zum Wirt]",
                                        "walk 41,42 u0 flags 0 [zum Wirt]",
                                        "fade 0 [zum Wirt]",
                                        "universe u5 b" + b + " r" + r + " dummy  [zum Wirt]",
                                        "fade 1 [zum Wirt]",
                                        "room u5 [zum Wirt]",
                                    }));
}

TEST_F(CmdFigures, WalkToAPublicBuildingWithTheFlagStopsAtItsDoor)
{
    c.t.rathaus->hNode = cf_Figures.dummy("gb_rathaus", 0, 10, 10);
    cf_Figures.dummy("dummy_TUER", 0, 12, 13);
    uint32_t fig = cf_Figures.addFor(c.rivale, 0);
    ASSERT_EQ(cmt_Wait(cm_RequestChrGotoBuilding(c.rivale, c.t.rathaus->id, -1, nullptr, 1, "")), CM_SUCCESS);
    // With no room and the flag set to 1 the walk ends outside: one line, no fade and no change of
    // universe.
    EXPECT_EQ(cf_Figures.log(fig), (Lines{"walk 12,13 u0 flags 0"}));
    SpielerTab[c.t.rivale].lebt = 0;
    // The request itself returns -1 for a person who is no longer alive, so there is no slot to
    // wait for.
    EXPECT_EQ(cm_RequestChrGotoBuilding(c.rivale, c.t.rathaus->id, -1, nullptr, 1, ""), -1) << "not active";
}

TEST_F(CmdFigures, WalkToDummyStandsUpFirstAndDeleteClearsTheLink)
{
    uint32_t fig = cf_Figures.addFor(c.spieler, 0);
    cf_Figures.dummy("dummy_BANK", 0, 1, 1);
    EXPECT_EQ(cmt_Wait(cm_RequestChrWalkToDummy(c.spieler, -1, -1, "dummy_BANK")), CM_SUCCESS);
    // The unknown dummy fails before anything is queued; the log below has no second "stand up"
    // line.
    EXPECT_EQ(cmt_Wait(cm_RequestChrWalkToDummy(c.spieler, -1, -1, "dummy_FEHLT")), CM_FAILURE);
    EXPECT_EQ(cmt_Wait(cm_RequestChrStop(c.spieler)), CM_SUCCESS);
    EXPECT_EQ(cf_Figures.log(fig), (Lines{"anim sitzend/aufstehen x1 [cm_ExChrWalkToDummy]",
                                          "walk to dummy_BANK [cm_ExChrWalkToDummy]", "clear"}));
    EXPECT_EQ(cmt_Wait(cm_RequestChrDelete(c.spieler)), CM_SUCCESS);
    // The person must not keep a handle to a figure that is gone; with the link at 0 the second
    // delete finds nothing to remove.
    EXPECT_EQ(SpielerTab[c.t.spieler].hFigur, 0u);
    EXPECT_EQ(cmt_Wait(cm_RequestChrDelete(c.spieler)), CM_FAILURE) << "no figure any more";
}

}  // namespace

namespace {

TEST_F(CmdFigures, UniverseChangeFadesAndRoomChangePassesTheGates)
{
    ObjektInst* werkraum = gm_FindInBaum(gm_FirstObjekt(c.t.werkstatt), PW_WERKSTATT);
    ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(c.t.werkstatt), PW_LAGER);
    ASSERT_TRUE(werkraum && lager);
    init_ObjektSzene[PW_WERKSTATT] = 3;
    init_ObjektSzene[PW_LAGER] = 4;
    // Each gate node has to lie in the universe of its own room, 3 for the workshop and 4 for the
    // store, or the lookup by name misses it.
    cf_Figures.dummy("dummy_gate_ob_WERKSTATT", 3, 1, 1);
    cf_Figures.dummy("dummy_gate_ob_LAGER", 4, 2, 2);
    uint32_t fig = cf_Figures.addFor(c.spieler, 3, c.t.werkstatt->id, werkraum->id);
    const std::string b = std::to_string(c.t.werkstatt->id), r = std::to_string(werkraum->id);

    ASSERT_EQ(cmt_Wait(cm_RequestChrMoveToUniverse(c.spieler, c.t.werkstatt->id, werkraum->id, "dummy_X")),
              CM_SUCCESS);
    // Empties the log so that the message checked below can only come from the next request.
    cmt_TakeLog();
    // A name of 40 characters is reported and dropped, but the move still goes out, with an empty
    // dummy name.
    const std::string tooLong(40, 'n');
    ASSERT_EQ(cmt_Wait(cm_RequestChrMoveToUniverse(c.spieler, -1, -1, tooLong.c_str())), CM_SUCCESS);
    EXPECT_TRUE(cmt_LogHas("cm_RequestChrMoveToUniverse(): dummyname is too long..."));
    ASSERT_EQ(cmt_Wait(cm_RequestChrGotoRoom(c.spieler, c.t.werkstatt->id, lager->id)), CM_SUCCESS);
    // An unknown room fails without adding a line to the log.
    EXPECT_EQ(cmt_Wait(cm_RequestChrGotoRoom(c.spieler, c.t.werkstatt->id, 999999)), CM_FAILURE);
    EXPECT_EQ(cf_Figures.log(fig), (Lines{
                                        "fade 0",
                                        "universe u3 b" + b + " r" + r + " dummy dummy_X",
                                        "fade 1",
                                        "universe u0 b-1 r-1 dummy ",
                                        "gate dummy_gate_ob_WERKSTATT > dummy_gate_ob_LAGER u4 b" + b + " r" +
                                            std::to_string(lager->id),
                                    }));
}

}  // namespace
