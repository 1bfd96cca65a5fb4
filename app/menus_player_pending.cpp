// Until the player screens are built.
#include "app/menus_player.h"

int menu_ChoosePlayer(uint32_t, int) { return 0; }
int menu_ChooseCharacterIntro(int) { return -1; }
int menu_FillProfessionList(uint32_t) { return 0; }
int menu_ChooseParents(int) { return 0; }
