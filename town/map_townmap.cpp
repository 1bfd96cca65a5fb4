// The town map. Least form: the map screen is not built, so nothing opens.
#include "town/map_townmap.h"

void map_OpenTownMap() {}
