// Protection money: whether a building's owner pays protection for it.
#include "events/core/he_protection.h"

#include "events/core/he_pool.h"
#include "world/gm_records.h"

int he_HasNoProtectionMsg(const GebaeudeInst* building)
{
    if (!building || !building->prot)
        return 1;
    // Type data word 1 the target building, word 3 the owner's answer (1 pays).
    for (int s = 0; s < HE_POOL; ++s) {
        const HeEvent* e = he_Slot(s);
        if (e && e->type == HE_SCHUTZGELD && he_DataWord(e, 1) == building->id && he_DataWord(e, 3) == 1)
            return 0;
    }
    return 1;
}
