// Binds the main menu's entries to the screens of the load, network and option menus,
// and the new-game chain to the profession talents.
#include "app/menus.h"
#include "app/menus_network.h"
#include "app/menus_newgame.h"
#include "app/options_screens.h"
#include "app/options_slots.h"
#include "world/gm_beruf_talente.h"

void menu_InstallScreens()
{
    menu_MainHooks.loadGame = opt_LoadGameMenu;
    menu_MainHooks.networkMenu = menu_NetworkMenu;
    menu_MainHooks.gameOptions = opt_GameMenu;
    menu_MainHooks.gfxOptions = opt_GfxMenu;
    menu_MainHooks.soundOptions = opt_SoundMenu;
    menu_MainHooks.endScreen = opt_ShowEndScreen;
    menu_NewGameHooks.professionTalents = [](int code, uint8_t out[6]) { return gm_GetBerufTalente(out, code); };
}
