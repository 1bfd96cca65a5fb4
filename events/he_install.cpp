// Fills what the layers below ask of the action events.
#include "events/he_install.h"

#include "events/core/he_pool.h"
#include "world/hooks/he_town_hooks.h"

void he_Install()
{
    he_InstallHooks();
    he_InstallTownHooks();
}
