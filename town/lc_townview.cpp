#include "town/lc_townview.h"

void lc_RunTownView() {}
