// The location loops: a building's interior room by room, a site's outdoor scene,
// and the close-up scene of one object inside a site.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

// The room loop: enters the building at the room of the prototype.
void lc_LocationDispatchRoom(GebaeudeInst* building, int32_t roomProt);
// The site loop.
void lc_LocationDispatchSite(GebaeudeInst* building);
// The object loop, inside the current site.
void lc_LocationDispatchObject(ObjektInst* object);
