// Least form of the location loops until their module lands: nothing is entered.
#include "town/lc_dispatch.h"

void lc_LocationDispatchRoom(GebaeudeInst*, int32_t) {}
void lc_LocationDispatchSite(GebaeudeInst*) {}
void lc_LocationDispatchObject(ObjektInst*) {}
