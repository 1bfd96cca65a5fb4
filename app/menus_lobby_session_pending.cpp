// Least form of the lobby until its screen is built: the game starts at once.
#include "app/menus_lobby.h"

int newgame_PlayerSetup()
{
    return 0;
}
