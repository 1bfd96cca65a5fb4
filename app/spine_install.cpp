// main_InstallAll: the install of every layer, lowest first, then the spine's own
// entries. Each install only fills tables; what a game or a session opens stays with
// its opening.
#include "app/spine_install.h"

#include <cstring>

#include "ai/ai_hooks.h"
#include "ai/ai_install.h"
#include "ai/ai_session.h"
#include "app/menus.h"
#include "app/ob_use_bind.h"
#include "app/options.h"
#include "app/spine_build.h"
#include "app/spine_cannons.h"
#include "app/spine_cut_services.h"
#include "app/spine_master_services.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_session.h"
#include "app/spine_sound.h"
#include "app/spine_waits.h"
#include "app/townlife_locations.h"
#include "app/trade_transport_bind.h"
#include "characters/ch_install.h"
#include "cutscenes/cut_install.h"
#include "events/he_install.h"
#include "hud/hud_install.h"
#include "politics/pol_install.h"
#include "screens/notify/msg_notify.h"
#include "screens/items/ob_items.h"
#include "screens/scr_debt.h"
#include "screens/trade_transport.h"
#include "script/groups/ecmd_install.h"
#include "sound/game/snd_install.h"
#include "town/town_install.h"
#include "world/gm_install.h"
#include "world/gm_spieler.h"
#include "world/main_savestate.h"
#include "world/save/ls_scene_section.h"

void main_InstallAll()
{
    gm_Install();
    ls_InstallSceneSection();
    main_InstallSaveStateHooks();
    ch_Install();
    hud_Install();
    snd_InstallGameSound();
    ecmd_Install();
    he_Install();
    ai_Install();
    msg_Install();
    scr_InstallDebt();
    ob_InstallItems();
    ob_RunsLocally = ai_CanRunLocally;
    // The transport screen: the top panel's pending payment, the cart transport's tests.
    trade_InstallTransport();
    main_InstallTransportHooks();
    main_InstallItemUseHooks();
    pol_Install();
    main_InstallCannonHooks();
    town_Install();
    cut_Install();
    main_InstallHudHooks();
    main_InstallCommandHooks();
    menu_InstallScreens();
    opt_InstallEventHooks();
    main_InstallLocationHooks();
    main_InstallSessionHooks();
    main_InstallEntryHooks();
    main_InstallSoundHooks();
    main_InstallCutServiceHooks();
    main_InstallSleepHooks();
    main_InstallBuildHooks();
    main_InstallMasterServices();
}
