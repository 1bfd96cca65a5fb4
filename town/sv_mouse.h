// Clicks in the 3D view: the clicked thing of the frame, the quick jump to a
// contact point, the orders to selected persons (walk, go into a room, patrol)
// and the drag frame that selects several persons at once.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

// The clicked state of this frame (cleared at the start of sv_HandleObjects); the
// clicked scene object itself is sv_ClickedObject.
struct SvClickState {
    GebaeudeInst* building;
    ObjektInst* object;
    int32_t person;             // person table index, -1 none
    ObjektInst* gateRoom;
};
extern SvClickState sv_Clicked;

// A jump to a place that ends with a click on one of its contacts.
struct SvQuickJump {
    int32_t pending;
    GebaeudeInst* building;
    ObjektInst* room;           // none: any room
    char contactName[64];       // empty: no click on arrival
};
extern SvQuickJump QuickJump;

// The drag frame, corners in screen pixels inside the 3D viewport.
struct SvDragFrame {
    int32_t active;
    int32_t x0, y0;             // where it began
    int32_t x1, y1;             // the moving corner
};
extern SvDragFrame sv_Drag;

// The 3D viewport in pixels: left, top, right, bottom (exclusive).
void sv_ViewportRect(int32_t rect[4]);

void sv_BeginDragFrame();
void sv_EndDragFrame();
// The walk order's target cell: the first of the eight offsets around the cell
// under the mouse (scaled to 50 units) that lies inside the grid and is walkable
// (neither 0 nor 13), else the cell under the mouse itself.
struct D3SuperMap;
void sv_WalkTargetCell(const D3SuperMap* grid, int column, int row, int* outColumn, int* outRow);
void sv_SendSelectedToBuilding();
