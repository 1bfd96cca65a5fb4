// The registration lists of the event types. Each list's types are built with
// their own modules; until a module lands its list registers nothing. The base
// and production lists live in events/types/ht_lists.cpp, list A in
// events/types/ht_standing.cpp.
#include "events/core/he_lists.h"

int he_RegisterGraveyardHandlers() { return 0; }
int he_RegisterResearchHandlers() { return 0; }
int he_RegisterAssassinHandlers() { return 0; }
int he_RegisterGypsyHandlers() { return 0; }
int he_RegisterType162() { return 0; }

int he_ExitEventsA() { return 0; }
