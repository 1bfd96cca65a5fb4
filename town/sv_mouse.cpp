// Clicks in the 3D view: what was clicked this frame, quick jumps that end with a
// click, orders to the selected persons and the drag frame.
#include "town/sv_mouse.h"

#include "base/display.h"
#include "base/input.h"
#include "characters/ch_character.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "hud/hud_hooks.h"
#include "sound/game/snd_voice.h"
#include "town/lc_townview.h"
#include "town/lc_townview_pending.h"
#include "world/init_scene.h"
#include "town/sv_camera.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_cursor_text.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_motion.h"
#include "units/d3_tools/d3t_place.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns mouse input in the 3D view into selections and orders. sv_HandleObjects takes over what
// sv_Hover holds at the click, or at the end of a quick jump, and fills sv_Clicked; sv_HandleMouse
// then reads it to send the selected persons through a gate, across the floor or to a building, so
// it has to run afterwards in the same frame. The marks in sv_Selected, indexed like SpielerTab,
// are the basis of the selection; highlightAndCount derives the count and the selected person from
// them. While a drag frame is active, the two frame selection functions rewrite those marks.
SvClickState sv_Clicked = {nullptr, nullptr, -1, nullptr};
SvQuickJump QuickJump = {};
SvDragFrame sv_Drag = {};

namespace {
constexpr int32_t kRightOrder = 0x800;
constexpr int kSiteRoom = 253, kGuardPost = 326, kWorkerShed = 288;
constexpr int kEmployee = 28, kCart = 29, kRoomCategory = 6;
constexpr int kPatrol = 67, kPatrolGroup = 4;
constexpr int32_t kAnimated = 0x40;
constexpr int kFloorBlocked = 0, kFloorWater = 13;
constexpr int kStep = 50;
// The marks as of the last highlightAndCount, so that a highlight is switched only for persons
// whose mark has changed.
uint8_t s_lastSelected[SV_PERSON_MARKS] = {};

Spieler* player()
{
    if (AktSpieler >= GM_MAX_SPIELER || SpielerTab[AktSpieler].index == GM_NO_SPIELER)
        return nullptr;
    return &SpielerTab[AktSpieler];
}
int32_t rightsOn(const Spieler& other)
{
    const Spieler* p = player();
    return p ? gm_GetRechte(p->index, nullptr, nullptr, &other) : 0;
}
GebaeudeInst* shownPlace()
{
    return sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
}
bool active(const Spieler& s)
{
    return s.index != GM_NO_SPIELER && s.lebt != 0;
}
bool mouseIn3D()
{
    int32_t r[4];
    sv_ViewportRect(r);
    // The border pixels are excluded: a view from 0 to 800 accepts x from 1 to 798.
    return in_Mouse.x > r[0] && in_Mouse.x < r[2] - 1 && in_Mouse.y > r[1] && in_Mouse.y < r[3] - 1 &&
           d2_ObjectUnderMouse < 0 && d2_WindowUnderMouse < 0;
}
bool no2D()
{
    return d2_ObjectUnderMouse < 0;
}
// The right and bottom edges of the rect are exclusive, hence the - 1: a view from 0 to 800 keeps
// x within 0 to 799.
void clampToView(int32_t* x, int32_t* y)
{
    int32_t r[4];
    sv_ViewportRect(r);
    *x = std::clamp<int32_t>(*x, r[0], r[2] - 1);
    *y = std::clamp<int32_t>(*y, r[1], r[3] - 1);
}
D3SuperMap* floorGrid()
{
    return d3_Universe ? ch_GetUniverseGrid(d3_Universe) : nullptr;
}
// The centre of a character's box on screen; false when it is behind the viewer
// or beyond the view's depth.
bool screenCentre(D3SceneObject* o, int32_t* x, int32_t* y)
{
    if (!o || !o->chosen || !o->chosen->stock || !o->draw || !d3_ActiveCamera)
        return false;
    // The box corners are taken relative to the camera below, so the matrix must be brought up to
    // date first.
    d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
    if (!d3_GetWorldBox(o, o->chosen, &o->draw->relative))
        return false;
    D3Vector c{0.0f, 0.0f, 0.0f};
    for (const D3Vector& k : o->chosen->corners) {
        c.x += k.x / 8.0f;
        c.y += k.y / 8.0f;
        c.z += k.z / 8.0f;
    }
    // Perspective projection: the offset from the view centre shrinks with z, so z must be tested
    // before the division. With centreX 400, horizontalScale 600 and a box centre at x 1, z 3 the
    // column is 600. The row is subtracted because screen y grows downwards.
    const D3View& v = d3_View;
    if (c.z <= 0.0f || c.z < v.nearZ || c.z > v.farZ)
        return false;
    *x = int32_t(v.centreX + v.horizontalScale * c.x / c.z);
    *y = int32_t(v.centreY - v.distance * v.aspect * c.y / c.z);
    return true;
}
// The room's scene, loaded if need be: a room's own, the site's for its main place
// inside a site, nothing more for the main place inside a building.
bool ensureScene(GebaeudeInst* place, ObjektInst* room)
{
    if (!room)
        return false;
    if (room->prot != kSiteRoom)
        return init_EnsureObjectScene(room) != 0;
    return sv_CurSite ? init_EnsureBuildingScene(place) != 0 : true;
}
// Writes v as the n-th 32-bit word, low byte first: n = 1 and v = 0x1234 put 0x34, 0x12, 0, 0 into
// bytes 4 to 7.
void putWord(uint8_t* data, int n, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        data[4 * n + k] = uint8_t(uint32_t(v) >> (8 * k));
}
bool isGate(const D3SceneObject* o)
{
    // 13 is the length of the prefix without its terminator, so whatever follows it in the name is
    // ignored.
    return o && std::strncmp(o->name, "contact_gate_", 13) == 0;
}

// Step 2 of the click step: the quick jump reached its place.
bool quickJumpArrived()
{
    SvQuickJump& q = QuickJump;
    GebaeudeInst* place = shownPlace();
    if (!q.pending || !place || place != q.building)
        return false;
    // Still on the way: pending stays set and the test repeats on the next call. A target in room
    // 253 is satisfied by the building alone.
    if (q.room && q.room != sv_CurRoom && q.room->prot != kSiteRoom)
        return false;
    // Cleared before the contact lookup, so a jump without a name or with an unknown one ends here
    // instead of being tried again.
    q.pending = 0;
    if (!q.contactName[0])
        return false;
    // Points and meshes of the current universe.
    D3SceneObject* o = d3t_FindObjectByName(q.contactName, 0);
    if (!o)
        return false;
    // sv_HandleObjects reads the hovered object next and so treats the arrival like a click on
    // this contact.
    sv_HoveredObject = o;
    return true;
}

// The index must already lie within the marks; sv_HandleObjects checks that. A click on an active
// person clears the old selection even if he may not be selected himself, for want of right 0x800
// or as an employee whose lowest status bit is set.
void selectPerson(int32_t person)
{
    Spieler& s = SpielerTab[person];
    if (!active(s))
        return;
    const int32_t rights = rightsOn(s);
    sv_ClearSelection();
    const bool busyEmployee = s.art == kEmployee && (s.status & 1);
    if ((rights & kRightOrder) && !busyEmployee) {
        sv_Selected[person] = 1;
        sv_SelectedPerson = person;
        sv_SelectedCount = 1;
        snd_WorkerClick(&s);
    }
}

// The room behind a clicked gate: his scene loaded, each selected person present goes.
void sendToGateRoom()
{
    GebaeudeInst* place = shownPlace();
    ObjektInst* room = sv_Clicked.gateRoom;
    for (int i = 0; i < sv_PersonsPresent.count; ++i) {
        const uint16_t n = sv_PersonsPresent.persons[i];
        if (n >= SV_PERSON_MARKS || !sv_Selected[n])
            continue;
        const Spieler& s = SpielerTab[n];
        // He is stopped and taken out of his event before the scene is tested, so if it cannot be
        // loaded no walk to the room follows.
        cm_RequestChrStop(s.id);
        sv_ChangePlayerHE(nullptr, nullptr, s.index, nullptr);
        if (!place || !ensureScene(place, room))
            continue;
        cm_RequestChrGotoRoom(s.id, place->id, room->id);
    }
    sv_ClearSelection();
    sv_ClickedGateRoom = sv_Clicked.gateRoom = nullptr;
}

void walkOrder(D3SuperMap* grid)
{
    int column = 0, row = 0;
    if (!d3sm_ScreenToCell(grid, in_Mouse.x, in_Mouse.y, &column, &row))
        return;
    // One target is worked out for the whole selection; it remains the clicked cell if no walkable
    // one is found around it.
    int tx = column, ty = row;
    sv_WalkTargetCell(grid, column, row, &tx, &ty);
    for (int i = 0; i < SV_PERSON_MARKS; ++i) {
        Spieler& s = SpielerTab[i];
        if (!sv_Selected[i] || !active(s) || !(rightsOn(s) & kRightOrder) || !s.hFigur)
            continue;
        ChCharacter* c = ch_FromHandle(s.hFigur);
        if (!c)
            continue;
        sv_ChangePlayerHE(nullptr, nullptr, s.index, nullptr);
        cm_RequestChrStop(s.id);
        cm_RequestChrWalk(s.id, tx, ty, d3_CurrentUniverse);
    }
}

// Recounts from the marks, because the drag frame changes them without touching the count. Marked
// persons without a character are left out.
void highlightAndCount()
{
    sv_SelectedCount = 0;
    d2_ClearCursorSymbols();
    bool first = true;
    for (int i = 0; i < SV_PERSON_MARKS; ++i) {
        const Spieler& s = SpielerTab[i];
        ChCharacter* c = s.index != GM_NO_SPIELER && s.hFigur ? ch_FromHandle(s.hFigur) : nullptr;
        if (!c)
            continue;
        // Bodies with the 0x40 flag are passed over, yet the copy at the end still records their
        // mark, so the highlight is not caught up later.
        if (sv_Selected[i] != s_lastSelected[i] && c->body && !(c->body->flagsA & kAnimated))
            d3t_HighlightObject(c->body, sv_Selected[i] ? 1 : 0);
        if (!sv_Selected[i])
            continue;
        ++sv_SelectedCount;
        // The lowest marked index with a character becomes the selected person: of 3, 7 and 9 it
        // is 3.
        if (first)
            sv_SelectedPerson = i;
        first = false;
        const GebaeudeInst* w = gm_GebaeudeOfHandle(s.hArbeit);
        const bool atWork = w && c->building == w->id;
        // The head icon joins the cursor for persons who are in the building they work in,
        // provided a site or a room other than 288 is shown.
        if (atWork && (sv_CurSite || (sv_CurRoom && sv_CurRoom->prot != kWorkerShed)))
            d2_AddCursorSymbol(s.kopfIcon, 1);
    }
    std::memcpy(s_lastSelected, sv_Selected, sizeof s_lastSelected);
}
}  // namespace

void sv_ViewportRect(int32_t rect[4])
{
    const D3View& v = d3_View;
    rect[0] = int32_t(v.x);
    rect[1] = int32_t(v.y);
    rect[2] = int32_t(v.x + v.width);
    rect[3] = int32_t(v.y + v.height);
    // An empty or inverted view falls back to the whole display mode. clampToView depends on it,
    // since std::clamp is undefined when the upper bound lies below the lower one.
    if (rect[2] <= rect[0] || rect[3] <= rect[1]) {
        rect[0] = rect[1] = 0;
        rect[2] = int32_t(dd_CurrentMode.width);
        rect[3] = int32_t(dd_CurrentMode.height);
    }
}

void sv_HandleObjects()
{
    // Reset on each call, so a click lasts one frame and sv_HandleMouse does not repeat its order.
    sv_ClickedObject = nullptr;
    sv_Clicked = {nullptr, nullptr, -1, nullptr};
    if (sv_SelectedPerson >= 0 && sv_SelectedPerson < SV_PERSON_MARKS && !sv_Selected[sv_SelectedPerson])
        sv_SelectedPerson = -1;
    // Called before the click test because it may set sv_HoveredObject, and an arrival counts
    // without any mouse button.
    const bool jumped = quickJumpArrived();
    if (!jumped && !(in_Mouse.lclick && !d3t_CameraFlight && mouseIn3D()))
        return;
    D3SceneObject* hovered = sv_HoveredObject;
    // Nothing was hit: sv_Clicked stays empty, which sv_HandleMouse takes as a walk order when
    // persons are selected.
    if (!hovered) {
        if (!sv_LeavePending)
            sv_LeaveLocation();
        return;
    }
    // The person's number is his position in SpielerTab, so the hovered pointer must point into
    // that table; -1 stands for nobody.
    sv_Clicked = {sv_Hover.building, sv_Hover.object, sv_Hover.person ? int32_t(sv_Hover.person - SpielerTab) : -1,
                  sv_Hover.gateRoom};
    sv_ClickedObject = hovered;
    sv_ClickedGateRoom = sv_Hover.gateRoom;
    ObjektInst* obj = sv_Hover.object;
    // Objects with the 0x40 flag get a camera move. The one named tp_TUER, objects of the room
    // category and gates are exempt and just pass on to the steps below.
    if ((hovered->ownerWord & kAnimated) && std::strcmp(hovered->name, "tp_TUER") != 0 &&
        !(obj && gm_ObjArt(obj->prot) == kRoomCategory) && !isGate(hovered)) {
        d3t_MoveCameraToDummy(hovered, 50);
        sv_ClickedAnimated = hovered;
        if (sv_ClickedAnimatedEnd)
            sv_ClickedAnimatedEnd(hovered, 2);
        sv_CameraReturnDepth = hud_TurnHooks.loopDepth ? hud_TurnHooks.loopDepth() : 0;
    }
    if (sv_Clicked.person >= 0 && sv_Clicked.person < SV_PERSON_MARKS)
        selectPerson(sv_Clicked.person);
    // Depends on the selection made just above: while a person is selected, a click serves his
    // orders, and the location building and object stay as they are.
    if (sv_SelectedPerson < 0 && !sv_LeavePending) {
        sv_LocationBuilding = sv_Clicked.building;
        sv_LocationObject = sv_Clicked.object;
        if (sv_Clicked.object && gm_ObjArt(sv_Clicked.object->prot) == kCart)
            sv_ClearSelection();
    }
}

void sv_WalkTargetCell(const D3SuperMap* grid, int column, int row, int* outColumn, int* outRow)
{
    // The clicked cell comes first, then seven neighbours beginning at the next lower column; the
    // first walkable one wins, so the order is a preference.
    static constexpr int kOffsets[8][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
    *outColumn = column;
    *outRow = row;
    if (!grid || !grid->entries || grid->size <= 0)
        return;
    // Cells per search step, which puts the neighbours about 50 units away whatever the grid's
    // resolution: with stepX 25 the factor is 2 and offset -1 tests column - 2. A step of 0 gives
    // factor 0 and avoids the division.
    const float sx = std::fabs(grid->stepX) > 0.0f ? kStep / std::fabs(grid->stepX) : 0.0f;
    const float sz = std::fabs(grid->stepZ) > 0.0f ? kStep / std::fabs(grid->stepZ) : 0.0f;
    for (const auto& o : kOffsets) {
        const int x = int(float(column) + float(o[0]) * sx);
        const int y = int(float(row) + float(o[1]) * sz);
        if (x < 0 || y < 0 || x >= grid->size || y >= grid->size)
            continue;
        const int32_t cell = d3sm_Class(grid, x, y);
        // If no candidate passes this test, the outputs keep the clicked cell set at the top.
        if (cell != kFloorBlocked && cell != kFloorWater) {
            *outColumn = x;
            *outRow = y;
            return;
        }
    }
}

void sv_HandleMouse()
{
    GebaeudeInst* place = shownPlace();
    D3SuperMap* grid = floorGrid();
    // The drag is over. One comment is spoken for the whole group, hence the break after the first
    // mark.
    if (!in_Mouse.lmoved && sv_Drag.active) {
        for (int i = 0; i < SV_PERSON_MARKS; ++i)
            if (sv_Selected[i]) {
                snd_SelectedWorkerComment();
                break;
            }
        sv_EndDragFrame();
    }
    // While the drag lasts nothing below runs: no orders go out, and highlights and count wait for
    // its end.
    if (in_Mouse.lmoved && !in_Mouse.rheld) {
        const Spieler* p = player();
        // A frame is opened here only in a place the player owns and with no 2D object under the
        // mouse.
        if (!sv_Drag.active && no2D() && place && p && place->besitzer == p->index)
            sv_BeginDragFrame();
        return;
    }
    if (sv_SelectedCount > 0 || sv_SelectedPerson >= 0) {
        const bool left = in_Mouse.lclick != 0;
        // The order decides: a gate comes first, any other clicked object blocks walking, and the
        // floor is reached when neither an object nor a building was hit.
        if (sv_Clicked.gateRoom && grid && left && no2D()) {
            sendToGateRoom();
        } else if (sv_ClickedObject || sv_Clicked.object) {
            // Only the building order below.
        } else if (!sv_Clicked.building && grid && place && left && no2D()) {
            walkOrder(grid);
        }
        if (sv_Clicked.building)
            sv_SendSelectedToBuilding();
    }
    // Runs after the orders because they can clear marks; the right click below then tests the
    // fresh count.
    highlightAndCount();
    if (in_Mouse.rclick && sv_SelectedCount > 0)
        sv_ClearSelection();
}

// Takes marked persons out of their patrol and either returns them to their post or requests a new
// patrol to the clicked building. The first one with both an event and a workplace fixes patrol
// and post; later ones must share both. If five of one patrol are marked and another building is
// clicked, four fill extra[0] to extra[3] and the fifth keeps his patrol.
void sv_SendSelectedToBuilding()
{
    HeEvent* patrol = nullptr;
    GebaeudeInst* post = nullptr;
    HeRequest request{};
    request.type = kPatrol;
    // -1 marks the places that stay unused when fewer than four persons join.
    for (int32_t& x : request.extra)
        x = -1;
    int group = 0;
    GebaeudeInst* target = sv_Clicked.building;
    for (int i = 0; i < SV_PERSON_MARKS; ++i) {
        if (!sv_Selected[i])
            continue;
        // Cleared before the tests, so persons who do not qualify lose their mark as well.
        sv_Selected[i] = 0;
        Spieler& s = SpielerTab[i];
        HeEvent* e = he_Event(s.hEvent);
        GebaeudeInst* w = gm_GebaeudeOfHandle(s.hArbeit);
        if (!patrol) {
            if (!e || !w)
                continue;
            patrol = e;
            post = w;
        }
        // If the first event found is not a patrol, patrol stays fixed on it and everybody is
        // skipped here, so no request goes out.
        if (patrol->type != kPatrol || e != patrol || w != post || group == kPatrolGroup)
            continue;
        // Out of the patrol through the town life's own path: every machine drops him.
        sv_ChangePlayerHE(nullptr, nullptr, s.index, nullptr);
        // A click on the post itself sends them back to its room 326, or to the building with room
        // -1 if there is none. They do not join the group, so it stays empty and the function
        // returns before the request.
        if (target == post) {
            cm_RequestChrStop(s.id);
            ObjektInst* postRoom = gm_FindInBaum(gm_ObjektOfHandle(post->hObjekte), kGuardPost);
            cm_RequestChrGotoBuilding(s.id, post->id, postRoom ? postRoom->id : -1, nullptr, 0, nullptr);
            continue;
        }
        request.extra[group++] = s.id;
    }
    sv_SelectedCount = 0;
    sv_SelectedPerson = -1;
    if (group == 0 || !target || !post)
        return;
    const Spieler* p = player();
    request.personId = p ? p->id : -1;
    request.flags = 2;
    putWord(request.data, 0, target->id);
    putWord(request.data, 1, post->id);
    cm_RequestCreateHE(reinterpret_cast<uint8_t*>(&request));
}

// Both corners start at the clamped mouse position, so the frame has no extent until selectInFrame
// moves x1 and y1.
void sv_BeginDragFrame()
{
    int32_t x = in_Mouse.x, y = in_Mouse.y;
    clampToView(&x, &y);
    sv_Drag = {1, x, y, x, y};
    sv_Frame.dragFrame = 1;
}

void sv_EndDragFrame()
{
    sv_Drag.active = 0;
    sv_Frame.dragFrame = 0;
}

namespace {
// Shared by the normal and the fight selection, which differ in the rights function passed in;
// both test the same 0x800 bit.
void selectInFrame(int32_t (*rights)(const Spieler&))
{
    if (!sv_Drag.active)
        return;
    int32_t x = in_Mouse.x, y = in_Mouse.y;
    clampToView(&x, &y);
    sv_Drag.x1 = x;
    sv_Drag.y1 = y;
    // The frame may be dragged in any direction: from (300, 200) to (100, 50) gives left 100,
    // right 300, top 50 and bottom 200.
    const int32_t left = std::min(sv_Drag.x0, sv_Drag.x1), right = std::max(sv_Drag.x0, sv_Drag.x1);
    const int32_t top = std::min(sv_Drag.y0, sv_Drag.y1), bottom = std::max(sv_Drag.y0, sv_Drag.y1);
    for (int i = 0; i < sv_PersonsPresent.count; ++i) {
        const uint16_t n = sv_PersonsPresent.persons[i];
        if (n >= SV_PERSON_MARKS)
            continue;
        // Cleared first, so persons who fall out of the moving frame or lack the right lose their
        // mark again. Persons who are not present keep theirs.
        sv_Selected[n] = 0;
        const Spieler& s = SpielerTab[n];
        if (!(rights(s) & kRightOrder) || !s.hFigur)
            continue;
        ChCharacter* c = ch_FromHandle(s.hFigur);
        if (!c || !c->body || c->body->universe != d3_Universe)
            continue;
        // The centre of the body's box decides, not the whole figure, and a centre exactly on the
        // frame's edge counts as inside.
        int32_t sx = 0, sy = 0;
        if (screenCentre(c->body, &sx, &sy) && sx >= left && sx <= right && sy >= top && sy <= bottom)
            sv_Selected[n] = 1;
    }
}
int32_t fighterRights(const Spieler& s)
{
    const Spieler* p = player();
    return p ? kampf_GetRechte(p, &s) : 0;
}
}  // namespace

void sv_SelectPersonsInFrame()
{
    selectInFrame(rightsOn);
}

void sv_SelectFightersInFrame()
{
    selectInFrame(fighterRights);
}

// The moving corner comes from the last selectInFrame call, so the frame follows the mouse only if
// a selection step runs before the drawing.
void sv_DrawDragFrame()
{
    if (!sv_Drag.active)
        return;
    const int32_t l = std::min(sv_Drag.x0, sv_Drag.x1), r = std::max(sv_Drag.x0, sv_Drag.x1);
    const int32_t t = std::min(sv_Drag.y0, sv_Drag.y1), b = std::max(sv_Drag.y0, sv_Drag.y1);
    const uint32_t colour = 0xffffffffu;
    dd_BeginLines();
    dd_Line(l, t, r, t, colour);
    dd_Line(r, t, r, b + 1, colour);
    dd_Line(r, b, l, b, colour);
    dd_Line(l, b, l, t, colour);
    dd_EndLines();
}
