// gm_Install: what the model's opening fills, filled once at the program's start too.
#include "world/gm_install.h"

#include "world/gm_avatar.h"
#include "world/gm_route.h"
#include "world/init_stadt.h"
#include "world/stat_tax.h"

void gm_Install()
{
    init_OpenStadt();
    gm_OpenAvatare();
    stat_OpenSave();
    rt_Open();
}
