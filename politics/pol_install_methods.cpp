// The office queries, the application and the guild actions that the computer
// persons' office methods call through am_OfficeHooks, and the craft hall's screens
// through pol_CivicHooks.
#include "politics/pol_install_methods.h"

#include <algorithm>

#include "ai/am_office_hooks.h"
#include "politics/amt_guild.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_civic_hooks.h"

namespace {

// Gives the person AktSpieler points to, or null when the index is outside the table or the slot
// is marked free. The civic hooks below rely on that null to do nothing.
const Spieler* player()
{
    return AktSpieler < GM_MAX_SPIELER && SpielerTab[AktSpieler].index != GM_NO_SPIELER ? &SpielerTab[AktSpieler]
                                                                                          : nullptr;
}

// The hooks' one entry for the three gates.
int canAction(int level, const Spieler* p)
{
    // A level other than 1, 2 or 3 answers 0, which means not allowed.
    return level == 1 ? amt_CanZunftAktion1(p) : level == 2 ? amt_CanZunftAktion2(p) : level == 3 ? amt_CanZunftAktion3(p) : 0;
}

}  // namespace

void pol_InstallMethods()
{
    // A null person is answered with -1 here and does not reach amt_Bewerben.
    am_OfficeHooks.apply = [](const Spieler* person, int type) { return person ? amt_Bewerben(person, type) : -1; };
    am_OfficeHooks.openOffices = [](const Spieler* person, int max, AmOpenOffice* out) {
        // The array holds 6 entries, so max is cut to 6: a caller asking for 10 gets at most 6. A
        // null person or out makes n 0, and the copy loop does not run.
        AmtOffen open[6] = {};
        const int n = person && out ? amt_GetBewerbbareAemterOffen(person, std::min(max, 6), open) : 0;
        for (int i = 0; i < n; ++i)
            out[i] = AmOpenOffice{open[i].type, open[i].preference, open[i].rank};
        return n;
    };
    am_OfficeHooks.canGuildAction = canAction;
    am_OfficeHooks.execOfficeAction = [](const Spieler* person, const AmGuildAction* action) {
        if (!action)
            return 0;
        // The caller's action is const, so the call works on a copy. Anything it writes into the
        // record stays here.
        AmGuildAction record = *action;
        return amt_ExecAmtAktion(person, &record);
    };
    am_OfficeHooks.execBuildingAction = amt_ExecGebaeudeAktion;
    am_OfficeHooks.skillCheck = amt_SkillCheck;

    // The craft hall's screens: the same actions for this machine's player.
    PolCivicHooks& h = pol_CivicHooks;
    h.canZunftAction = canAction;
    // The three numbers of r fill the action's fields in their order. The hook returns nothing, so
    // the result of the action is dropped, and without a current player nothing happens.
    h.execAmtAktion = [](const int32_t r[3]) {
        AmGuildAction a{r[0], r[1], r[2]};
        if (const Spieler* me = player())
            amt_ExecAmtAktion(me, &a);
    };
    h.execGebaeudeAktion = [](const int32_t r[3]) {
        const AmGuildAction a{r[0], r[1], r[2]};
        if (const Spieler* me = player())
            amt_ExecGebaeudeAktion(me, &a);
    };
    h.skillCheck = [](const int32_t r[3]) {
        const AmGuildAction a{r[0], r[1], r[2]};
        if (const Spieler* me = player())
            amt_SkillCheck(me, &a);
    };
}
