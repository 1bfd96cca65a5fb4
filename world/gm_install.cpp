// gm_Install: what the model's opening fills, filled once at the program's start too.
#include "world/gm_install.h"

#include "world/ahm_labor.h"
#include "world/gm_avatar.h"
#include "world/gm_markt.h"
#include "world/gm_rechte.h"
#include "world/gm_route.h"
#include "world/gm_storage.h"
#include "world/gv_friedhof.h"
#include "world/init_city.h"
#include "world/init_scene.h"
#include "world/init_stadt.h"
#include "world/lobby.h"
#include "world/ob_item_table.h"
#include "world/save/ls_file.h"
#include "world/stat_city.h"

// Calls the opening function of one model module after another, from the town, scene and city
// set-up through markets, statistics and the laboratory to the savegame, and registers the lobby
// last. No step reports a result, so the caller learns of no failure.
void gm_Install()
{
    init_OpenStadt();
    init_OpenScenes();
    init_OpenCities();
    gm_OpenAvatare();
    gm_OpenRechte();
    gm_OpenStorage();
    gm_OpenMaerkte();
    stat_Open();
    rt_Open();
    gv_Open();
    ahm_OpenLabor();
    ob_OpenItems();
    ls_Open();
    lobby_Register();
}
