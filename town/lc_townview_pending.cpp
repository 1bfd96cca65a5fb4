// Least forms of the screens the turn opens: nothing is shown.
#include "town/lc_townview_pending.h"

#include "town/lc_townview.h"
#include "world/gm_records.h"

void pnl_ChooseWappen() {}
void lc_BuildingOptions(GebaeudeInst*) {}
void lc_BuildingOptionsForeign(GebaeudeInst*) {}

int32_t kampf_GetRechte(const Spieler*, const Spieler*)
{
    return 0;
}
