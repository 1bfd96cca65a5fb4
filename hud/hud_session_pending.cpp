// Least form until the local player slots are built.
#include "hud/hud_session.h"

void newgame_SetupLocalPlayers() {}
