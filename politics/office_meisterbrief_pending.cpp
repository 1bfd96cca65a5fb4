// Least form of the master-letter screen until the offices build it: nothing opens.
#include "politics/office_meisterbrief.h"

void office_ShowMeisterbrief(GebaeudeInst*) {}
