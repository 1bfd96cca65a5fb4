// Protection money: the check the thieves' orders make before they pick a target.
#include "events/core/he_protection.h"

#include "events/core/he_pool.h"
#include "hud/hud_box.h"
#include "world/gm_records.h"

int he_HasNoProtectionMsg(const GebaeudeInst* building)
{
    if (!building || !building->prot)
        return 1;
    HeSearch search{};
    const int32_t key[4] = {HE_KEY_TYPE, HE_SCHUTZGELD, HE_KEY_VALUE, building->id};
    for (HeEvent* e = he_FindFirstIn(&search, 2, key); e; e = he_FindNextIn(&search))
        if (e->state == 1) {
            hud_MessageBox(HE_TEXT_PROTECTED, 0, {io_Person(building->besitzer), building});
            return 0;
        }
    return 1;
}
