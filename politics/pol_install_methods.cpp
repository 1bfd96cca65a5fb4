// The office queries, the application and the guild actions that the computer
// persons' office methods call through am_OfficeHooks.
#include "politics/pol_install_methods.h"

#include <algorithm>

#include "ai/am_office_hooks.h"
#include "politics/amt_guild.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"

void pol_InstallMethods()
{
    am_OfficeHooks.apply = [](const Spieler* person, int type) { return person ? amt_Bewerben(person, type) : -1; };
    am_OfficeHooks.openOffices = [](const Spieler* person, int max, AmOpenOffice* out) {
        AmtOffen open[6] = {};
        const int n = person && out ? amt_GetBewerbbareAemterOffen(person, std::min(max, 6), open) : 0;
        for (int i = 0; i < n; ++i)
            out[i] = AmOpenOffice{open[i].type, open[i].preference, open[i].rank};
        return n;
    };
    am_OfficeHooks.canGuildAction = amt_CanZunftAction;
    am_OfficeHooks.execOfficeAction = [](const Spieler* person, const AmGuildAction* action) {
        if (!action)
            return 0;
        AmGuildAction record = *action;
        return amt_ExecAmtAktion(person, &record);
    };
    am_OfficeHooks.execBuildingAction = amt_ExecGebaeudeAktion;
    am_OfficeHooks.skillCheck = amt_SkillCheck;
}
