// Fills what the players' panels ask of the town view's contact menus.
#include "town/town_install.h"

#include "town/sv_contacts_menus.h"

void town_Install()
{
    sv_InstallContactHooks();
}
