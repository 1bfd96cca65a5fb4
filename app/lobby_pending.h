// Screens of other menus the network set-up calls (their owners build them).
#pragma once

// The town choice; with the network flag 1 over the ".NET" start files. The chosen
// town is left in main_Start.town. 1 when a town was chosen.
int menu_ChooseCity(int unused, int networkFlag);
// The load menu over "gamedata/network": 1 when chosen, its name in menu_NetGameFile.
int opt_LoadNetworkGameMenu();
