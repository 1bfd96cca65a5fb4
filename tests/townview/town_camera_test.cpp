// The town camera: edge scrolling by the table (corners first, the velocities'
// ramp and decay), the scroll slowed in sites and buildings and kept off the floor's
// border, the wheel's zoom kept in 0..1, flights of 50 to 150 ticks (also level with
// the target), the room's look-around and its arrows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/input.h"
#include "base/timebase.h"
#include "tests/d3/d3_fixture.h"
#include "town/sv_camera.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/gm_records.h"

namespace {

// The right and bottom ends of the pointer rectangle that SetUp puts into in_MouseLimits. The
// scroll cases count from them: a pointer at x 632 or y 480 is at the edge.
constexpr int kRight = 632, kBottom = 480;

// Gives each test the same start: an active camera at (300, 0, 300) with heading 0, zoom 0, no
// keys, no buttons and the tick at 1000. The camera, input, cursor and location states are globals
// that outlive a test, so what a test needs fresh has to be set here.
class TownCamera : public D3Test {
protected:
    void SetUp() override
    {
        D3Test::SetUp();
        cam = d3test_Root(D3_CAMERA, "MegaCam");
        ASSERT_NE(cam, nullptr);
        d3_SetActiveCamera(cam);
        d3_SetPosition3f(cam, 300.0f, 0.0f, 300.0f);
        d3_SetRotation3f(cam, 0.0f, 0.0f, 0.0f);
        sv_SetCameraZoom(0.0f);
        sv_ResetTownCamera();
        sv_ResetLookAround();
        sv_ClearLocation();
        in_MouseLimits = {0, 0, kRight, kBottom};
        std::memset(in_Keys, 0, sizeof in_Keys);
        in_Mouse = InMouseState{};
        d2_Cursor.frame = 0;
        tb_Tick.store(1000);
    }
    void TearDown() override
    {
        // A flight belongs to this test's camera, so it is ended before the base fixture takes the
        // scene down.
        d3t_EndCameraMotion();
        sv_ClearLocation();
        sv_ResetTownCamera();
        std::memset(in_Keys, 0, sizeof in_Keys);
        D3Test::TearDown();
    }
    // One edge-scroll step with the pointer at (x, y), ticks after the last; the camera's move.
    D3Vector scroll(int x, int y, uint32_t ticks = 10)
    {
        in_Mouse.x = int16_t(x);
        in_Mouse.y = int16_t(y);
        tb_Tick.store(tb_Tick.load() + ticks);
        // The step moves the camera in place through cam, so the old position is copied first and
        // the difference returned. A first step after a reset gives 6.6 units at zoom 0; later
        // ones depend on the velocity and on ticks.
        const D3Vector before = cam->position;
        sv_EdgeScroll();
        return {cam->position.x - before.x, cam->position.y - before.y, cam->position.z - before.z};
    }
    // A dead band of 0.001 keeps float noise from counting as a move, which matters for the axis
    // that should stand still.
    static int sign(float v) { return v > 0.001f ? 1 : v < -0.001f ? -1 : 0; }
    D3SceneObject* cam = nullptr;
};

// Checks direction and cursor symbol for each edge, corner and key. A corner reaches along both of
// its edges: (40, 0) still scrolls left and forward, while 64 from the corner, as at (0, 64), one
// direction is left.
TEST_F(TownCamera, EdgesAndCornersScrollByTheTable)
{
    // Heading 0: sideways is +x, forward is +z.
    const struct {
        int x, y, key;
        int sideways, forward, symbol;
    } cases[] = {
        {0, 0, 0, -1, 1, 5},        {40, 0, 0, -1, 1, 5},        {0, 40, 0, -1, 1, 5},
        {kRight, 0, 0, 1, 1, 6},    {kRight - 40, 0, 0, 1, 1, 6}, {kRight, 40, 0, 1, 1, 6},
        {kRight, kBottom, 0, 1, -1, 8}, {kRight - 40, kBottom, 0, 1, -1, 8}, {kRight, kBottom - 40, 0, 1, -1, 8},
        {0, kBottom, 0, -1, -1, 7}, {40, kBottom, 0, -1, -1, 7}, {0, kBottom - 40, 0, -1, -1, 7},
        {0, 64, 0, -1, 0, 4},       {kRight, 300, 0, 1, 0, 3},   {300, kBottom, 0, 0, -1, 1},
        {kRight - 64, 0, 0, 0, 1, 2}, {300, 200, 203, -1, 0, 4}, {300, 200, 205, 1, 0, 3},
        {300, 200, 208, 0, -1, 1},  {300, 200, 200, 0, 1, 2},    {300, 200, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Without the reset the velocity left from the row before would go on decaying into this
        // one and add a sideways or forward move that the row does not expect.
        sv_ResetTownCamera();
        d3_SetPosition3f(cam, 300.0f, 450.0f, 300.0f);
        std::memset(in_Keys, 0, sizeof in_Keys);
        if (c.key)
            in_Keys[c.key] = 1;
        // Frame 3 is itself a scroll symbol, so the last row, with no edge and no key, shows that
        // it is put back to 0.
        d2_Cursor.frame = 3;
        const D3Vector d = scroll(c.x, c.y);
        EXPECT_EQ(sign(d.x), c.sideways) << c.x << " " << c.y << " key " << c.key;
        EXPECT_EQ(sign(d.z), c.forward) << c.x << " " << c.y << " key " << c.key;
        EXPECT_EQ(d2_Cursor.frame, c.symbol) << c.x << " " << c.y << " key " << c.key;
    }
    // Another cursor frame than a scroll symbol stays.
    d2_Cursor.frame = 11;
    scroll(300, 200);
    EXPECT_EQ(d2_Cursor.frame, 11);
}

// Each expected move is velocity x t x 1.1. The first call has c = 1, so t = 0.6 and 10 x 0.6 x
// 1.1 = 6.6; the second has c = 4, so t = 2.4 and 30 x 2.4 x 1.1 = 79.2. The rows share one run of
// the velocity, so their order matters.
TEST_F(TownCamera, TheVelocityRampsUpToFiftyAndDecaysAwayFromTheEdge)
{
    // Zoom 0: t = 0.6 c. The first call counts c = 1, later ones 10 ticks x 0.4 = 4 (h = 20).
    const struct {
        int x;
        float dx;
    } steps[] = {
        {kRight, 10 * 0.6f * 1.1f},             // starts at 10 (c = 1)
        {kRight, 30 * 2.4f * 1.1f},             // 10 + 20
        {kRight, 50 * 2.4f * 1.1f},             // at most 50
        {kRight, 50 * 2.4f * 1.1f},
        {300, 30 * 2.4f * 1.1f},                // away: down by 20
        {300, 10 * 2.4f * 1.1f},
        {300, 0.0f},                            // and stops at 0
        {0, -10 * 2.4f * 1.1f},                 // the other way starts again at 10
    };
    int n = 0;
    for (const auto& s : steps) {
        const D3Vector d = scroll(s.x, 200);
        EXPECT_NEAR(d.x, s.dx, 1e-3) << "step " << n;
        EXPECT_FLOAT_EQ(d.z, 0.0f) << "step " << n++;
    }
    // A long pause counts at most 4.
    sv_ResetTownCamera();
    // This call starts the velocity at 10 and sets the time the next one counts from. The 1000
    // ticks that follow would make 400 at 0.4 each, but with the limit of 4 the move is the same
    // 79.2 as after 10 ticks.
    scroll(kRight, 200);
    EXPECT_NEAR(scroll(kRight, 200, 1000).x, 30 * 2.4f * 1.1f, 1e-3);
}

// Every row is a first step after a reset, so the full move is 6.6, half of it 3.3 and a quarter
// 1.65. The turned row has neither site nor building and moves the full 6.6 along z instead of x.
TEST_F(TownCamera, ScrollIsHalvedInSitesQuarteredInBuildingsAndTurnsWithTheHeading)
{
    static GebaeudeInst place{};
    const struct {
        bool site, building;
        float yaw;
        float dx, dz;
    } cases[] = {
        {false, false, 0.0f, 6.6f, 0.0f},
        {true, false, 0.0f, 3.3f, 0.0f},
        {false, true, 0.0f, 1.65f, 0.0f},
        {true, true, 0.0f, 3.3f, 0.0f},                          // the site counts first
        {false, false, 1.5707964f, 0.0f, 6.6f},                  // turned a quarter: right is +z
    };
    for (const auto& c : cases) {
        sv_ResetTownCamera();
        // Both pointers are written in every row, null included, so a site or building from the
        // row before cannot slow this one.
        sv_CurSite = c.site ? &place : nullptr;
        sv_CurBuilding = c.building ? &place : nullptr;
        d3_SetRotation3f(cam, 0.0f, c.yaw, 0.0f);
        const D3Vector d = scroll(kRight, 200);
        EXPECT_NEAR(d.x, c.dx, 1e-3) << c.site << c.building << " yaw " << c.yaw;
        EXPECT_NEAR(d.z, c.dz, 1e-3) << c.site << c.building << " yaw " << c.yaw;
    }
}

TEST_F(TownCamera, ScrollStopsTwentyCellsFromTheFloorsBorder)
{
    std::vector<uint8_t> flat(64 * 64, 0);
    D3FloorDesc d;
    // Zeroing the whole record first gives the fields that are not set below a defined value.
    std::memset(&d, 0, sizeof d);
    std::snprintf(d.name, sizeof d.name, "boden");
    d.size = 64;
    d.heights = flat.data();
    d.texture = flat.data();
    d.cellSize = 10.0f;
    d.heightScale = 0.5f;
    d3_Work.floor = d3fl_Load(&d);
    ASSERT_NE(d3_Work.floor, nullptr);
    // Twenty cells of 10 units make the margin of 200. The upper limit is 63 x 10 - 200 = 430 from
    // the origin, since it counts from 63 cells and not from the size of 64.
    const float lo = d3_Work.floor->origin.x + 200.0f, hi = d3_Work.floor->origin.x + 430.0f;
    // The first step is 6.6 units and only 3 are left, so the camera would end 3.6 past the limit;
    // it has to land exactly on it. The left side works the same way with 2 units left.
    d3_SetPosition3f(cam, hi - 3.0f, 450.0f, 300.0f);
    scroll(kRight, 200);
    EXPECT_FLOAT_EQ(cam->position.x, hi);
    EXPECT_FLOAT_EQ(scroll(kRight, 200).x, 0.0f) << "held at the border: no move";
    // Drops the velocity built up to the right, so the step to the left starts afresh with its own
    // 6.6 units.
    sv_ResetTownCamera();
    d3_SetPosition3f(cam, lo + 2.0f, 450.0f, 300.0f);
    scroll(0, 200);
    EXPECT_FLOAT_EQ(cam->position.x, lo);
    // The floor hangs on the global d3_Work. After the free the pointer is cleared, or the
    // teardown and later tests would find a dangling one.
    d3fl_Free(d3_Work.floor);
    d3_Work.floor = nullptr;
}

TEST_F(TownCamera, NoScrollDuringAFlight)
{
    const D3Vector to = {0.0f, 0.0f, 0.0f}, r = {0.0f, 0.0f, 0.0f};
    ASSERT_EQ(d3t_MoveObject(cam, &to, &r, 50, 8), 1);
    // Frame 4 is the symbol for scrolling left. It must go back to 0 although the step itself is
    // held off by the flight, so the cursor part runs before or apart from that check.
    d2_Cursor.frame = 4;
    EXPECT_FLOAT_EQ(scroll(kRight, 200).x, 0.0f);
    EXPECT_EQ(d2_Cursor.frame, 0) << "the scroll symbol is reset all the same";
}

// A notch is 120 wheel units and changes the zoom by 0.1: two notches from 0.5 give 0.7, three
// from 0.9 stop at 1. The zoom sets height and pitch together, from 450 and -0.471 at 0 to 1600
// and -1.082 at 1; zoom 0.7 gives a height of 1255.
TEST_F(TownCamera, TheWheelZoomsWithinZeroToOne)
{
    const struct {
        float from;
        int notches;
        float zoom;
    } cases[] = {{0.5f, 2, 0.7f}, {0.5f, -3, 0.2f}, {0.9f, 3, 1.0f}, {0.1f, -5, 0.0f}, {1.0f, 1, 1.0f}};
    for (const auto& c : cases) {
        sv_ResetTownCamera();
        sv_SetCameraZoom(c.from);
        // The wheel value is a running position, not a step. It starts at 240 so that a first
        // frame that took it as movement would show up as a zoom change.
        in_Mouse.wheel = 240;
        sv_MouseCamera();   // the first frame only takes the wheel's place
        EXPECT_FLOAT_EQ(sv_GetCameraZoom(), c.from);
        in_Mouse.wheel = int16_t(240 + 120 * c.notches);
        // The result reports that the wheel moved, not that the zoom changed: the last row is
        // already at 1 and still gets 1 back.
        EXPECT_EQ(sv_MouseCamera(), 1);
        EXPECT_NEAR(sv_GetCameraZoom(), c.zoom, 1e-5) << c.from << " " << c.notches;
        EXPECT_NEAR(cam->position.y, 450.0f + 1150.0f * c.zoom, 1e-2);
        EXPECT_NEAR(cam->rotation.x, -0.4712389f + (-1.0821041f + 0.4712389f) * c.zoom, 1e-5);
        EXPECT_EQ(sv_MouseCamera(), 0) << "an idle wheel";
    }
}

TEST_F(TownCamera, TheRightDragPansAndGivesThePointerBack)
{
    in_Mouse.x = 200;
    in_Mouse.y = 150;
    // A frame with no button down comes first, so the press that follows is seen as the beginning
    // of a drag at (200, 150).
    sv_MouseCamera();
    in_Mouse.rheld = in_Mouse.rdrag = 1;
    EXPECT_EQ(sv_MouseCamera(), 0) << "the drag's first frame only begins it";
    EXPECT_EQ(in_MouseLimits.maxX, 32000) << "no edge scrolling during the drag";
    // Without the setting the scroll speed is 16: 16 / 16.5 world units a pixel.
    in_Mouse.x = 230;
    in_Mouse.y = 140;
    EXPECT_EQ(sv_MouseCamera(), 1);
    EXPECT_NEAR(cam->position.x, 300.0f + 30.0f * 16.0f / 16.5f, 1e-3) << "sideways by the x movement";
    EXPECT_NEAR(cam->position.z, 300.0f + 10.0f * 16.0f / 16.5f, 1e-3) << "forward by the upward movement";
    EXPECT_EQ(sv_UpdateTownCamera(), 0) << "no edge scroll while the right button drags";
    in_Mouse.rheld = in_Mouse.rdrag = 0;
    // The release is noticed by the next call, which undoes what the drag changed: the pointer
    // rectangle and the pointer, now at (230, 140).
    sv_MouseCamera();
    EXPECT_EQ(in_MouseLimits.maxX, kRight) << "the rectangle is back";
    EXPECT_EQ(in_Mouse.x, 200);
    EXPECT_EQ(in_Mouse.y, 150) << "the pointer where the drag began";
}

// With both buttons held, a pixel down adds 0.0015 to the zoom and a pixel to the left 0.0035 to
// the heading. Going down to y 700 would give 0.5 + 500 x 0.0015 = 1.25, which is cut to 1. Height
// and pitch follow the zoom as they do with the wheel.
TEST_F(TownCamera, BothButtonsZoomAndTurn)
{
    sv_SetCameraZoom(0.5f);
    in_Mouse.x = 300;
    in_Mouse.y = 200;
    in_Mouse.lheld = in_Mouse.rheld = 1;
    // Begins the drag at (300, 200); the rows below give their distances from this point.
    sv_MouseCamera();
    const struct {
        int x, y;
        float zoom, heading;
    } moves[] = {
        {300, 300, 0.65f, 0.0f},            // 100 down: + 0.15
        {200, 300, 0.65f, 0.35f},           // 100 left: turned by 0.35
        {300, 700, 1.0f, 0.0f},             // kept within 0 .. 1
        {300, -300, 0.0f, 0.0f},
    };
    for (const auto& m : moves) {
        in_Mouse.x = int16_t(m.x);
        in_Mouse.y = int16_t(m.y);
        sv_MouseCamera();
        EXPECT_NEAR(sv_GetCameraZoom(), m.zoom, 1e-5) << m.x << " " << m.y;
        EXPECT_NEAR(cam->rotation.y, m.heading, 1e-5) << m.x << " " << m.y;
        EXPECT_NEAR(cam->position.y, 450.0f + 1150.0f * m.zoom, 1e-2) << m.x << " " << m.y;
        EXPECT_NEAR(cam->rotation.x, -0.4712389f + (-1.0821041f + 0.4712389f) * m.zoom, 1e-5);
    }
    // Letting go keeps the zoom reached.
    in_Mouse.y = 250;
    in_Mouse.lheld = 0;
    sv_MouseCamera();
    in_Mouse.lheld = in_Mouse.rheld = 0;
    sv_MouseCamera();
    EXPECT_NEAR(sv_GetCameraZoom(), 0.0f, 1e-5);
}

// Zoom 0 asks for a height of 450. Being 3 off either way is left alone, 30 off is corrected by 2
// and 150 off by 10, so the camera eases towards the height instead of jumping.
TEST_F(TownCamera, KeepsItsHeightOverTheGroundInSteps)
{
    const struct {
        float y, after;
    } cases[] = {{453.0f, 453.0f}, {447.0f, 447.0f}, {300.0f, 310.0f}, {600.0f, 590.0f}, {420.0f, 422.0f}};
    for (const auto& c : cases) {
        d3_SetPosition3f(cam, 300.0f, c.y, 300.0f);
        sv_KeepCameraHeight();
        EXPECT_NEAR(cam->position.y, c.after, 1e-4) << c.y;
    }
}

// The flight's length: the move's first key in the engine's thirds of a tick.
int32_t flightTicks()
{
    // A duration of 150 thirds is 50 ticks. Without a record or keys the result is -1, which no
    // expected length equals, so a missing flight fails the comparison instead of reading through
    // null.
    return d3t_FlightRecord && d3t_FlightRecord->keys ? d3t_FlightRecord->keys[0].duration / 3 : -1;
}

// The camera stops 1680 before the object, so the rows are distances of 0, 100, 4000 and 20000
// units from its start. The short ones are raised to 50 ticks, 4000 gives 100 and the longest is
// held at 150.
TEST_F(TownCamera, FlightsTakeFiftyToAHundredAndFiftyTicks)
{
    D3SceneObject* target = d3test_Root(D3_GROUP, "target");
    ASSERT_NE(target, nullptr);
    // Heading 0, level: the view is 600 x 2.8 in front of the object at the zoom's height.
    const struct {
        float z;
        int32_t ticks;
    } cases[] = {{1980.0f, 50}, {300.0f + 1680.0f + 100.0f, 50}, {300.0f + 1680.0f + 4000.0f, 100},
                 {300.0f + 1680.0f + 20000.0f, 150}};
    for (const auto& c : cases) {
        d3t_EndCameraMotion();
        d3_SetPosition3f(cam, 300.0f, 450.0f, 300.0f);
        d3_SetRotation3f(cam, 0.0f, 0.0f, 0.0f);
        // The object stands at 450, the height of zoom 0, so no height difference shortens the 2.8
        // and the target is simply z - 1680.
        d3_SetPosition3f(target, 300.0f, 450.0f, c.z);
        sv_FlyToObject(target);
        ASSERT_EQ(d3t_CameraFlight, 1);
        EXPECT_NEAR(d3t_CameraTargetPosition.x, 300.0f, 1e-3);
        EXPECT_NEAR(d3t_CameraTargetPosition.z, c.z - 1680.0f, 1e-2);
        EXPECT_NEAR(d3t_CameraTargetPosition.y, 450.0f, 1e-3);
        EXPECT_EQ(flightTicks(), c.ticks) << c.z;
        D3Vector p, r;
        sv_GetStoredView(&p, &r);
        EXPECT_NEAR(p.z, c.z - 1680.0f, 1e-2) << "the target is the stored view";
    }
}

// The factor 2.8 is reduced by g, the raise of the offset divided by the height difference. For
// the object at 0, g = 287.66 / 450 = 0.639 and the target z is 3000 - 2.161 x 526.55 = 1862.25;
// for the level one the full 2.8 gives 1525.66.
TEST_F(TownCamera, AFlightPullsInByTheHeightAndNotWhenLevelWithItsTarget)
{
    // Pitched down: the offset is 600 back along the view, raised. Level with the view
    // (the object at the zoom's height) the height difference is 0: no pull.
    D3SceneObject* target = d3test_Root(D3_GROUP, "target");
    const float oy = 600.0f * std::sin(0.5f), oz = -600.0f * std::cos(0.5f);
    const struct {
        float y;
        float g;
    } cases[] = {{0.0f, oy / 450.0f}, {450.0f, 0.0f}};
    for (const auto& c : cases) {
        d3t_EndCameraMotion();
        d3_SetRotation3f(cam, -0.5f, 0.0f, 0.0f);
        d3_SetPosition3f(target, 300.0f, c.y, 3000.0f);
        sv_FlyToObject(target);
        ASSERT_EQ(d3t_CameraFlight, 1);
        const D3Vector t = d3t_CameraTargetPosition;
        // At equal heights the divisor would be 0. An infinity or NaN is caught here, before the
        // comparisons below.
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.z)) << c.y;
        EXPECT_NEAR(t.x, 300.0f, 1e-3) << c.y;
        EXPECT_NEAR(t.z, 3000.0f + (2.8f - c.g) * oz, 1e-2) << c.y;
        EXPECT_NEAR(t.y, 450.0f, 1e-3) << c.y;
    }
}

// A room camera with the presets given (a flag per view), each at its own place.
void setPresets(D3SceneObject* c, const bool has[SV_VIEWS])
{
    for (int i = 0; i < SV_VIEWS; ++i) {
        // The views get x 10, 20, 30 and so on, so a flight's target tells by its x which preset
        // was taken. A missing one is near the origin but not at it, as it is the distance that
        // decides.
        c->pairs[i][0] = has[i] ? D3Vector{10.0f * float(i + 1), 5.0f, 0.0f} : D3Vector{0.1f, -0.1f, 0.0f};
        c->pairs[i][1] = {0.0f, 0.3f * float(i), 0.0f};
    }
}

// Runs through one long sequence in which each step relies on the state left by the one before.
// The horizontal and vertical values go from -1 to 1 with home at 0, and a push at an edge moves
// them by one.
TEST_F(TownCamera, LookingAroundTurnsToThePresetsOfTheEdges)
{
    const bool all[SV_VIEWS] = {true, true, true, true, true};
    setPresets(cam, all);
    d3_SetPosition(cam, &cam->pairs[SV_VIEW_HOME][0]);
    d3_SetRotation(cam, &cam->pairs[SV_VIEW_HOME][1]);
    auto at = [](int x, int y) {
        in_Mouse.x = int16_t(x);
        in_Mouse.y = int16_t(y);
        sv_LookAroundRoom();
    };
    // Stands in for the flight's end, as no frames run here: it stops the motion and puts the
    // camera where the flight would have brought it.
    auto arrive = [this](int preset) {
        d3t_EndCameraMotion();
        d3_SetPosition(cam, &cam->pairs[preset][0]);
        d3_SetRotation(cam, &cam->pairs[preset][1]);
    };
    at(0, 200);
    EXPECT_EQ(sv_LookAround.horizontal, -1);
    EXPECT_EQ(sv_LookAround.turning, 1);
    ASSERT_EQ(d3t_CameraFlight, 1);
    EXPECT_FLOAT_EQ(d3t_CameraTargetPosition.x, cam->pairs[SV_VIEW_LEFT][0].x);
    EXPECT_EQ(flightTicks(), 50);
    D3Vector p, r;
    sv_GetStoredView(&p, &r);
    EXPECT_FLOAT_EQ(p.x, cam->pairs[SV_VIEW_LEFT][0].x) << "the view turned to is the stored view";
    arrive(SV_VIEW_LEFT);
    at(0, 200);
    EXPECT_EQ(d3t_CameraFlight, 0) << "still at the edge: the turn goes on";
    at(300, 200);
    EXPECT_EQ(sv_LookAround.turning, 0) << "away from the edges the turn ends";
    at(0, 200);
    EXPECT_EQ(d3t_CameraFlight, 0) << "already at the left view";
    EXPECT_EQ(sv_LookAround.horizontal, -1);
    // From the left view the right edge leads to home, not straight on to the right view.
    at(kRight, 200);
    EXPECT_EQ(sv_LookAround.horizontal, 0) << "back home";
    EXPECT_FLOAT_EQ(d3t_CameraTargetPosition.x, cam->pairs[SV_VIEW_HOME][0].x);
    arrive(SV_VIEW_HOME);
    at(300, 200);
    at(300, 0);
    EXPECT_EQ(sv_LookAround.vertical, -1);
    EXPECT_FLOAT_EQ(d3t_CameraTargetPosition.x, cam->pairs[SV_VIEW_UPPER][0].x);
    arrive(SV_VIEW_UPPER);
    at(300, 200);
    at(300, 0);
    EXPECT_EQ(d3t_CameraFlight, 0) << "the upper end already";
    at(300, kBottom);
    EXPECT_EQ(sv_LookAround.vertical, 0);
    // The turn home was not finished with arrive(), yet leaving the edge clears turning, and the
    // next push at the bottom goes on to the lower view.
    at(300, 200);
    EXPECT_EQ(sv_LookAround.turning, 0);
    at(300, kBottom);
    EXPECT_EQ(sv_LookAround.vertical, 1);
    EXPECT_FLOAT_EQ(d3t_CameraTargetPosition.x, cam->pairs[SV_VIEW_LOWER][0].x);
}

// A push towards a missing view must leave no trace: no flight, no change of state and no turn
// begun that would have to be ended first.
TEST_F(TownCamera, ARoomWithoutSideViewsDoesNotTurnToTheSide)
{
    const bool homeOnly[SV_VIEWS] = {true, false, false, false, false};
    setPresets(cam, homeOnly);
    d3_SetPosition(cam, &cam->pairs[SV_VIEW_HOME][0]);
    for (int x : {0, kRight}) {
        in_Mouse.x = int16_t(x);
        in_Mouse.y = 200;
        sv_LookAroundRoom();
        EXPECT_EQ(d3t_CameraFlight, 0) << x;
        EXPECT_EQ(sv_LookAround.horizontal, 0) << x;
        EXPECT_EQ(sv_LookAround.turning, 0) << x;
    }
    EXPECT_FALSE(sv_HasViewPreset(cam, SV_VIEW_LEFT)) << "within 0.2 of the origin";
    EXPECT_TRUE(sv_HasViewPreset(cam, SV_VIEW_HOME));
}

// The flags are home, left, right, upper, lower. An arrow's frame is even when two views lie that
// way and odd when one does: at the left view the right arrow is 4 if a right view follows home
// and 5 if home is the last. -1 means no arrow.
TEST_F(TownCamera, ArrowsShowWhereThePlayerCanLook)
{
    enum { L, R, D, U };
    const struct {
        int h, v;
        bool has[SV_VIEWS];
        int frames[4];
    } cases[] = {
        {0, 0, {true, false, false, false, false}, {-1, -1, -1, -1}},   // no side views: no arrows
        {0, 0, {true, true, true, true, true}, {3, 5, 1, 7}},
        {0, 0, {true, true, false, false, true}, {3, -1, 1, -1}},
        {-1, 0, {true, true, true, false, false}, {-1, 4, -1, -1}},
        {-1, 0, {true, true, false, false, false}, {-1, 5, -1, -1}},      // home lies right all the same
        {1, 0, {true, true, true, false, false}, {2, -1, -1, -1}},
        {1, 0, {true, false, true, false, false}, {3, -1, -1, -1}},
        {0, -1, {true, false, false, true, true}, {-1, -1, 0, -1}},
        {0, -1, {true, false, false, true, false}, {-1, -1, 1, -1}},
        {0, 1, {true, false, false, true, true}, {-1, -1, -1, 6}},
        {0, 1, {true, false, false, false, true}, {-1, -1, -1, 7}},
    };
    for (const auto& c : cases) {
        int frames[4];
        sv_RoomArrowFrames(SvLookAround{c.h, c.v, 0}, c.has, frames);
        for (int i : {L, R, D, U})
            EXPECT_EQ(frames[i], c.frames[i]) << "state " << c.h << " " << c.v << " arrow " << i;
    }
}

// sv_RestoreCamera has two ways to the stored view: with a flight under way it ends it and sets
// the camera there at once, without one it starts a flight.
TEST_F(TownCamera, RestoringSnapsAFlightBackToTheStoredView)
{
    const D3Vector stored = {50.0f, 60.0f, 70.0f}, turn = {-0.5f, 1.0f, 0.0f};
    sv_SetStoredView(stored, turn);
    sv_FlyCameraBack();
    ASSERT_EQ(d3t_CameraFlight, 1);
    EXPECT_EQ(flightTicks(), 50);
    sv_RestoreCamera();
    EXPECT_EQ(d3t_CameraFlight, 0);
    EXPECT_FLOAT_EQ(cam->position.x, 50.0f) << "snapped";
    EXPECT_FLOAT_EQ(cam->rotation.y, 1.0f);
    // Away from the stored view without a flight: the camera flies back.
    d3_SetPosition3f(cam, 0.0f, 0.0f, 0.0f);
    sv_RestoreCamera();
    EXPECT_EQ(d3t_CameraFlight, 1);
    EXPECT_FLOAT_EQ(d3t_CameraTargetPosition.z, 70.0f);
}

}  // namespace
