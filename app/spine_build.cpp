// Fills the town map's seam with the offices' building filter and person chooser.
#include "app/spine_build.h"

#include "politics/offices/office_chooser.h"
#include "politics/offices/office_filter.h"
#include "town/map_hooks.h"

void main_InstallBuildHooks()
{
    map_Hooks.buildingPasses = office_BuildingPassesFilter;
    map_Hooks.pickPersonOfGebaeude = office_PickPersonOfGebaeude;
}
