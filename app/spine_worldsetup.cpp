// The spine's services of the world set-up: loading progress, the machines'
// synchronisation and the message pump of the set-up's waits.
#include "world/hooks/main_setup_hooks.h"
#include "app/spine.h"
#include "app/spine_loading.h"
#include "app/spine_pending.h"
#include "app/spine_waits.h"

void main_InstallSetupHooks()
{
    main_SetupHooks.setLoadingProgress = main_SetLoadingProgress;
    main_SetupHooks.networkSync = sv_NetworkSync;
    main_SetupHooks.pumpMessages = [] { main_PumpMessages(); };
    main_SetupHooks.quitRequested = [] { return main_QuitRequested != 0; };
}
