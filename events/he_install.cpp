// Fills what the layers below ask of the action events, and the events' own tables
// of the scene and the builder scripts.
#include "events/he_install.h"

#include "events/core/he_gfx.h"
#include "events/core/he_periodic.h"
#include "events/core/he_persons.h"
#include "events/core/he_pool.h"
#include "events/types/ht_construction.h"
#include "events/types/ht_death.h"
#include "events/types/ht_society.h"
#include "world/gm_hooks.h"
#include "world/hooks/he_setup_hooks.h"
#include "world/hooks/he_town_hooks.h"
#include "world/hooks/he_unit_hooks.h"

void he_Install()
{
    he_InstallHooks();
    he_InstallTownHooks();
    he_InstallPersonsHooks();
    he_SetupHooks.ensureImmigration = he_EnsureImmigration;
    he_SetupHooks.ensureBard = he_EnsureBard;
    he_SetupHooks.ensureEvent122 = he_EnsureEvent122;
    he_SetupHooks.ensureServices = he_EnsureServices;
    he_UnitHooks.stammtischMember = he_StammtischMember;
    he_BindGfxHooks();
    ht_BindBuildHooks();
    // A life that runs out asks for the full death.
    gm_Hooks.todesEvent = he_RequestKillPlayer;
}
