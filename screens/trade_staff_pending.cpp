// Least form of the transport screen until it is built: nothing opens, the calling
// contact loop goes on.
#include "screens/trade_staff_screens.h"

void trade_OpenTransportScreen(GebaeudeInst*) {}
