// Which place the scene view shows: the building whose room is shown, the outdoor
// site, the room (or an object scene's object), and what the local player may do
// there; the building and object last flown to or clicked in the town.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

extern GebaeudeInst* sv_CurBuilding;
extern GebaeudeInst* sv_CurSite;
extern ObjektInst* sv_CurRoom;
// gm_GetRechte of the current player at the place: 0x200 contact points, 0x800 orders,
// 0x1000 looking around, 0x10 management. Follows the place one frame later.
extern uint16_t sv_LocationRights;
extern GebaeudeInst* sv_LocationBuilding;
extern ObjektInst* sv_LocationObject;
// The next right click or click on empty ground leaves the location.
extern uint8_t sv_LeavePending;

// The rights step of the frame: recomputed (and the contact table emptied) when the
// place changed since the last frame or a recomputation was asked for.
void sv_UpdateLocationRights();
void sv_MarkRightsDirty();
// Forgets the location building and object and the click state, and releases the
// carts of the site (or, without building and site, of the first building of prototype 68).
void sv_LeaveLocation();
// The session's start and end: no place shown.
void sv_ClearLocation();
// Fills the place readers of the panels, the sound and the model.
void sv_InstallLocationHooks();
