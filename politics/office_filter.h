// The offices' building filter and the person chooser of a building, as the town
// map's target picker uses them.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct PersonFilter;

// Whether the building passes the filter for the person (index): the category mask,
// the occupancy mode (0 any, 1 no owner, 2 has an owner, 3 own or none, 4 own, 5 not
// own, 6 another's, 7 another's but not the town's), the owner exclusion, and the
// high word's bits 30 (public buildings out) and 31 (flag 0x1 out). 1 or 0.
int office_BuildingPassesFilter(int person, const PersonFilter* filter, const GebaeudeInst* building);
// Least form of the person chooser: the building's user, else its owner (null none);
// a callback gets (person, building).
void* office_PickPersonOfGebaeude(GebaeudeInst* building, const PersonFilter* filter, const char* caption,
                                  int (*callback)(void* result, void* where));
