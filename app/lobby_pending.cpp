// Least forms of the town choice and the network load menu until their screens land.
#include "app/lobby_pending.h"

#include "base/error.h"

int opt_LoadNetworkGameMenu()
{
    err_LogText("opt_LoadNetworkGameMenu(): not available");
    return 0;
}
