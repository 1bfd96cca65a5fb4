// The routing windows: markers of the route's points on the town map, the editing of
// the working copy, and the window loops (route editor, settings, point, good
// pickers). Only commands 104/105 and value commands on the cart change shared state.
#include "town/rt_windows.h"

#include <cstddef>
#include <cstdio>

#include "hud/hud_hooks.h"
#include "town/lc_loop.h"
#include "hud/io_text.h"
#include "town/rt_map_hooks.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_delta.h"
#include "world/cm_law.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_route.h"

namespace {

// Slots 0 to count - 1 are packed and the rest stay {-1, null}. The radio group holds the objects
// in slot order, so a selection index in the group is also a slot index, and whatever moves a slot
// must rebuild the group. The point pointers are borrowed from the working copy, so the markers
// have to go before that copy is freed.
RtMarkers s_markers = {{{-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr},
                        {-1, nullptr}, {-1, nullptr}},
                       0,
                       -1};

constexpr uint32_t kLoopFlags = 0x24087;
// Only the addresses count: each window loop passes its own to the frame step, which keeps nested
// loops apart.
const char s_routingLoop = 0, s_settingsLoop = 0, s_pointLoop = 0, s_goodLoop = 0;

// Gives -1 for a null building, prototype 0 or a missing prototype table, so callers can compare
// the result without checks of their own.
int kategorie(const GebaeudeInst* g)
{
    return g && g->prot && lpGebaeudePROT ? lpGebaeudePROT[g->prot].kategorie : -1;
}

bool frame(const void* loop)
{
    return lc_Frame(loop, kLoopFlags);
}

// Sends one byte of the cart as a value command instead of writing the cart directly. The delta is
// begun for the object, filled and then requested, and the three calls must stay in that order.
void setCartByte(ObjektInst* cart, int offset, uint8_t v)
{
    cm_DeltaBegin(cart, cart->id);
    cm_DeltaSet(1, 1, offset, &v);
    cm_RequestSetValues();
}

// A location of 0 or less counts as none, and the building field then stands in for it.
int32_t standort(const ObjektInst* cart)
{
    const int32_t ort = gm_GetI32(cart, OBJ_KARREN_ORT);
    return ort > 0 ? ort : gm_GetI32(cart, OBJ_KARREN_GEB);
}

// Relies on slot and radio index being the same. A point without a marker leaves the selection as
// it was.
void selectMarker(const RtPoint* p)
{
    const int slot = rt_FindMarker(p);
    if (slot >= 0 && s_markers.group >= 0)
        d2_SetRadioGroupSelection(s_markers.group, slot);
}

// The good pickers' grid: four icons per row of 64 pixels and the close icon; the
// chosen good or the one passed in.
int32_t chooseFrom(const int32_t* goods, int n, int32_t good)
{
    const int32_t form = d2_LoadForm(0, 0, "misc\\routing_choose_good_enhanced");
    // Without the form the good passed in comes back, which callers read as no change.
    if (form < 1)
        return good;
    d2_ShowForm(form, 1);
    const int32_t w = d2_GetFormWindow(form, 0);
    int32_t icons[64];
    int k = 0;
    // At most 63 goods get an icon. Icon 5, for example, stands in column 1 of row 1, at pixel 64,
    // 64.
    for (; k < n && k < 63; ++k)
        icons[k] = d2_WinAddShape(64 * (k % 4), 64 * (k / 4), RT_GOOD_GRAPHIC + goods[k], w);
    // The close icon takes the cell after the last good, so with no goods it stands alone at 0, 0.
    const int32_t close = d2_WinAddShape(64 * (k % 4), 64 * (k / 4), RT_CLOSE_GRAPHIC, w);
    // Starts as the old good, so leaving by the close icon changes nothing.
    int32_t chosen = good;
    while (frame(&s_goodLoop)) {
        for (int i = 0; i < k; ++i)
            if (lc_Clicked(icons[i])) {
                chosen = goods[i];
                lc_EndLoop();
            }
        if (lc_Clicked(close))
            lc_EndLoop();
        // Drops the click at the end of the pass, so it is not acted on a second time.
        d2_ResetClick();
    }
    d2_CloseForm(form);
    return chosen;
}

}  // namespace

RtMarkers& rt_Markers()
{
    return s_markers;
}

int32_t rt_AddPointMarker(RtPoint* first, RtPoint* p)
{
    // The limit is the size of the slot array; points beyond it simply have no marker.
    if (!p || s_markers.count >= 8)
        return -1;
    GebaeudeInst* g = gm_GetGebaeude(p->building);
    if (!g)
        return -1;
    // Stays 0, 0 when the building has no scene node, a hook is not filled or the position lies
    // outside the map.
    int32_t x = 0, y = 0;
    float pos[3];
    if (g->hNode && d3_ModelHooks.worldPosition && d3_ModelHooks.worldPosition(g->hNode, pos) && rt_MapHooks.toMap)
        rt_MapHooks.toMap(pos, &x, &y);
    const int32_t window = rt_MapHooks.mapWindow ? rt_MapHooks.mapWindow() : -1;
    // The number shown is part of the graphic: index 2 gives 1979 + 2 = 1981. When the order of
    // points changes, the graphics must be set again.
    const int32_t graphic = RT_MARKER_GRAPHIC + rt_PointIndex(first, p);
    // Without a map window the marker is created as a shape of no particular window.
    const int32_t o = window >= 0 ? d2_WinAddShape(x - 32, y - 32, graphic, window) : d2_AddShape(x - 32, y - 32, graphic);
    if (o < 0)
        return -1;
    // The group is created with the first marker after a clear. If that fails the marker is still
    // kept in its slot, only it cannot be selected.
    if (s_markers.group < 0)
        s_markers.group = d2_CreateRadioGroup(0);
    if (s_markers.group >= 0)
        d2_AddToRadioGroup(s_markers.group, o);
    s_markers.slot[s_markers.count++] = RtMarker{o, p};
    return o;
}

// Compares the pointer and not the building, so a point of another copy of the route is not found.
int rt_FindMarker(const RtPoint* p)
{
    for (int i = 0; i < s_markers.count; ++i)
        if (s_markers.slot[i].point == p)
            return i;
    return -1;
}

void rt_DeleteMarker(const RtPoint* p)
{
    const int i = rt_FindMarker(p);
    if (i < 0)
        return;
    d2_DeleteObject(s_markers.slot[i].object);
    // Closes the gap to keep the slots packed: deleting slot 1 of 4 moves slots 2 and 3 to 1 and
    // 2, and the count becomes 3.
    for (int k = i + 1; k < s_markers.count; ++k)
        s_markers.slot[k - 1] = s_markers.slot[k];
    s_markers.slot[--s_markers.count] = RtMarker{-1, nullptr};
    // The later markers have moved down a slot, so the group is filled again to make its indices
    // match.
    rt_BuildMarkerGroup();
}

void rt_UpdateMarkerNumber(RtPoint* first, int slot)
{
    if (slot < 0 || slot >= s_markers.count)
        return;
    // The index comes from the route and not from the slot. A point that is no longer in the route
    // gives a negative index and its marker keeps its graphic.
    const int n = rt_PointIndex(first, s_markers.slot[slot].point);
    if (n >= 0)
        d2_SetObjectGraphic(s_markers.slot[slot].object, RT_MARKER_GRAPHIC + n);
}

void rt_UpdateMarkerNumbers(RtPoint* first)
{
    for (int i = 0; i < s_markers.count; ++i)
        rt_UpdateMarkerNumber(first, i);
}

// Must run before the route's points are freed, since the slots point at them. It also suits an
// empty list, where at most the group is dropped.
void rt_ClearMarkerGroup()
{
    for (int i = 0; i < s_markers.count; ++i) {
        d2_DeleteObject(s_markers.slot[i].object);
        s_markers.slot[i] = RtMarker{-1, nullptr};
    }
    s_markers.count = 0;
    if (s_markers.group >= 0)
        d2_ClearRadioGroup(s_markers.group);
    s_markers.group = -1;
}

// Makes a new group from the present slots in slot order; the marker objects themselves stay.
// Without markers there is no group.
void rt_BuildMarkerGroup()
{
    if (s_markers.group >= 0)
        d2_ClearRadioGroup(s_markers.group);
    s_markers.group = s_markers.count ? d2_CreateRadioGroup(0) : -1;
    for (int i = 0; i < s_markers.count && s_markers.group >= 0; ++i)
        d2_AddToRadioGroup(s_markers.group, s_markers.slot[i].object);
}

void rt_ShowMapMarkers(const RtPoint* first, int32_t picked)
{
    if (!rt_MapHooks.markers)
        return;
    int32_t objects[256], buildings[256];
    // The maximum passed is the size of both arrays, and they have to change together.
    const int n = rt_MapHooks.markers(objects, buildings, 256);
    for (int i = 0; i < n; ++i) {
        // The test against -1 keeps a marker without a building from matching when nothing is
        // picked.
        bool show = buildings[i] == picked && picked != -1;
        for (const RtPoint* p = first; p && !show; p = p->next)
            show = p->building == buildings[i];
        d2_ShowObject(objects[i], show ? 1 : 0);
    }
}

void rt_EditBegin(RtEdit* e, ObjektInst* cart)
{
    *e = RtEdit{};
    e->cart = cart;
    rt_ClearMarkerGroup();
    // All editing works on this copy, and the cart's own route stays as it is until rt_EditEnd
    // sends the result.
    e->route = rt_CopyRoute(rt_RouteOf(cart));
    if (!e->route) {
        setCartByte(cart, OBJ_KARREN_AKTIV, 1);
        rt_EditNewRoute(e);
        return;
    }
    for (RtPoint* p = e->route; p; p = p->next)
        rt_AddPointMarker(e->route, p);
    e->selected = e->route;
    selectMarker(e->selected);
}

// Only notes the building or selects a point; the route grows in rt_EditAddPoint. Afterwards
// picked is -1 exactly when the route already used the building, and the window loop takes that as
// its cue to clear the map's pick too.
void rt_EditPick(RtEdit* e, int32_t building)
{
    for (RtPoint* p = e->route; p; p = p->next)
        if (p->building == building) {
            e->selected = p;
            selectMarker(p);
            e->picked = -1;
            return;
        }
    e->picked = building;
}

bool rt_EditAddPoint(RtEdit* e)
{
    if (e->picked == -1)
        return false;
    RtPoint* p = rt_AddPoint(e->route);
    if (!p)
        return false;
    // The first point of an empty route becomes its head.
    if (!e->route)
        e->route = p;
    p->cart = e->cart->id;
    p->building = e->picked;
    rt_AddPointMarker(e->route, p);
    e->selected = p;
    selectMarker(p);
    e->picked = -1;
    // The map would otherwise report the same building again on the next pass of the window loop.
    if (rt_MapHooks.clearPick)
        rt_MapHooks.clearPick();
    return true;
}

bool rt_EditDeletePoint(RtEdit* e, RtPoint* p)
{
    // Keeps at least one point in the route and refuses a point that does not belong to it.
    if (!p || rt_CountPoints(e->route) <= 1 || rt_PointIndex(e->route, p) < 0)
        return false;
    // The marker is found by the point's address, so it goes while the point is still in the
    // route.
    rt_DeleteMarker(p);
    // The head is taken from the result, because it changes when the first point is the one
    // removed.
    e->route = rt_RemovePoint(e->route, p);
    // Must follow the removal, when the indices have closed up: with point 1 gone, the former
    // point 2 changes from graphic 1981 to 1980.
    rt_UpdateMarkerNumbers(e->route);
    e->selected = e->route;
    selectMarker(e->selected);
    return true;
}

void rt_EditNewRoute(RtEdit* e)
{
    // The markers hold pointers to the points freed next, so they go first.
    rt_ClearMarkerGroup();
    rt_FreeRoute(e->route);
    e->route = rt_AddPoint(nullptr);
    e->picked = -1;
    if (!e->route)
        return;
    e->route->cart = e->cart->id;
    e->route->building = standort(e->cart);
    rt_AddPointMarker(e->route, e->route);
    e->selected = e->route;
    selectMarker(e->selected);
}

void rt_EditEnd(RtEdit* e)
{
    // The state is reset at the end, so a second call finds no cart and does nothing.
    if (!e->cart)
        return;
    // A route needs two points to lead anywhere; a single one is treated like none.
    if (rt_CountPoints(e->route) < 2) {
        cm_RequestClearRoute(e->cart->id);
        setCartByte(e->cart, OBJ_KARREN_AKTIV, 0);
    } else {
        // The request reads the working copy, so it comes before the copy is freed.
        cm_RequestSetRoute(e->cart->id, e->route);
    }
    rt_ClearMarkerGroup();
    rt_FreeRoute(e->route);
    *e = RtEdit{};
}

void rt_RoutingWindow(ObjektInst* cart)
{
    if (!cart)
        return;
    // Without a map the editor still opens, and -1 later skips closing the map form.
    const int32_t map = rt_MapHooks.openMapForm ? rt_MapHooks.openMapForm() : -1;
    RtEdit e;
    rt_EditBegin(&e, cart);
    // The editor's buttons: objects 0 (edit point), 1 (add point), 2 (settings).
    const int32_t form = d2_LoadForm(0, 0, "misc\\routing");
    if (form >= 1)
        d2_ShowForm(form, 1);
    const int32_t edit = form >= 1 ? d2_GetWinObject(form, 0, 0) : -1;
    const int32_t add = form >= 1 ? d2_GetWinObject(form, 0, 1) : -1;
    const int32_t settings = form >= 1 ? d2_GetWinObject(form, 0, 2) : -1;
    while (frame(&s_routingLoop)) {
        const int32_t picked = rt_MapHooks.pickedBuilding ? rt_MapHooks.pickedBuilding() : -1;
        // A pick that is already noted is not handled again on every pass.
        if (picked != -1 && picked != e.picked) {
            rt_EditPick(&e, picked);
            // Here -1 means that rt_EditPick selected an existing point, so the map has to forget
            // the click.
            if (e.picked == -1 && rt_MapHooks.clearPick)
                rt_MapHooks.clearPick();
        }
        // Read after the pick was handled, so that a marker selected by rt_EditPick is taken over
        // in the same pass.
        if (s_markers.group >= 0) {
            const int sel = d2_GetRadioGroupSelection(s_markers.group);
            if (sel >= 0 && sel < s_markers.count)
                e.selected = s_markers.slot[sel].point;
        }
        // Adding needs a picked building and room in the route. Editing a point is possible only
        // while no pick is waiting, so the two buttons are never enabled together.
        d2_EnableObject(add, e.picked != -1 && rt_CountPoints(e.route) < RT_MAX_POINTS);
        d2_EnableObject(edit, e.picked == -1 && e.selected);
        if (lc_Clicked(settings)) {
            // The click is dropped before the nested window starts its own loop, which would
            // otherwise see it again.
            d2_ResetClick();
            if (rt_SettingsWindow(&e, map))
                lc_EndLoop();
        } else if (lc_Clicked(edit) && e.selected) {
            d2_ResetClick();
            rt_EditPointWindow(&e, e.selected, map);
        } else if (lc_Clicked(add)) {
            rt_EditAddPoint(&e);
        }
        rt_ShowMapMarkers(e.route, e.picked);
        if (rt_MapHooks.drawMarkers)
            rt_MapHooks.drawMarkers();
        d2_ResetClick();
    }
    // Comes before the map form closes, because the markers it deletes are objects in the map's
    // window.
    rt_EditEnd(&e);
    if (form >= 1)
        d2_CloseForm(form);
    if (map >= 0 && rt_MapHooks.closeMapForm)
        rt_MapHooks.closeMapForm();
}

int rt_SettingsWindow(RtEdit* e, int32_t)
{
    const int32_t form = d2_LoadForm(0, 0, "misc\\routing_settings");
    if (form < 1)
        return 0;
    d2_ShowForm(form, 1);
    // Objects of window 0: 0 close, 1 new route, 2 on/off, 3 the waiting setting.
    const int32_t close = d2_GetWinObject(form, 0, 0), neu = d2_GetWinObject(form, 0, 1);
    const int32_t onOff = d2_GetWinObject(form, 0, 2), warten = d2_GetWinObject(form, 0, 3);
    const uint8_t vorher = gm_GetU8(e->cart, OBJ_KARREN_WARTEN);
    // The waiting setting runs from 0 to 4 and starts at the cart's present value.
    d2_SetObjectValue(warten, 0, 4, vorher, 0);
    int neueRoute = 0;
    while (frame(&s_settingsLoop)) {
        if (lc_Clicked(close)) {
            lc_EndLoop();
        } else if (lc_Clicked(neu)) {
            rt_EditNewRoute(e);
            neueRoute = 1;
            lc_EndLoop();
        } else if (lc_Clicked(onOff)) {
            // Takes effect as a command at the click, unlike the waiting setting, which is read
            // when the window closes.
            setCartByte(e->cart, OBJ_KARREN_AKTIV, gm_GetU8(e->cart, OBJ_KARREN_AKTIV) ? 0 : 1);
        }
        d2_ResetClick();
    }
    const int32_t jetzt = d2_GetObjectValue(warten);
    // Sends a command only for a changed value in range, whichever way the window was left.
    if (jetzt >= 0 && jetzt <= 4 && jetzt != vorher)
        setCartByte(e->cart, OBJ_KARREN_WARTEN, uint8_t(jetzt));
    d2_CloseForm(form);
    return neueRoute;
}

void rt_EditPointWindow(RtEdit* e, RtPoint* p, int32_t)
{
    // A point whose building no longer exists opens no window.
    GebaeudeInst* g = p ? gm_GetGebaeude(p->building) : nullptr;
    const int32_t form = g ? d2_LoadForm(0, 0, "misc/routing_edit_point") : -1;
    if (form < 1)
        return;
    d2_ShowForm(form, 1);
    const int32_t title = d2_GetFormWindow(form, 1);
    if (d2_Win(title)) {
        // io_Text writes into the current window, so the title window is made current for the call
        // and the previous one put back.
        const int32_t vorher = d2_CurrentWindow;
        d2_CurrentWindow = title;
        io_Text("$Z%2N3$A%1G", {io_Person(g->nutzer), g});
        d2_CurrentWindow = vorher;
    }
    // Objects of window 0: 0 close, 1 delete point; the slots go into window 2.
    const int32_t close = d2_GetWinObject(form, 0, 0), del = d2_GetWinObject(form, 0, 1);
    const int32_t slots = d2_GetFormWindow(form, 2);
    // The number of goods slots depends on the cart's prototype. Slots of the point beyond n are
    // neither shown nor changed here.
    const int n = e->cart->prot == 310 ? 3 : e->cart->prot == 309 ? 2 : 1;
    // Amount fields lie in pairs, load before unload, at 2 * slot + side: the unload field of slot
    // 2 is entry 5.
    int32_t loadBtn[3], unloadBtn[3], amount[6];
    for (int i = 0; i < 6; ++i)
        amount[i] = -1;
    // Rebuilds both sides of slot i. Old objects are deleted first, and a side without a good gets
    // the close graphic and no amount field.
    auto build = [&](int i) {
        for (int side = 0; side < 2; ++side) {
            int32_t* pair = side ? p->unload[i] : p->load[i];
            int32_t& btn = side ? unloadBtn[i] : loadBtn[i];
            const int32_t graphic = pair[0] > 0 ? RT_GOOD_GRAPHIC + pair[0] : RT_CLOSE_GRAPHIC;
            if (btn >= 0)
                d2_DeleteObject(btn);
            btn = d2_WinAddShape(side * 160, i * 64, graphic, slots);
            int32_t& field = amount[2 * i + side];
            if (field >= 0)
                d2_DeleteObject(field);
            field = -1;
            if (pair[0] > 0) {
                // A number field of its own size (an input icon needs a background graphic).
                field = d2_WinOpenInputIconSized(side * 160 + 70, i * 64 + 20, 60, 16, D2I_NUMBER, slots);
                // Amounts run from 1 to 9999. A good newly chosen for a slot with amount 0
                // therefore shows 1, and closing the window stores that 1.
                d2_SetObjectValue(field, 1, 9999, pair[1] < 1 ? 1 : pair[1], 0);
            }
        }
    };
    for (int i = 0; i < n; ++i) {
        // build deletes any object with a number of 0 or more, so the entries must be -1 before
        // its first call.
        loadBtn[i] = unloadBtn[i] = -1;
        build(i);
    }
    while (frame(&s_pointLoop)) {
        d2_EnableObject(del, rt_CountPoints(e->route) > 1);
        for (int i = 0; i < n; ++i) {
            if (lc_Clicked(loadBtn[i])) {
                d2_ResetClick();
                // A market keeps its goods inside stalls and needs its own search; other buildings
                // are searched by their store room.
                const int32_t neu = kategorie(g) == 10 ? rt_ChooseMarketGood(g, p->load[i][0])
                                                       : rt_ChooseBuildingGood(g, p->load[i][0]);
                // The pickers return the old good when closed without a choice, and then nothing
                // is rebuilt.
                if (neu != p->load[i][0]) {
                    p->load[i][0] = neu;
                    build(i);
                }
            } else if (lc_Clicked(unloadBtn[i])) {
                d2_ResetClick();
                // Unloading offers only what some point of the route loads.
                const int32_t neu = rt_ChooseRouteGood(e->route, p->unload[i][0]);
                if (neu != p->unload[i][0]) {
                    p->unload[i][0] = neu;
                    build(i);
                }
            }
        }
        if (lc_Clicked(del) && rt_EditDeletePoint(e, p)) {
            // The point has left the route, and null keeps the amounts below from being written
            // into it.
            p = nullptr;
            lc_EndLoop();
        } else if (lc_Clicked(close)) {
            lc_EndLoop();
        }
        d2_ResetClick();
    }
    // Typed amounts reach the point only here, after the loop has ended.
    for (int i = 0; p && i < n; ++i)
        for (int side = 0; side < 2; ++side) {
            const int32_t v = d2_GetObjectValue(amount[2 * i + side]);
            if (v >= 0)
                (side ? p->unload[i] : p->load[i])[1] = v;
        }
    d2_CloseForm(form);
}

int32_t rt_ChooseBuildingGood(GebaeudeInst* g, int32_t good)
{
    int32_t goods[64];
    int n = 0;
    const int k = kategorie(g);
    // Collects the prototypes of the room's direct children that are present in more than the
    // given amount; a null room adds nothing. With a limit of 1, a single piece is not offered.
    auto list = [&](ObjektInst* raum, int32_t more) {
        for (ObjektInst* o = raum ? gm_FirstChild(raum) : nullptr; o && n < 64; o = gm_NextObjekt(o))
            if (o->menge > more)
                goods[n++] = o->prot;
    };
    if (k == 28) {
        list(gm_FindInBaum(gm_FirstObjekt(g), 476), 1);
    } else if (k == 9) {
        list(gm_FindInBaum(gm_FirstObjekt(g), 278), 0);
    } else if (g) {
        const int teile = gm_GetStandardTeile(g);
        (void)teile;
        ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(g), 255);
        list(lager, 1);
        // Only the first ten goods of an ordinary store room are offered.
        if (n > 10)
            n = 10;
    }
    return chooseFrom(goods, n, good);
}

int32_t rt_ChooseRouteGood(const RtPoint* route, int32_t good)
{
    int32_t goods[24];
    int n = 0;
    for (const RtPoint* p = route; p; p = p->next)
        for (const auto& pair : p->load) {
            // A pair counts only with both a good and an amount, and only while the array has
            // room.
            bool neu = pair[0] > 0 && pair[1] > 0 && n < 24;
            // Each good is listed once: loads of 5, 7 and 5 give the list 5, 7.
            for (int i = 0; neu && i < n; ++i)
                neu = goods[i] != pair[0];
            if (neu)
                goods[n++] = pair[0];
        }
    return chooseFrom(goods, n, good);
}

int32_t rt_ChooseMarketGood(GebaeudeInst* g, int32_t good)
{
    // The stalls' goods, in the stall order of the market.
    static const int kStaende[] = {149, 146, 147, 148, 151, 150, 731};
    int32_t goods[64];
    int n = 0;
    for (int stand : kStaende) {
        // Goods lie one level deeper than in a store room: the stall's children are containers,
        // and their children are the goods. The amount is not checked, and a stall the market
        // lacks is skipped.
        ObjektInst* raum = gm_FindInBaum(gm_FirstObjekt(g), stand);
        for (ObjektInst* o = raum ? gm_FirstChild(raum) : nullptr; o && n < 64; o = gm_NextObjekt(o)) {
            ObjektInst* w = gm_FirstChild(o);
            for (; w && n < 64; w = gm_NextObjekt(w))
                goods[n++] = w->prot;
        }
    }
    return chooseFrom(goods, n, good);
}
