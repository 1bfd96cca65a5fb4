// The room tree of a building: the rooms that can follow a room in its prototype's
// list, their prerequisites, their depth and place in a panel, and each room's state.
// The panel that draws it is client presentation (town/gm_room_panel.h).
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

enum : int { GM_ROOMTREE_MAX = 64 };
enum : uint8_t {
    GM_RAUM_UNMOEGLICH = 0, GM_RAUM_GEBAUT = 1, GM_RAUM_BAUBAR = 2, GM_RAUM_IM_BAU = 3, GM_RAUM_NEU = 255,
};

struct GmRoomEntry {
    uint16_t raum;              // object prototype
    uint16_t voraus[2];         // prerequisites (0 none)
    uint16_t tiefe;             // 0xffff until computed
    int32_t x, y;
    int32_t rahmen, rahmenBild, raumBild, balkenBild, titel;   // interface handles, -1 none
    uint8_t zustand;
};

struct GmRoomTree {
    GmRoomEntry e[GM_ROOMTREE_MAX];
    int anzahl;
    int ebeneStart[GM_ROOMTREE_MAX + 1];
    int ebenen;
};

// The tree laid out for the panel (one static tree).
GmRoomTree& gm_RoomTree();
// Lays out the rooms that follow the room in the building prototype's list in a
// window of width x height: 0, or 1 when there is nothing to show (the room not in
// the list, no rooms after it, or no room without prerequisites).
int gm_LayoutRoomTree(const GebaeudeInst* building, const ObjektInst* room, int width, int height);
// Depth of an entry (memoised; a room met again while its depth is computed counts 0).
int gm_GetRoomTreeDepth(int entry);
// The state of an entry: built, being built, can be built or not possible. grey(i)
// tells whether entry i's picture is drawn grey (for rooms of kind 6); may be null.
uint8_t gm_RoomTreeState(GebaeudeInst* building, ObjektInst* room, int entry, bool (*grey)(int entry));
// The construction event of an entry (type 2, or 12 for kind 6), 0 none.
uint32_t gm_RoomTreeEvent(const GebaeudeInst* building, const ObjektInst* room, int entry);
// The elapsed share of a construction event's running time: (now - due) over
// (next run - due); 0 without the event, 1 for a span of zero.
float gm_RoomTreeProgress(uint32_t event);
