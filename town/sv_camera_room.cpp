// A room's camera: turning to the side, upper and lower views at the view edges,
// and the arrows that show where the player can look.
#include "town/sv_camera.h"

#include <cmath>

#include "base/input.h"
#include "hud/hud_hooks.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_types.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/gm_records.h"
#include "world/gm_rechte.h"
#include "world/gm_spieler.h"

// The state outlives the single frame: sv_LookAroundRoom moves it one step per turn and
// sv_DrawRoomArrows reads it to choose the arrows. All zeros mean the home view with no turn
// running.
SvLookAround sv_LookAround = {0, 0, 0};

namespace {

constexpr uint32_t kRoomArrows = 0x8;
constexpr uint16_t kLookAround = 0x1000;
// Used for two tests: a preset this close to the origin on every axis counts as missing, and a
// camera this close to a preset counts as already showing it.
constexpr float kAbsent = 0.2f;
constexpr int32_t kTurnTicks = 50;

bool within(const D3Vector& a, const D3Vector& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// The preset for a state along one axis: the first preset for -1, home for 0, the second for 1.
int presetFor(int state, int first, int second)
{
    return state < 0 ? first : state > 0 ? second : SV_VIEW_HOME;
}

GebaeudeInst* place()
{
    // The building wins when both a building and a site are set.
    return sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
}

const Spieler* self()
{
    return AktSpieler < GM_MAX_SPIELER && SpielerTab[AktSpieler].index != GM_NO_SPIELER ? &SpielerTab[AktSpieler]
                                                                                          : nullptr;
}

// Without a valid current player or a place the rights are 0, so every test of a right bit fails
// and no arrows are drawn.
int32_t rightsHere(GebaeudeInst* at)
{
    const Spieler* s = self();
    return s && at ? gm_GetRechte(s->index, at, sv_CurRoom, nullptr) : 0;
}

}  // namespace

bool sv_HasViewPreset(const D3SceneObject* camera, int preset)
{
    if (!camera || preset < 0 || preset >= SV_VIEWS)
        return false;
    static const D3Vector origin = {0.0f, 0.0f, 0.0f};
    // Only the position, the first of the pair, decides. A preset with a rotation but a position
    // at the origin is treated as missing.
    return !within(camera->pairs[preset][0], origin, kAbsent);
}

void sv_ResetLookAround()
{
    sv_LookAround = SvLookAround{0, 0, 0};
}

void sv_LookAroundRoom()
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (!cam)
        return;
    const int x = in_Mouse.x, y = in_Mouse.y;
    const InMouseLimits& e = in_MouseLimits;
    const int L = e.minX, T = e.minY, R = e.maxX, B = e.maxY;
    SvLookAround& s = sv_LookAround;
    // 1. A turn runs until the pointer leaves the edges.
    if (s.turning) {
        // With limits 0 to 799 the pointer must be at x 1 to 798, and likewise in y, to end the
        // turn. This call returns either way, so a pointer held at the edge gives one step, and
        // the next step needs a move inside and back.
        if (x >= L + 1 && x <= R - 1 && y >= T + 1 && y <= B - 1)
            s.turning = 0;
        return;
    }
    // Works on copies, so that a refused turn leaves the state as it was. At home in a room
    // without a left view, h becomes -1 here but s.horizontal stays 0.
    int h = s.horizontal, v = s.vertical, target;
    // The height is tested first, so a corner counts as the upper or lower edge. With limits 0 to
    // 599, y 2 to 597 can turn sideways, 0 looks up, 599 looks down, and 1 and 598 do nothing.
    if (y > T + 1 && y < B - 1) {
        // 2. The side views.
        if (x < L + 1)
            h = h > -1 ? h - 1 : -1;
        else if (x > R - 1)
            h = h < 1 ? h + 1 : 1;
        else
            return;
        // The two axes are never off home together. From the right view the left edge first leads
        // home (1 to 0), and the next turn leads to the left view (0 to -1).
        v = 0;
        target = presetFor(h, SV_VIEW_LEFT, SV_VIEW_RIGHT);
    } else {
        // 3. The upper and lower views.
        if (y < T + 1) {
            // Already at the upper view. The side views clamp instead and are stopped by the
            // position test further down.
            if (v == -1)
                return;
            --v;
        } else if (y > B - 1) {
            if (v == 1)
                return;
            ++v;
        } else {
            return;
        }
        h = 0;
        target = presetFor(v, SV_VIEW_UPPER, SV_VIEW_LOWER);
    }
    // A view the room does not have, or the one the camera already shows: no turn.
    if (!sv_HasViewPreset(cam, target))
        return;
    const D3Vector& p = cam->pairs[target][0];
    const D3Vector& r = cam->pairs[target][1];
    if (within(cam->position, p, kAbsent) && within(cam->rotation, r, kAbsent))
        return;
    // 4.
    s.horizontal = h;
    s.vertical = v;
    // The target becomes the stored view before the flight starts, so sv_StopFlightAtStoredView
    // recognises this turn as bound for the stored view and puts the camera at its end.
    sv_SetStoredView(p, r);
    d3t_EndCameraMotion();
    d3t_MoveObjectTo(cam, p.x, p.y, p.z, r.x, r.y, r.z, kTurnTicks, 8);
    s.turning = 1;
}

void sv_LookAroundStep(uint32_t flags)
{
    if ((flags & kRoomArrows) && sv_MayLookAround())
        sv_LookAroundRoom();
}

void sv_RoomArrowFrames(const SvLookAround& state, const bool has[SV_VIEWS], int frames[4])
{
    // This order must match the rows of the position table in sv_DrawRoomArrows, which uses the
    // same index for frame and place.
    enum { LEFT, RIGHT, LOWER, UPPER };
    frames[LEFT] = frames[RIGHT] = frames[LOWER] = frames[UPPER] = -1;
    // Beside an edge: the view it leads to; opposite: home, or beyond it when the
    // other side has a view too.
    switch (state.horizontal) {
    // At the left view only the right arrow shows: frame 4 when a right view lies beyond home, 5
    // when home is the last stop. The left arrow stays at -1.
    case -1:
        frames[RIGHT] = has[SV_VIEW_RIGHT] ? 4 : 5;
        break;
    case 0:
        frames[LEFT] = has[SV_VIEW_LEFT] ? 3 : -1;
        frames[RIGHT] = has[SV_VIEW_RIGHT] ? 5 : -1;
        break;
    default:
        frames[LEFT] = has[SV_VIEW_LEFT] ? 2 : 3;
        break;
    }
    switch (state.vertical) {
    case -1:
        frames[LOWER] = has[SV_VIEW_LOWER] ? 0 : 1;
        break;
    case 0:
        frames[LOWER] = has[SV_VIEW_LOWER] ? 1 : -1;
        frames[UPPER] = has[SV_VIEW_UPPER] ? 7 : -1;
        break;
    default:
        frames[UPPER] = has[SV_VIEW_UPPER] ? 6 : 7;
        break;
    }
}

void sv_DrawRoomArrows()
{
    const uint32_t flags = hud_Hooks.flagWord ? hud_Hooks.flagWord() : 0;
    D3SceneObject* cam = d3_ActiveCamera;
    // The look-around right must be set both in the location's rights and in the rights queried
    // now for the place and room.
    if (!(flags & kRoomArrows) || !cam || !(sv_LocationRights & kLookAround) || !(rightsHere(place()) & kLookAround))
        return;
    const int32_t graphic = SV_ARROW_GRAPHIC;
    // The index is checked against the count before the entry is read.
    if (graphic >= d2_State.count || d2_State.entries[graphic].type >= 16)
        return;
    PlyBank* bank = static_cast<PlyBank*>(d2_GetGraphic(graphic));
    if (!bank)
        return;
    bool has[SV_VIEWS];
    for (int i = 0; i < SV_VIEWS; ++i)
        has[i] = sv_HasViewPreset(cam, i);
    int frames[4];
    sv_RoomArrowFrames(sv_LookAround, has, frames);
    const int w = d2_State.screenWidth, hgt = d2_State.screenHeight;
    // On an 800 by 600 screen: left at 4,300, right at 650,300, lower at 384,568 and upper at
    // 384,56.
    const int at[4][2] = {{4, hgt / 2}, {w - 150, hgt / 2}, {w / 2 - 16, hgt - 32}, {w / 2 - 16, 56}};
    for (int i = 0; i < 4; ++i)
        if (frames[i] >= 0)
            shp_ShowShape(at[i][0], at[i][1], d2_State.screen, bank, frames[i]);
}
