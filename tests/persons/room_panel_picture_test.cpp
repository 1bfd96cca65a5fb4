// RoomPanelPicture and RoutingEditor: the room panel of a building with five rooms (one built, one that
// can be built, one being built, two not yet possible) drawn headless through the GL
// device, read back where the frames and a line must stand, and saved as
// room_panel.bmp; and the routing editor's markers and commands on the same live 2D
// interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/display.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "platform/d3dx.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/d2/d2_env.h"
#include "tests/persons/persons_fixture.h"
#include "tests/support/form_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "tests/support/proto_writer.h"
#include "town/gm_room_panel.h"
#include "town/rt_windows.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_paintbox.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_roomtree.h"
#include "world/gm_route.h"

namespace {

constexpr int W = 640, H = 480;
// The form places its tree window here, and room positions count from this corner, so each pixel
// check adds TX and TY.
constexpr int TX = 20, TY = 40, TW = 600, TH = 400;    // window 3, the tree

class RoomPanelPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pf_Build(&town));
        ASSERT_TRUE(openEngine({.title = "room panel picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = pw_TempFolder("roompanel");
        path_MakeDir((dir + "gfx").c_str());
        path_MakeDir((dir + "forms").c_str());
        // The graphics file has to be on disk before `d2_Open`, which is given its name.
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_BuildRoomPanel()));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        // 700 lies outside the 640 x 480 surface in both directions, so the mouse is over no
        // window while the picture is drawn.
        d2_MouseX = d2_MouseY = 700;
        d2_CursorHidden = 1;
    }
    // The failure picture is taken first, while the device still exists; then the panel, the
    // interface and the engine are closed, roughly in the reverse of the order they were opened.
    // The routing tests pass through here too, although they open no panel.
    void TearDown() override
    {
        keepOnFailure("room_panel_picture_failed.bmp");
        gm_CloseRoomPanel();
        d2_CursorHidden = 0;
        d2_PenWidth = 0;
        d2_MouseX = d2_MouseY = 0;
        d2_Close();
        vfs_exit(0);
        ts_Exit();
        closeEngine();
    }
    TinyTown town;
    std::string dir;
};

struct Rgb {
    int r, g, b;
};
// Scales a source colour to the brightness expected on screen, 200 of 255, cutting fractions: 255
// becomes 200 and 128 becomes 100.
Rgb shaded(GgColour c)
{
    return {c.r * 200 / 255, c.g * 200 / 255, c.b * 200 / 255};
}

// Packs the wanted colour as 0xRRGGBB, so {88, 31, 20} becomes 0x581F14. It uses EXPECT, so one
// run reports each wrong pixel instead of stopping at the first.
void expectAt(D8Surface* bb, int x, int y, Rgb want, const std::string& what)
{
    EXPECT_TRUE(pic_Near(bb, x, y, uint32_t(want.r << 16 | want.g << 8 | want.b), 10, what.c_str()));
}

TEST_F(RoomPanelPicture, FiveRoomsFramedByStateAndJoinedByLines)
{
    // The order in the list handed to `formw_Build` gives the windows their numbers: back 0, title
    // 1, spare 2, tree 3. Leaving out the spare window would move the tree to number 2.
    FormwWindow back;
    back.w = W;
    back.h = H;
    FormwWindow title;
    title.x = 10;
    title.y = 10;
    title.w = 300;
    title.h = 20;
    title.flags = D2W_TEXT;
    FormwWindow spare;
    spare.w = 10;
    spare.h = 10;
    FormwWindow tree;
    tree.x = TX;
    tree.y = TY;
    tree.w = TW;
    tree.h = TH;
    tree.flags = D2W_PAINTBOX;
    ASSERT_TRUE(d2t_WriteFile(dir + "forms/roompanel.form", formw_Build(2, {back, title, spare, tree})));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);

    GebaeudeInst* bauhof = gm_NewGebaeude(PF_G_BAUHOF, town.spieler);
    ASSERT_NE(bauhof, nullptr);
    ObjektInst* haupt = gm_FindInListe(gm_ListOf(bauhof), PW_AMTSRAUM);
    ASSERT_NE(haupt, nullptr);
    gm_NewObjekt(bauhof->id, PF_RAUM0, 1);              // 110 built
    // Building and construction are set up before the panel opens, because the states are read
    // from the tree directly after opening. With the clock at 12 between 10 and 14, 2 of 4 hours
    // have passed, hence the progress of 0.5.
    pf.events = {PF_RAUM0 + 2};                          // 112 being built, half through
    Jetzt = GameTime{4, 12, 0, 0};
    pf.eventStart = GameTime{4, 10, 0, 0};
    pf.eventRun = GameTime{4, 14, 0, 0};

    const int32_t form = gm_OpenRoomPanel("roompanel", bauhof, haupt);
    ASSERT_GE(form, 1);
    const GmRoomTree& t = gm_RoomTree();
    ASSERT_EQ(t.anzahl, 5);
    // Returns a reference, so a room that is not found yields entry 0 instead of null; the count
    // of 5 asserted just before guarantees that this entry exists.
    auto entry = [&](int prot) -> const GmRoomEntry& {
        for (int i = 0; i < t.anzahl; ++i)
            if (t.e[i].raum == prot)
                return t.e[i];
        return t.e[0];
    };
    const GmRoomEntry& building = entry(PF_RAUM0 + 2);
    ASSERT_EQ(building.zustand, GM_RAUM_IM_BAU);
    EXPECT_FLOAT_EQ(d2_Obj(building.raumBild)->progress, 0.5f);
    EXPECT_EQ(entry(PF_RAUM0).zustand, GM_RAUM_GEBAUT);
    EXPECT_EQ(entry(PF_RAUM0 + 1).zustand, GM_RAUM_BAUBAR);
    EXPECT_EQ(entry(PF_RAUM0 + 3).zustand, GM_RAUM_UNMOEGLICH);

    d2_RedrawAll(1);
    plyshp_ResetQueue();
    D8Surface* bb = nullptr;
    // The surface comes with a reference that `bb->Release()` gives back at the end of the test.
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);

    // A room being built is expected with the same frame as a built one; what tells them apart in
    // the picture is the construction bar, sampled after the loop.
    struct Want {
        int prot;
        GgColour frame;
        const char* what;
    } wants[] = {
        {PF_RAUM0, GG_FRAME_BUILT, "built"},
        {PF_RAUM0 + 1, GG_FRAME_BUILDABLE, "can be built"},
        {PF_RAUM0 + 2, GG_FRAME_BUILT, "being built"},
        {PF_RAUM0 + 3, GG_FRAME_NOT_POSSIBLE, "not possible"},
        {PF_RAUM0 + 4, GG_FRAME_NOT_POSSIBLE, "not possible"},
    };
    for (const Want& w : wants) {
        const GmRoomEntry& e = entry(w.prot);
        // The frame starts 4 pixels left of and above the room's picture. For a room at (76, 16)
        // the corner is (92, 52), and the samples fall at (93, 53) on the frame's corner, (144,
        // 54) on its right edge and (117, 77) inside the picture.
        const int fx = TX + e.x - 4, fy = TY + e.y - 4;
        expectAt(bb, fx + 1, fy + 1, shaded(w.frame), std::string("frame of the room ") + w.what);
        expectAt(bb, fx + 52, fy + 2, shaded(w.frame), std::string("frame's right edge, ") + w.what);
        expectAt(bb, fx + 25, fy + 25,
                 shaded(e.zustand == GM_RAUM_UNMOEGLICH ? GG_ROOM_NOT_POSSIBLE_COLOUR : GG_ROOM_COLOUR),
                 std::string("picture of the room ") + w.what);
    }
    const GmRoomEntry& b = entry(PF_RAUM0 + 2);
    expectAt(bb, TX + b.x - 4 + 25, TY + b.y - 4 + 42, shaded(GG_ROOM_IN_WORK_COLOUR), "the construction bar");
    // The line from 113 down to 114, between the caption of one and the frame of the other.
    const GmRoomEntry &up = entry(PF_RAUM0 + 3), &down = entry(PF_RAUM0 + 4);
    // The line is sampled in one column, x + 24, the middle of the picture, which works only if
    // both rooms stand at the same x.
    ASSERT_EQ(up.x, down.x);
    // Halfway between 67 pixels below the upper room's y and the lower frame's top edge. With y at
    // 112 and 208 this is (112 + 67 + 208 - 4) / 2 = 191, or 231 on the surface.
    const int lx = TX + up.x + 24, ly = TY + (up.y + 67 + down.y - 4) / 2;
    expectAt(bb, lx, ly, {88, 31, 20}, "the line between a room and its prerequisite");
    // Black three pixels to the right bounds the line's width.
    expectAt(bb, lx + 3, ly, {0, 0, 0}, "beside the line");

    ASSERT_TRUE(pic_Save(bb, "room_panel.bmp"));
    FILE* f = std::fopen("room_panel.bmp", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    // A 24-bit bitmap has 54 bytes of headers and 3 bytes per pixel. Rows of 640 * 3 = 1920 bytes
    // divide by 4 and need no padding, so the size is 921654.
    EXPECT_EQ(std::ftell(f), 54 + W * H * 3);
    std::fclose(f);
    bb->Release();
}

}  // namespace

namespace {

// The routing editor's model side on a live 2D interface: its markers and commands.
using RoutingEditor = RoomPanelPicture;

TEST_F(RoutingEditor, LeavingWithASinglePointClearsTheRouteAndSwitchesItOff)
{
    ObjektInst* cart = town.karren;
    RtEdit e;
    rt_EditBegin(&e, cart);
    ASSERT_EQ(rt_CountPoints(e.route), 1);
    // The unary plus turns the field into a plain value, so the macro binds to a temporary and not
    // to the field itself.
    EXPECT_EQ(e.route->building, +town.werkstatt->id) << "the building where the cart stands";
    EXPECT_EQ(rt_Markers().count, 1);
    // The switch is a command and takes effect once the command layer has been stepped; the same
    // holds for the clearing after `rt_EditEnd`.
    pf_Settle();
    EXPECT_EQ(gm_GetU8(cart, OBJ_KARREN_AKTIV), 1) << "switched on by command";
    rt_EditEnd(&e);
    pf_Settle();
    EXPECT_EQ(rt_RouteOf(cart), nullptr);
    EXPECT_EQ(gm_GetU8(cart, OBJ_KARREN_AKTIV), 0);
    EXPECT_EQ(rt_Markers().count, 0);
}

TEST_F(RoutingEditor, EightPointsThenAddDoesNothingAndLeavingSendsTheRoute)
{
    ObjektInst* cart = town.karren;
    RtEdit e;
    rt_EditBegin(&e, cart);
    GebaeudeInst* places[8] = {town.schmiede, town.markt, town.rathaus, town.wohnsitz};
    for (int i = 4; i < 8; ++i)
        places[i] = gm_NewGebaeude(PW_G_HAUS, town.stadt);
    // `rt_EditBegin` has already put in the workshop as the first point, so seven additions fill
    // the route to eight and `places[7]` is left over for the refused ninth.
    for (int i = 0; i < 7; ++i) {
        rt_EditPick(&e, places[i]->id);
        ASSERT_TRUE(rt_EditAddPoint(&e)) << i;
    }
    EXPECT_EQ(rt_CountPoints(e.route), 8);
    rt_EditPick(&e, places[7]->id);
    EXPECT_FALSE(rt_EditAddPoint(&e)) << "a ninth point";
    EXPECT_EQ(rt_CountPoints(e.route), 8);
    // Picking a building of the route selects its point instead.
    rt_EditPick(&e, town.markt->id);
    // Nothing is left waiting to be added: the pick went to the existing point instead.
    EXPECT_EQ(e.picked, -1);
    EXPECT_EQ(e.selected->building, +town.markt->id);
    rt_EditEnd(&e);
    pf_Settle();
    ASSERT_EQ(rt_CountPoints(rt_RouteOf(cart)), 8);
    // Index 0 is the workshop and 1 the smithy, so the market is at 2.
    EXPECT_EQ(rt_GetPoint(rt_RouteOf(cart), 2)->building, +town.markt->id);
}

TEST_F(RoutingEditor, DeletingTheSecondOfThreePointsRenumbersTheThirdMarker)
{
    RtEdit e;
    rt_EditBegin(&e, town.karren);
    rt_EditPick(&e, town.schmiede->id);
    ASSERT_TRUE(rt_EditAddPoint(&e));
    rt_EditPick(&e, town.markt->id);
    ASSERT_TRUE(rt_EditAddPoint(&e));
    // The pointer stays usable when the point before it is deleted, so the same marker can be
    // looked up before and after.
    RtPoint* third = rt_GetPoint(e.route, 2);
    ASSERT_EQ(d2_Obj(rt_Markers().slot[rt_FindMarker(third)].object)->graphic, RT_MARKER_GRAPHIC + 2);
    ASSERT_TRUE(rt_EditDeletePoint(&e, rt_GetPoint(e.route, 1)));
    EXPECT_EQ(rt_CountPoints(e.route), 2);
    EXPECT_EQ(rt_Markers().count, 2);
    EXPECT_EQ(d2_Obj(rt_Markers().slot[rt_FindMarker(third)].object)->graphic, 1980);
    // The last point is not deleted.
    ASSERT_TRUE(rt_EditDeletePoint(&e, e.route));
    EXPECT_FALSE(rt_EditDeletePoint(&e, e.route));
    rt_EditEnd(&e);
}

}  // namespace
