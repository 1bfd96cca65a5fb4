// Least forms of the screens the turn opens: nothing is shown. The smoke marks the
// building's smoke as running so that the day and night switching can be followed.
#include "town/lc_townview_pending.h"

#include "town/lc_townview.h"
#include "world/gm_records.h"

void sv_StartSmoke(GebaeudeInst* building)
{
    if (building && lpGebaeudeINST && building >= lpGebaeudeINST && building < lpGebaeudeINST + GM_MAX_GEBAEUDE)
        sv_SmokeScript[building - lpGebaeudeINST] = building->id;
}

void lc_ContactMarkt(GebaeudeInst*) {}
void pnl_ChooseWappen() {}

int32_t kampf_GetRechte(const Spieler*, const Spieler*)
{
    return 0;
}
