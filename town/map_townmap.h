// The town map: the town's bitmap with markers of buildings, ambush places, free
// plots and characters; opened with key M to fly to a building, and the target
// picker many screens use.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hud/io_text.h"
#include "world/gm_person_filter.h"

struct GebaeudeInst;
struct D3SceneObject;

enum : int {
    MAP_PICK_BUILDING = 0x1, MAP_PICK_PERSON = 0x2, MAP_PICK_AMBUSH = 0x4, MAP_PICK_PLOT = 0x8,
    MAP_PICK_FRONT = 0x10,
};
enum { MAP_MARKERS = 256, MAP_AMBUSH = 16, MAP_CHARACTERS = 768, MAP_VIEW_W = 512, MAP_VIEW_H = 360 };

struct MapBuildingMarker {
    int32_t object;                 // -1 none
    GebaeudeInst* building;
    float cellX, cellY, x, y;
};

struct MapPicker {
    int32_t form;                   // -1 closed
    int flags;
    int32_t mapWindow;
    PersonFilter filter;
    char caption[256];
    MapBuildingMarker buildings[MAP_MARKERS];
    int buildingCount;
    int32_t plots[MAP_MARKERS];
    int32_t ambush[MAP_AMBUSH];
    D3SceneObject* ambushObjects[MAP_AMBUSH];
    int32_t characters[MAP_CHARACTERS];
    uint32_t lastScroll;
    int scrolled;
    int32_t viewX, viewY;           // the scroll offset of the map window
};

// The callback of a pick: (result, the building or 3D object).
typedef int (*MapPickCallback)(void* result, void* where);

// The town's bitmap (map_LoadMapBitmap and map_FreeMapBitmap in town/sv_session.h):
// its size and scale, 0 without one.
int map_Width();
int map_Height();
float map_Scale();
// The scene view's navigation step: opens the map on key M and flies there.
void map_OpenTownMap();
// The picker loop: the building, person, ambush object or plot object picked last
// (by the flags), or null.
void* map_PickTarget(int flags, const PersonFilter* filter, IoTextRef caption, MapPickCallback callback,
                     void* unused);
void map_OpenMapForm(MapPicker* p);
void map_BuildMarkerList(MapPicker* p);
void map_DrawMapMarkers(MapPicker* p);
void map_CloseMapForm(MapPicker* p);
// The pixel of a marker from its super-map cell (x0, y0 the town's map offset).
void map_PlaceMarker(MapBuildingMarker* m, int32_t x0, int32_t y0);
// One coordinate of the projection: W/2 + x0 + d + sign(d) 51 |d| / (W/2), d = (cell - N/2) s.
float map_Project(float cell, int cells, float scale, int size, int32_t offset);
// The view's scroll offset clamped to 0 .. size - view (0 for a map smaller than the view).
int32_t map_ClampView(int32_t offset, int size, int view);
// The icon of a person's character marker: the crest icon of the human owner of his
// workplace (a marked human: his own), -1 none.
struct Spieler;
int32_t map_CharacterIcon(const Spieler* person, bool marked);
int map_DragScroll(MapPicker* p);
int map_EdgeScroll(MapPicker* p);
void map_AddFrame(int32_t window, int32_t graphic);
void map_MarkerName(const GebaeudeInst* building, char* out, size_t size);
// The frame graphic of a picker: the filter's, else by the flags.
int32_t map_FrameGraphic(int flags, const PersonFilter* filter);

// Fills the routing window's and the set-up's map hooks.
void map_InstallHooks();
