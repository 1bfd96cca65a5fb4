// The event bar with three entries and one box open, and two event icons over a
// building, drawn headless through the GL device and saved as event_bar.bmp. The
// icons stand in a top view of the town (half a pixel per unit) as 2D pictures, so
// the circle of 100 units shows as 50 pixels either side of the building.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "base/display.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "events/core/he_bar.h"
#include "events/core/he_gfx.h"
#include "events/core/he_msgbox.h"
#include "platform/d3dx.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/events/he_env.h"
#include "tests/events/he_gui_env.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "events/hooks/sv_event_view.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "events/hooks/d3_event_hooks.h"
#include "units/d3/d3_textures.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"

namespace {

constexpr int W = 640, H = 480;
// The world position that the hooks report for node 1, the building.
constexpr float kBuilding[3] = {1000, 0, 2000};
constexpr int kScreenX = 80, kScreenY = 200;     // where the building lies in the top view

// The top view: world x and z to the screen, half a pixel per unit.
int toX(float x) { return kScreenX + int((x - kBuilding[0]) * 0.5f); }
// A point at z 2100 gives 200 + 50 = 250. World height plays no part in the view.
int toY(float z) { return kScreenY + int((z - kBuilding[2]) * 0.5f); }

// The 2D object of each icon, in order of creation. Node n is entry n - 2, because node 1 is the
// building. It stands outside the fixture because the hook lambdas capture nothing.
std::vector<int32_t> s_iconObjects;

// Replaces the 3D scene by a small model: one live building, and icons that are 2D shapes. The
// event code places its icons through these hooks as usual, and their positions become pixels that
// can be read.
void installTopView()
{
    // Emptied for each test so that the icon nodes start at 2 again.
    s_iconObjects.clear();
    D3EventHooks& h = d3_EventHooks;
    h.currentUniverse = [] { return 0; };
    h.selectUniverse = [](int) { return 0; };
    h.isLive = [](uint32_t node, uint32_t) { return node == 1; };
    // For a node other than the building the result is false and out is left unwritten.
    h.worldPosition = [](uint32_t node, float out[3]) {
        if (node != 1)
            return false;
        std::memcpy(out, kBuilding, sizeof kBuilding);
        return true;
    };
    h.heightRange = [](uint32_t node, float* low, float* high) {
        *low = 0;
        *high = node == 1 ? 300.0f : 40.0f;
        return true;
    };
    h.createIcon = [](const char*, const float p[3], const D3IconLook*) {
        // The shape's corner is put 10 pixels left of and above the point, so that the point
        // itself falls within the picture and can be sampled.
        s_iconObjects.push_back(d2_AddShape(toX(p[0]) - 10, toY(p[2]) - 10, GG_PIC));
        // The size is read after the push: the first icon gives 1 + 1 = node 2.
        return uint32_t(s_iconObjects.size() + 1);     // nodes 2, 3, ...
    };
    h.setPosition = [](uint32_t node, const float p[3]) {
        // Uses the same offset of 10 as the creation, so a moved icon still covers its point. The
        // node must be one that createIcon returned.
        d2_SetObjectPos(toX(p[0]) - 10, toY(p[2]) - 10, s_iconObjects[node - 2]);
    };
    // The entry stays in the list after the deletion, because removing it would shift the index of
    // every later node.
    h.removeNode = [](uint32_t node) { d2_DeleteObject(s_iconObjects[node - 2]); };
}

// Sets up the device, the forms and the bar's surroundings like a running game, with the scene
// replaced by the top view. The bar itself is opened by the test.
class EventBarPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        het_Open(&town);
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "event bar picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("EventBarPicture");
        path_MakeDir((dir + "gfx").c_str());
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_Build()));
        ASSERT_TRUE(heg_WriteForms(dir));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        vfs_exit(0);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        d2_CursorHidden = 1;
        sv_EventView = SvEventView{};
        sv_EventView.turnFlag = 1;
        installTopView();
        // A type must be registered before its events can be made. The empty handlers leave the
        // events as the test sets them up.
        he_RegisterType(27, [](HeEvent*) {}, [](HeEvent*) {});
        // Ties the workshop to the node for which the hooks report a position.
        town.werkstatt->hNode = 1;
    }
    void TearDown() override
    {
        keepOnFailure("event_bar_picture_failed.bmp");
        he_BarClose();
        he_RegisterType(27, nullptr, nullptr);
        // The hooks are global, so they are put back to their defaults before another test runs.
        d3_EventHooks = D3EventHooks{};
        sv_EventView = SvEventView{};
        tb_Pause.store(0);
        d2_CursorHidden = 0;
        d2_Close();
        vfs_exit(0);
        ts_Exit();
        closeEngine();
        het_Close();
    }
    // Makes one listed message box for the town's player through command 28 and returns its event.
    // The minute gives each box a different time.
    HeEvent* box(int minute)
    {
        Jetzt = GameTime{2, 9, minute, 0};
        HeRequest r = he_Req(HE_MESSAGEBOX, SpielerTab[town.spieler].id, HE_F_LOCAL | HE_F_LISTED);
        by_PutI32(r.data, GG_BUTTON);
        // The serial is read beforehand and handed to the command, so the finished event can be
        // found by it.
        const int32_t serial = he_NextSerial();
        std::string text = "Nachricht";
        // The terminating zero has to be part of the attached bytes, and the string's own length
        // would leave it out.
        text.push_back(0);
        het_Exec28(r, true, serial, text);
        return he_FindSerial(serial);
    }
    TinyTown town;
    std::string dir;
};

struct Rgb {
    int r, g, b;
};

Rgb pixel(D8Surface* s, int x, int y)
{
    const uint32_t c = pic_Argb(s, x, y);
    // For 0xFF102030 the result is 16, 32, 48; the alpha byte is ignored.
    return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
}

std::string describe(Rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

TEST_F(EventBarPicture, ThreeEntriesAnOpenBoxAndTwoIcons)
{
    he_BarOpen();
    ASSERT_GT(he_BarState().barForm, 0);
    he_BarShow(town.spieler);
    HeEvent* e[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = box(i);
        ASSERT_NE(e[i], nullptr);
    }
    // The boxes get their bar entries in this pass, in the order in which they were made, so event
    // i must stand at index i.
    he_RunListed();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(he_BarIndexOf(e[i]), i);
    he_BarSelect(1);
    for (int i = 0; i < 2; ++i) {
        HeEvent* sale = het_Make(27);
        he_SetDataWord(sale, 0, town.werkstatt->id);
        // Day 99 lies far ahead of the clock's day 2, so neither sale is due. The pass below must
        // still give both their icons.
        sale->runTime = GameTime{99, 0, 0, 0};
    }
    he_RunDue();
    ASSERT_EQ(s_iconObjects.size(), 2u);

    d2_RedrawAll(1);
    plyshp_ResetQueue();
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);

    // The bar at the lower right, its buttons 32 pixels apart; the selected one pressed.
    const D2Window* bar = d2_Win(d2_GetFormWindow(he_BarState().barForm, 0));
    ASSERT_NE(bar, nullptr);
    // On this screen the bar's corner is at 515, 447.
    EXPECT_EQ(bar->x, W - 125);
    EXPECT_EQ(bar->y, H - 33);
    // The device draws the shapes at about 200/255; the pressed toggle is lit.
    auto button = [](Rgb c) { return c.r > 80 && c.g < 40 && c.b > 80; };
    int shade[3];
    for (int i = 0; i < 3; ++i) {
        const int x = bar->x + 32 * i + 12, y = bar->y + 12;
        const Rgb c = pixel(bb, x, y);
        EXPECT_TRUE(button(c)) << "button " << i << " at (" << x << ", " << y << "): " << describe(c);
        shade[i] = c.r;
        // With a step of 32, an offset of 12 falls on a button and 28 between two of them.
        const Rgb gap = pixel(bb, bar->x + 32 * i + 28, y);
        EXPECT_FALSE(button(gap)) << "gap after button " << i << ": " << describe(gap);
    }
    // Only red is compared. The outer two buttons must match exactly, so the difference comes from
    // the selection and not from the place in the bar.
    EXPECT_GT(shade[1], shade[0]) << "the selected button is lit";
    EXPECT_EQ(shade[0], shade[2]);
    EXPECT_FALSE(button(pixel(bb, bar->x + 32 * 3 + 12, bar->y + 12))) << "no fourth button";

    // The selected entry's box, centred, its tile inside.
    const D2Window* w = d2_Win(d2_GetFormWindow(e[1]->barEntry->form, 0));
    ASSERT_NE(w, nullptr);
    // The form is 300 by 150, so its corner must be at 170, 165.
    EXPECT_EQ(w->x, (W - 300) / 2);
    EXPECT_EQ(w->y, (H - 150) / 2);
    const Rgb tile = pixel(bb, w->x + 20, w->y + w->h - 20);
    EXPECT_TRUE(tile.g > 60 && tile.r < 40 && tile.b < 40) << "the box's tile: " << describe(tile);

    // An icon pixel is clearly more blue than red but has some red and green too, which the
    // building's surroundings must not show.
    auto icon = [](Rgb c) { return c.b > c.r + 50 && c.r > 60 && c.g > 60; };
    // The icons 100 units either side of the building (50 pixels in the top view).
    for (int dy : {50, -50}) {
        const Rgb c = pixel(bb, kScreenX, kScreenY + dy);
        EXPECT_TRUE(icon(c)) << "icon at (" << kScreenX << ", " << kScreenY + dy << "): " << describe(c);
    }
    // Two icons both left at the building's own position would be caught here.
    const Rgb centre = pixel(bb, kScreenX, kScreenY);
    EXPECT_FALSE(icon(centre)) << "nothing over the centre: " << describe(centre);

    ASSERT_TRUE(pic_Save(bb, "event_bar.bmp"));
    bb->Release();
    FILE* f = std::fopen("event_bar.bmp", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    // A 24 bit bitmap has 54 bytes of headers. A row is 640 * 3 = 1920 bytes, already a multiple
    // of four, so there is no padding and the file has 921654 bytes.
    EXPECT_EQ(std::ftell(f), 54 + W * H * 3);
    std::fclose(f);
}

}  // namespace
