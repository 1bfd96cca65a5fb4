// Binds the main menu's entries to the screens of the load, network and option menus.
#include "app/menus.h"
#include "app/menus_network.h"
#include "app/options_screens.h"
#include "app/options_slots.h"

void menu_InstallScreens()
{
    menu_MainHooks.loadGame = opt_LoadGameMenu;
    menu_MainHooks.networkMenu = menu_NetworkMenu;
    menu_MainHooks.gameOptions = opt_GameMenu;
    menu_MainHooks.gfxOptions = opt_GfxMenu;
    menu_MainHooks.soundOptions = opt_SoundMenu;
    menu_MainHooks.endScreen = opt_ShowEndScreen;
}
