// Screens of other menus the network set-up calls (their owners build them).
#pragma once

// The load menu over "gamedata/network": 1 when chosen, its name in menu_NetGameFile.
int opt_LoadNetworkGameMenu();
