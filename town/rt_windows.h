// The routing windows: the route editor on the town map with its point markers, the
// settings window, the point window and the good pickers. They edit a private copy
// of the cart's route; leaving sends it as command 104 (or 105 for fewer than two
// points). Client presentation; the route model is world/gm_route.h.
#pragma once
#include <cstdint>

struct ObjektInst;
struct GebaeudeInst;
struct RtPoint;

enum : int32_t { RT_MARKER_GRAPHIC = 1979, RT_GOOD_GRAPHIC = 223, RT_CLOSE_GRAPHIC = 1319 };

// The markers of the routing window: 8 slots {2D object (-1 none), point}, their
// count and their radio group (-1 none).
struct RtMarker {
    int32_t object;
    RtPoint* point;
};
struct RtMarkers {
    RtMarker slot[8];
    int count;
    int32_t group;
};
RtMarkers& rt_Markers();

// A shape of graphic 1979 + the point's index at the point's building on the map
// (minus 32 in both directions), in the radio group and the next slot; -1 when the
// slots are full or the building is gone.
int32_t rt_AddPointMarker(RtPoint* first, RtPoint* point);
int rt_FindMarker(const RtPoint* point);
void rt_DeleteMarker(const RtPoint* point);
void rt_UpdateMarkerNumber(RtPoint* first, int slot);
void rt_UpdateMarkerNumbers(RtPoint* first);
void rt_ClearMarkerGroup();
void rt_BuildMarkerGroup();
// Shows the map's building markers of the route's buildings and of the picked one.
void rt_ShowMapMarkers(const RtPoint* first, int32_t pickedBuilding);

// The editing state of the routing window.
struct RtEdit {
    ObjektInst* cart = nullptr;
    RtPoint* route = nullptr;       // the working copy
    int32_t picked = -1;            // building picked on the map
    RtPoint* selected = nullptr;    // point of the selected marker
};
// Starts editing: the working copy; a cart without a route is switched on (value
// command) and starts with one point at the building where it stands.
void rt_EditBegin(RtEdit* edit, ObjektInst* cart);
// A building clicked on the map: a point that uses it is selected, else it is picked.
void rt_EditPick(RtEdit* edit, int32_t building);
// Adds a point at the picked building (selected, pick cleared); false beyond 8 or
// without a pick.
bool rt_EditAddPoint(RtEdit* edit);
// Deletes a point (not the last one): its marker, renumbered markers.
bool rt_EditDeletePoint(RtEdit* edit, RtPoint* point);
// The settings window's new route: one point at the cart's building.
void rt_EditNewRoute(RtEdit* edit);
// Leaving: command 105 and the route switched off for fewer than 2 points, else
// command 104 with the working copy; the copy and the markers freed.
void rt_EditEnd(RtEdit* edit);

// The windows (loops on the frame step).
void rt_RoutingWindow(ObjektInst* cart);
// 1 when the new route was chosen (the routing window then ends as well).
int rt_SettingsWindow(RtEdit* edit, int32_t map);
void rt_EditPointWindow(RtEdit* edit, RtPoint* point, int32_t map);
int32_t rt_ChooseBuildingGood(GebaeudeInst* building, int32_t good);
int32_t rt_ChooseRouteGood(const RtPoint* route, int32_t good);
int32_t rt_ChooseMarketGood(GebaeudeInst* building, int32_t good);
