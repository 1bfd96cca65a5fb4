// The person and building tests of the person filter, shared by the person chooser,
// the town map's target picker and the computer characters' searches.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct PersonFilter;

// Whether the person (index) passes the filter as the viewer (index) sees him: never
// the viewer himself, a free slot, an absent person or the town's own person; then the
// excluded persons (option 0x2, also without flag bits), the bits of personFlags and
// the favour window.
// 1 passes, 0 fails. The last argument is not read.
int office_PersonPassesFilter(int viewer, int person, const PersonFilter* filter, int unused = 0);
// The town-map picker's building test for the viewer (index): the category masks
// (high bit 30 leaves out the public categories, bit 31 locked buildings), the
// occupancy mode (0 any, 1 no owner, 2 an owner, 3 the viewer or none, 4 the viewer,
// 5 not the viewer, 6 another person, 7 another person but not the town) and the
// excluded owners (option 0x1). 1 or 0; 1 without a filter, 0 without building or viewer.
int office_BuildingPassesFilter(int viewer, const PersonFilter* filter, const GebaeudeInst* building);
// The computer characters' variant: true without a filter or without any mask bit and
// occupancy; no public-category exclusion; bit 31 leaves out a locked building only
// while it holds stock; otherwise the same category, occupancy and owner tests.
int office_MatchesBuildingFilter(int viewer, const PersonFilter* filter, const GebaeudeInst* building);
