// Least forms of the transport screen and the staff books until their screens are
// built: nothing opens, the calling contact loop goes on.
#include "screens/trade_staff_screens.h"

void trade_OpenTransportScreen(GebaeudeInst*) {}
void staff_PersonalBook(GebaeudeInst*, const char*) {}
void staff_SoeldnerBook(GebaeudeInst*, const char*) {}
