// The town camera: zoom, edge scrolling, the mouse's pan, zoom and turn, the
// height over the terrain, flights to buildings and objects, and the return to
// the stored view.
#include "town/sv_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/input.h"
#include "base/timebase.h"
#include "hud/hud_frame.h"
#include "hud/hud_hooks.h"
#include "town/init_location_hooks.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_types.h"
#include "units/d3/d3_view.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

// When 0, sv_UpdateTownCamera skips sv_KeepCameraHeight, so the camera keeps its height while it
// scrolls over hills.
int32_t sv_TerrainFollow = 1;
// Scales the step of edge and arrow-key scrolling only; the right-button pan takes its speed from
// the scroll_speed setting.
float sv_ScrollFactor = 1.0f;
// The loop depth the last return flight led back to. sv_RestoreCamera compares it with the depth
// left after unwinding and lowers it when it starts a flight.
int32_t sv_CameraReturnDepth = 0;
D3SceneObject* sv_ClickedAnimated = nullptr;
void (*sv_ClickedAnimatedEnd)(D3SceneObject* object, int code) = nullptr;

namespace {

constexpr float kLowHeight = 450.0f, kHeightRange = 1150.0f;
// Radians: 27 degrees of downward pitch at zoom 0 and 62 degrees at zoom 1.
constexpr float kFlatPitch = -0.4712389f, kSteepPitch = -1.0821041f;
constexpr uint32_t kCombatView = 0x8000;
constexpr int kTabKey = 15, kUpKey = 200, kLeftKey = 203, kRightKey = 205, kDownKey = 208;
constexpr int kCorner = 64, kBorderCells = 20;
constexpr float kStartVelocity = 10.0f, kMaxVelocity = 50.0f;
constexpr int32_t kFlightShortest = 50, kFlightLongest = 150;
constexpr float kFlightOffset = 600.0f;

float s_zoom = 0.33f;
// The view that the return functions go back to. Normal frames copy the camera here, while a
// flight to a building or object writes its target here at the start, before the camera arrives.
D3Vector s_storedPosition = {0.0f, 0.0f, 0.0f};
D3Vector s_storedRotation = {0.0f, 0.0f, 0.0f};

// State carried from frame to frame. sv_ResetTownCamera replaces it whole, so a new field needs a
// default that means "nothing in progress".
struct TownCamera {
    bool rectInForce = false;
    int lastResult = 0;
    // Scroll velocities along the camera's right and ahead directions. They outlast the frame, so
    // scrolling coasts to a stop after the pointer leaves the edge.
    float sideways = 0.0f, forward = 0.0f;
    bool ticked = false;
    uint32_t lastTick = 0;
    // Where edge scrolling last put the camera; pans and zooms do not update it.
    D3Vector lastSet = {0.0f, 0.0f, 0.0f};
    // The right-button drag: where it began, the rectangle before it, the last pointer.
    bool rightDrag = false;
    int16_t dragX = 0, dragY = 0, lastX = 0, lastY = 0;
    InMouseLimits savedRect = {0, 0, 0, 0};
    // The two-button drag.
    bool bothDrag = false;
    // The view when both buttons went down. Each frame computes from these values and the total
    // pointer travel, so rounding and clamping do not build up during the drag.
    float startZoom = 0.0f, startPitchFraction = 0.0f, startHeading = 0.0f, startOffset = 0.0f;
    int16_t startX = 0, startY = 0;
    float wheelSince = 0.0f;
    bool wheelSeen = false;
    int16_t lastWheel = 0;
};
TownCamera s_cam;

// The terrain under a point, 0 off the floor.
float terrainHeight(const D3Vector& at)
{
    float h = 0.0f;
    int column = 0, row = 0;
    if (d3_Work.floor && d3fl_GetHeight(d3_Work.floor, &at, 0, &column, &row, &h))
        return h;
    return 0.0f;
}

float clampZoom(float z)
{
    return std::clamp(z, 0.0f, 1.0f);
}

// The ground-plane directions of a heading: ahead and to the right.
D3Vector ahead(float yaw)
{
    // At yaw 0 this is +z and right() is +x. Both have length 1 and no height part, so the
    // camera's pitch does not change the scroll speed.
    return {-std::sin(yaw), 0.0f, std::cos(yaw)};
}
D3Vector right(float yaw)
{
    return {std::cos(yaw), 0.0f, std::sin(yaw)};
}

// Keeps a point inside the floor grid, 20 cells from every side.
void clampToFloor(D3Vector* p)
{
    const D3Floor* f = d3_Work.floor;
    // A floor of 40 cells or fewer has no inside left once both borders are taken off, so the
    // point stays as it is.
    if (!f || f->size <= 2 * kBorderCells)
        return;
    auto axis = [f](float* v, float origin, float cell) {
        // With a zero cell size both limits would equal the origin and pin the point there.
        if (cell == 0.0f)
            return;
        // For a size of 100 the limits lie at cells 20 and 79. A negative cell size makes a the
        // larger one, hence the min and max below: std::clamp needs its limits in order.
        const float a = origin + cell * float(kBorderCells), b = origin + cell * float(f->size - 1 - kBorderCells);
        *v = std::clamp(*v, std::min(a, b), std::max(a, b));
    };
    axis(&p->x, f->origin.x, f->xAxis.x);
    axis(&p->z, f->origin.z, f->zAxis.z);
}

float distance(const D3Vector& a, const D3Vector& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Compares each axis by itself. Angles are not wrapped, so two headings a full turn apart count as
// different.
bool near(const D3Vector& a, const D3Vector& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

uint32_t flagWord()
{
    // Without the hook no flag is set, so sv_UpdateTownCamera treats the combat view as off and
    // lets the mouse move the camera.
    return hud_Hooks.flagWord ? hud_Hooks.flagWord() : 0;
}

int32_t depth()
{
    return hud_TurnHooks.loopDepth ? hud_TurnHooks.loopDepth() : 0;
}
int32_t baseDepth()
{
    return sv_FrameHooks.baseDepth ? sv_FrameHooks.baseDepth() : 0;
}
int32_t unwindCount()
{
    return sv_FrameHooks.unwindCount ? sv_FrameHooks.unwindCount() : 0;
}

// The player's saved town camera in his extra record.
void saveToExtra(float zoom, const D3Vector& position, const D3Vector& rotation)
{
    SpielerExtra* x = gm_GetSpielerExtra(gm_SpielerAt(AktSpieler));
    if (!x)
        return;
    x->kameraZoom = zoom;
    std::memcpy(x->kamera1, &position, sizeof x->kamera1);
    std::memcpy(x->kamera2, &rotation, sizeof x->kamera2);
}

// A velocity pushed one way: from 0 (or the other way) it starts at 10, then grows by h.
void push(float* v, float direction, float h)
{
    // Reversing does not brake first: at -30, a push to the right gives +10 at once. With h = 5
    // the next pushes give 15, 20 and so on up to 50.
    if (*v == 0.0f || (*v > 0.0f) != (direction > 0.0f))
        *v = direction * kStartVelocity;
    else
        *v = std::clamp(*v + direction * h, -kMaxVelocity, kMaxVelocity);
}

void decay(float* v, float h)
{
    // The limit at 0 keeps a step larger than the remaining velocity from turning the scroll
    // around.
    if (*v > 0.0f)
        *v = std::max(0.0f, *v - h);
    else if (*v < 0.0f)
        *v = std::min(0.0f, *v + h);
}

// The height range of a node's meshes in the world; the node's height when it has none.
void heightRange(D3SceneObject* node, float* lowest, float* highest)
{
    D3Vector at;
    d3_ParentToWorld(node, &node->position, &at);
    // The range starts inside out, so lo > hi after the walk means that no mesh corner was found.
    float lo = 1e30f, hi = -1e30f;
    auto visit = [&](auto&& self, D3SceneObject* o) -> void {
        const D3MeshInstance* m = o->draw ? &o->draw->lod[0] : nullptr;
        if (m && m->stock)
            for (const D3Vector& c : m->stock->corners) {
                D3Vector w;
                d3_LocalToWorld(o, &c, &w);
                lo = std::min(lo, w.y);
                hi = std::max(hi, w.y);
            }
        // Recursion goes through children only. The node's own siblings are left out because the
        // walk starts at the node itself.
        for (D3SceneObject* k = o->child; k; k = k->next)
            self(self, k);
    };
    visit(visit, node);
    if (lo > hi)
        lo = hi = at.y;
    *lowest = lo;
    *highest = hi;
}

// Where the camera looks at a node from: 600 back along its view, raised to the
// zoom's height and pulled in by the node's height.
bool viewOf(D3SceneObject* node, D3Vector* target)
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (!node || !cam)
        return false;
    // The third column of the camera's matrix is its viewing direction; o below is the 600-unit
    // step back against it.
    const D3Vector f = {cam->matrix.m[0][2], cam->matrix.m[1][2], cam->matrix.m[2][2]};
    const D3Vector o = {-kFlightOffset * f.x, -kFlightOffset * f.y, -kFlightOffset * f.z};
    D3Vector at;
    d3_ParentToWorld(node, &node->position, &at);
    float lowest = 0.0f, highest = 0.0f;
    heightRange(node, &lowest, &highest);
    D3Vector t = {at.x + o.x, 0.0f, at.z + o.z};
    t.y = terrainHeight(t) + sv_ZoomHeight(s_zoom);
    // Level with the node the ratio has no meaning: no pull.
    const float below = (highest - lowest) * 0.5f + t.y - at.y;
    // Compares the rise of the step back with the camera's height over the node's middle. With o.y
    // = 300 and below = 600, g is 0.5.
    const float g = below != 0.0f ? o.y / below : 0.0f;
    // Together with the first step this puts the camera at the node plus (2.8 - g) times o. For g
    // = 0.5 that is 2.3 times the horizontal step; a larger g brings the camera closer.
    t.x -= g * o.x - 1.8f * o.x;
    t.z -= g * o.z - 1.8f * o.z;
    // The height is taken again because x and z have moved and the terrain there may differ.
    t.y = terrainHeight(t) + sv_ZoomHeight(s_zoom);
    *target = t;
    return true;
}

// The flight to a target with the camera's turn: 50 to 150 ticks by the distance.
void flyTo(const D3Vector& target)
{
    D3SceneObject* cam = d3_ActiveCamera;
    d3t_EndCameraMotion();
    // This is 0.025 ticks per unit: 4000 units take 100 ticks, anything up to 2000 takes 50, and
    // anything from 6000 takes 150.
    const float ticks = 50.0f * distance(cam->position, target) * 0.0005f;
    const int32_t duration = std::clamp(int32_t(ticks), kFlightShortest, kFlightLongest);
    const D3Vector r = cam->rotation;
    d3t_MoveObject(cam, &target, &r, duration, 104);
}

D3SceneObject* nodeOf(const GebaeudeInst* b)
{
    // A null result makes viewOf fail, so the building functions leave the camera, the stored view
    // and the saved record untouched.
    if (!b || !b->hNode || !d3_CharacterNodeHooks.objectOf)
        return nullptr;
    return d3_CharacterNodeHooks.objectOf(b->hNode);
}

}  // namespace

float sv_ZoomHeight(float zoom)
{
    return kLowHeight + kHeightRange * zoom;
}

float sv_ZoomPitch(float zoom)
{
    return kFlatPitch + (kSteepPitch - kFlatPitch) * zoom;
}

// Moves height and pitch at once, without a flight, and makes the result the stored view. The zoom
// is not clamped here, so callers pass 0 to 1. Outside universe 0, or without a camera, even
// s_zoom stays unchanged.
void sv_SetCameraZoom(float zoom)
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (d3_CurrentUniverse != 0 || !cam)
        return;
    s_zoom = zoom;
    D3Vector p = cam->position;
    p.y = terrainHeight(p) + sv_ZoomHeight(zoom);
    d3_SetPosition(cam, &p);
    D3Vector r = cam->rotation;
    r.x = sv_ZoomPitch(zoom);
    d3_SetRotation(cam, &r);
    s_storedPosition = cam->position;
    s_storedRotation = cam->rotation;
}

float sv_GetCameraZoom()
{
    return s_zoom;
}

void sv_GetStoredView(D3Vector* position, D3Vector* rotation)
{
    if (position)
        *position = s_storedPosition;
    if (rotation)
        *rotation = s_storedRotation;
}

void sv_SetStoredView(const D3Vector& position, const D3Vector& rotation)
{
    s_storedPosition = position;
    s_storedRotation = rotation;
}

void sv_ResetTownCamera()
{
    // A reset in the middle of a right-button drag must give back the saved rectangle first.
    // Clearing the state loses it, and the pointer would keep the wide drag limits.
    if (s_cam.rightDrag)
        in_MouseLimits = s_cam.savedRect;
    s_cam = TownCamera{};
}

void sv_KeepCameraHeight()
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (!cam || d3t_CameraFlight)
        return;
    // The gap to the wanted height; up to 5 units are tolerated so that small bumps do not move
    // the camera.
    const float d = terrainHeight(cam->position) + sv_ZoomHeight(s_zoom) - cam->position.y;
    if (std::fabs(d) <= 5.0f)
        return;
    D3Vector p = cam->position;
    // Closes a fifteenth of the gap per call, at most 10 units: a gap of 60 moves 4, a gap of 300
    // moves 10. The camera glides over steps in the terrain instead of jumping.
    p.y += std::clamp(d / 15.0f, -10.0f, 10.0f);
    d3_SetPosition(cam, &p);
}

int sv_EdgeScroll()
{
    D3SceneObject* cam = d3_ActiveCamera;
    // Frames 1 to 8 are the scroll arrows set below. They are cleared even when a flight stops the
    // scrolling, and other cursor frames are left alone.
    if (d2_Cursor.frame >= 1 && d2_Cursor.frame <= 8)
        d2_Cursor.frame = 0;
    if (!cam || d3t_CameraFlight)
        return 0;
    const uint32_t now = tb_Tick.load();
    // The step grows with elapsed time: 5 ticks give 2, and 10 or more give 4, so a long pause
    // cannot throw the camera far. The first call has no earlier tick and uses 1.
    float c = s_cam.ticked ? std::min(float(now - s_cam.lastTick) * 0.4f, 4.0f) : 1.0f;
    s_cam.ticked = true;
    s_cam.lastTick = now;
    const float h = 5.0f * c;

    const int x = in_Mouse.x, y = in_Mouse.y;
    const InMouseLimits& e = in_MouseLimits;
    const int L = e.minX, T = e.minY, R = e.maxX, B = e.maxY;
    float& side = s_cam.sideways;
    float& fwd = s_cam.forward;
    int symbol = 0;
    // Corners come before edges because a pointer in a corner zone also lies on an edge, and the
    // edge branch would scroll one way only. The pointer must touch one edge within 64 pixels of
    // the other.
    if ((y == T && x < L + kCorner) || (y < T + kCorner && x == L)) {
        push(&side, -1, h), push(&fwd, 1, h), symbol = 5;
    } else if ((y == T && x > R - kCorner) || (y < T + kCorner && x == R)) {
        push(&side, 1, h), push(&fwd, 1, h), symbol = 6;
    } else if ((y == B && x > R - kCorner) || (y > B - kCorner && x == R)) {
        push(&side, 1, h), push(&fwd, -1, h), symbol = 8;
    } else if ((y == B && x < L + kCorner) || (y > B - kCorner && x == L)) {
        push(&side, -1, h), push(&fwd, -1, h), symbol = 7;
    } else if (x == L || in_Keys[kLeftKey]) {
        // The axis that is not pushed decays, so leaving a corner along an edge bends the movement
        // gradually. Only one branch runs, so Left and Up held together scroll left.
        push(&side, -1, h), decay(&fwd, h), symbol = 4;
    } else if (x == R || in_Keys[kRightKey]) {
        push(&side, 1, h), decay(&fwd, h), symbol = 3;
    } else if (y == B || in_Keys[kDownKey]) {
        decay(&side, h), push(&fwd, -1, h), symbol = 1;
    } else if (y == T || in_Keys[kUpKey]) {
        decay(&side, h), push(&fwd, 1, h), symbol = 2;
    } else {
        decay(&side, h), decay(&fwd, h);
    }
    if (symbol)
        d2_Cursor.frame = uint16_t(symbol);
    if (side == 0.0f && fwd == 0.0f)
        return 0;

    // Slows travel inside a site or building. h was computed earlier, so the velocities still
    // build up at the normal rate.
    if (sv_CurSite)
        c *= 0.5f;
    else if (sv_CurBuilding)
        c *= 0.25f;
    // The zoom factor runs from 0.6 close to the ground to 2.1 at full height, so a high camera
    // covers more ground.
    const float t = (1.5f * s_zoom + 0.6f) * c * sv_ScrollFactor;
    const float yaw = cam->rotation.y;
    const D3Vector a = ahead(yaw), r = right(yaw);
    D3Vector p = cam->position;
    p.x += (side * r.x + fwd * a.x) * t * 1.1f;
    p.z += (side * r.z + fwd * a.z) * t * 1.1f;
    clampToFloor(&p);
    // At the floor's border the clamp can yield the same point again. That counts as no scroll,
    // although the velocity is still there.
    if (distance(p, s_cam.lastSet) <= 0.1f)
        return 0;
    d3_SetPosition(cam, &p);
    s_cam.lastSet = p;
    return 1;
}

int sv_MouseCamera()
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (!cam)
        return 0;
    const InMouseState& m = in_Mouse;
    // The wheel turned since the last frame, in notches of 120.
    const float notches = s_cam.wheelSeen ? float(int16_t(m.wheel - s_cam.lastWheel)) / 120.0f : 0.0f;
    // The first call only records the wheel position, so a count from before does not zoom the
    // camera.
    s_cam.wheelSeen = true;
    // The 16-bit difference above survives a wrap of the counter: from 32760 to -32656 is still
    // 120, one notch.
    s_cam.lastWheel = m.wheel;
    int moved = 0;

    // 1. A right-button drag opens the rectangle (no edge scrolling) and gives the
    // pointer back where it began.
    if (m.rdrag && !s_cam.rightDrag) {
        s_cam.rightDrag = true;
        s_cam.dragX = s_cam.lastX = m.x;
        s_cam.dragY = s_cam.lastY = m.y;
        // Saved before the limits are widened; the end of the drag and sv_ResetTownCamera both
        // restore from it.
        s_cam.savedRect = in_MouseLimits;
        in_MouseLimits = {-32000, -32000, 32000, 32000};
    } else if (!m.rdrag && s_cam.rightDrag) {
        s_cam.rightDrag = false;
        in_MouseLimits = s_cam.savedRect;
        in_SetMousePos(s_cam.dragX, s_cam.dragY);
    }

    // 2. Both buttons: zoom and pitch by the pointer's height and the wheel, turn by its side.
    const bool both = m.lheld && m.rheld;
    if (both && !s_cam.bothDrag) {
        s_cam.bothDrag = true;
        s_cam.startZoom = s_zoom;
        // Where the pitch lies between flat (0) and steep (1). It is kept apart from the zoom
        // because the camera's pitch need not match it, and starting from the zoom would make the
        // view jump.
        s_cam.startPitchFraction = (cam->rotation.x - kFlatPitch) / (kSteepPitch - kFlatPitch);
        s_cam.startX = m.x;
        s_cam.startY = m.y;
        s_cam.wheelSince = 0.0f;
        s_cam.startHeading = cam->rotation.y;
        // The camera may be above or below its zoom height, for example while still gliding.
        // Keeping that difference avoids a jump on the first frame of the drag.
        s_cam.startOffset = cam->position.y - (terrainHeight(cam->position) + sv_ZoomHeight(s_zoom));
    } else if (!both) {
        s_cam.bothDrag = false;
    }
    if (s_cam.bothDrag) {
        s_cam.wheelSince += notches;
        // Moving the pointer down 100 pixels adds 0.15 to zoom and pitch; a wheel notch counts as
        // 5 pixels, or 0.0075.
        const float change = (s_cam.wheelSince * 5.0f + float(m.y - s_cam.startY)) * 0.0015f;
        s_zoom = clampZoom(s_cam.startZoom + change);
        const float pitch = std::clamp(s_cam.startPitchFraction + change, 0.0f, 1.0f);
        D3Vector p = cam->position;
        p.y = s_cam.startOffset + terrainHeight(p) + sv_ZoomHeight(s_zoom);
        // The heading turns 0.0035 radians per pixel, so 100 pixels to the right lower it by 0.35.
        const D3Vector r = {sv_ZoomPitch(pitch), s_cam.startHeading - float(m.x - s_cam.startX) * 0.0035f,
                            cam->rotation.z};
        if (!near(p, cam->position, 0.1f) || !near(r, cam->rotation, 0.001f)) {
            d3_SetPosition(cam, &p);
            d3_SetRotation(cam, &r);
            moved = 1;
        }
        // Leaves before the later steps, so the same movement does not also zoom by the wheel or
        // pan.
        return moved;
    }

    // 3. The wheel alone zooms.
    if (notches != 0.0f && d3_CurrentUniverse == 0) {
        // One notch is a tenth of the range: from 0.33 to 0.43 the height over the terrain goes
        // from 829.5 to 944.5.
        sv_SetCameraZoom(clampZoom(s_zoom + notches * 0.1f));
        moved = 1;
    }

    // 4. The right-button drag alone pans.
    if (s_cam.rightDrag) {
        // Movement since the last pan frame, unlike the two-button drag, which measures from its
        // start.
        const int dx = m.x - s_cam.lastX, dy = m.y - s_cam.lastY;
        s_cam.lastX = m.x;
        s_cam.lastY = m.y;
        if (dx || dy) {
            const int speed = town_LocHooks.setting ? town_LocHooks.setting("Game", "scroll_speed", 16) : 16;
            const float k = float(speed) / 16.5f;
            const float yaw = cam->rotation.y;
            const D3Vector a = ahead(yaw), r = right(yaw);
            D3Vector p = cam->position;
            // Pointer y grows downward, so dy is subtracted: dragging up moves the camera ahead,
            // dragging right moves it right. At the default speed of 16 a pixel is about 0.97
            // units.
            p.x += (float(dx) * r.x - float(dy) * a.x) * k;
            p.z += (float(dx) * r.z - float(dy) * a.z) * k;
            clampToFloor(&p);
            d3_SetPosition(cam, &p);
            saveToExtra(s_zoom, cam->position, cam->rotation);
            moved = 1;
        }
    }
    return moved;
}

int sv_LastEdgeScroll()
{
    return s_cam.lastResult;
}

int sv_UpdateTownCamera()
{
    D3SceneObject* cam = d3_ActiveCamera;
    // 1. Without a camera or while the game stands still the rectangle is the screen's.
    if (!cam || tb_Pause.load()) {
        // Sets the limits only on the first such frame; the next running frame clears the flag so
        // that a later pause sets them again.
        if (!s_cam.rectInForce) {
            in_MouseLimits = {0, 0, d2_State.screenWidth - 8, d2_State.screenHeight};
            s_cam.rectInForce = true;
            in_SetMousePos(in_Mouse.x, in_Mouse.y);
        }
        return 0;
    }
    s_cam.rectInForce = false;
    // 2.
    if (sv_Frame.dragFrame || hud_Panel.buildingTooltip)
        return s_cam.lastResult;
    // 3, 4, 5.
    const int scrolled = in_Mouse.rdrag ? 0 : sv_EdgeScroll();
    // The combat view blocks only the mouse's zoom, turn and pan. Edge scrolling has already run,
    // and the height correction below still follows.
    if (!(flagWord() & kCombatView))
        sv_MouseCamera();
    // Runs after scrolling and mouse movement so that it corrects the height for the terrain now
    // under the camera. Holding Tab suspends it.
    if (sv_TerrainFollow && !in_Keys[kTabKey])
        sv_KeepCameraHeight();
    // 6. The player's saved camera follows the scroll in the town.
    if (scrolled && depth() == baseDepth() && !sv_CurBuilding && !sv_CurSite)
        saveToExtra(s_zoom, cam->position, cam->rotation);
    // 7.
    s_storedPosition = cam->position;
    s_storedRotation = cam->rotation;
    // Kept for sv_LastEdgeScroll and for frames with a drag or building tooltip, which return it
    // without moving the camera.
    s_cam.lastResult = scrolled;
    return scrolled;
}

void sv_FlyToBuilding(GebaeudeInst* building)
{
    D3SceneObject* node = nodeOf(building);
    D3Vector target;
    if (!viewOf(node, &target))
        return;
    flyTo(target);
    // Storing the target rather than the present position lets sv_StopFlightAtStoredView recognise
    // this flight and finish it at once.
    s_storedPosition = target;
    s_storedRotation = d3_ActiveCamera->rotation;
    saveToExtra(s_zoom, target, s_storedRotation);
    sv_LocationBuilding = building;
    sv_ClickedObject = node;
}

void sv_PlaceCameraAtBuilding(GebaeudeInst* building)
{
    D3SceneObject* node = nodeOf(building);
    D3Vector target;
    if (!viewOf(node, &target))
        return;
    D3SceneObject* cam = d3_ActiveCamera;
    // A flight still running would go on moving the camera away from the position set next.
    d3t_EndCameraMotion();
    d3_SetPosition(cam, &target);
    s_storedPosition = target;
    s_storedRotation = cam->rotation;
    saveToExtra(s_zoom, target, s_storedRotation);
    sv_LocationBuilding = building;
    sv_ClickedObject = node;
}

// Unlike the building flight, this neither writes the player's saved camera nor changes the
// location building or clicked object.
void sv_FlyToObject(D3SceneObject* object)
{
    D3Vector target;
    if (!viewOf(object, &target))
        return;
    flyTo(target);
    s_storedPosition = target;
    s_storedRotation = d3_ActiveCamera->rotation;
}

bool sv_CameraAtStoredView()
{
    const D3SceneObject* cam = d3_ActiveCamera;
    // Without a camera the answer is true, so there is nothing to bring back.
    return !cam || (near(cam->position, s_storedPosition, 0.1f) && near(cam->rotation, s_storedRotation, 0.1f));
}

void sv_PutCameraAtStoredView()
{
    if (!d3_ActiveCamera)
        return;
    d3_SetPosition(d3_ActiveCamera, &s_storedPosition);
    d3_SetRotation(d3_ActiveCamera, &s_storedRotation);
}

// True only when a running flight was heading for the stored view and has been completed. A flight
// elsewhere is also ended, but the camera is not placed and the result is false.
bool sv_StopFlightAtStoredView()
{
    if (!d3t_CameraFlight)
        return false;
    const bool toStored = near(d3t_CameraTargetPosition, s_storedPosition, 0.1f) &&
                          near(d3t_CameraTargetAngles, s_storedRotation, 0.1f);
    d3t_EndCameraMotion();
    if (!toStored || !d3_ActiveCamera)
        return false;
    sv_PutCameraAtStoredView();
    return true;
}

void sv_EndClickedAnimation()
{
    D3SceneObject* o = sv_ClickedAnimated;
    // Cleared before the callback, so a nested call finds no object and cannot end the same
    // animation twice.
    sv_ClickedAnimated = nullptr;
    if (o && sv_ClickedAnimatedEnd)
        sv_ClickedAnimatedEnd(o, 3);
}

void sv_FlyCameraBack()
{
    if (!d3_ActiveCamera)
        return;
    const D3Vector& p = s_storedPosition;
    const D3Vector& r = s_storedRotation;
    // The flight lasts 50 whatever the distance, unlike flyTo, and also turns the camera to the
    // stored angles.
    d3t_MoveObjectTo(d3_ActiveCamera, p.x, p.y, p.z, r.x, r.y, r.z, 50, 8);
}

void sv_RestoreCamera()
{
    // 1. A flight to the stored view snaps there.
    const bool snapped = sv_StopFlightAtStoredView();
    // back is the depth that remains after unwinding: at depth 5 with 2 loops ending it is 3.
    const int32_t d = depth(), back = d - unwindCount();
    D3SceneObject* cam = d3_ActiveCamera;
    // Above the base depth, a flight starts only if sv_CameraReturnDepth is at least back. With
    // back = 3, a value of 5 starts one and drops to 3, while 2 starts none. After a snap neither
    // branch runs, as the camera is already there.
    if (d > baseDepth() && !snapped) {
        // 2. The camera returns once for the loops that end.
        if (sv_CameraReturnDepth >= back) {
            sv_FlyCameraBack();
            sv_CameraReturnDepth = back;
            sv_EndClickedAnimation();
        }
    } else if (!snapped && cam && !sv_CameraAtStoredView()) {
        // 3.
        sv_FlyCameraBack();
        // At the base depth the recorded depth plays no part; being away from the stored view is
        // enough to fly back and end the clicked animation.
        sv_EndClickedAnimation();
    }
    // 4.
    if (sv_LocationObject)
        sv_LeaveLocation();
}
