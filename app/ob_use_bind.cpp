// The item use's hook table bound to the family chooser, the law table and the combat
// weapons.
#include "app/ob_use_bind.h"

#include "cutscenes/kampf_records.h"
#include "politics/core/gs_tables.h"
#include "politics/offices/office_chooser.h"
#include "screens/items/ob_use_hooks.h"
#include "world/gm_records.h"

namespace {

int chooseChild(int prompt)
{
    const Spieler* s = office_ChooseFamilyChild(prompt, 0);
    return s ? int(s->index) : -1;
}

int yesNoLaws(int* out, int capacity)
{
    int n = 0;
    StraftatTyp t;
    for (int i = 0; n < capacity && gs_GetStraftatTyp(i, &t); ++i)
        if (t.kind == 2 && t.op != 0 && t.gesetz != 0)
            out[n++] = i;
    return n;
}

int armed(const Spieler* s)
{
    const KampfWaffe* w = s ? kampf_GetWaffe(s) : nullptr;
    return w && w->prot != 0 ? 1 : 0;
}

}  // namespace

void main_InstallItemUseHooks()
{
    ob_UseHooks.chooseChild = chooseChild;
    ob_UseHooks.yesNoLaws = yesNoLaws;
    ob_UseHooks.armed = armed;
}
