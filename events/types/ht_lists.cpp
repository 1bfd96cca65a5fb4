// The base and production registration lists of the event types built here.
#include <initializer_list>

#include "events/core/he_lists.h"
#include "events/core/he_pool.h"
#include "events/types/ht_construction.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_production.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_watch.h"
#include "events/types/ht_workday.h"
#include "events/hooks/sv_he_types_hooks.h"

namespace {

struct TypeEntry {
    int type;
    HeHandler alloc;
    HeHandler run;
    const char* anim;       // null: no display entry
    int textId;
    int field;
};

const TypeEntry kProduction[] = {
    {HE_ABBAU, he_AllocAbbau, he_RunAbbau, "Abbau", 1281, 0},
    {HE_PRODUKTION, he_AllocProduktion, he_RunProduktion, "Produktion", 1279, 0},
    {HE_PRODUKTION_FERTIG_MSG, he_AllocProduktionFertigMsg, he_RunProduktionFertigMsg, nullptr, 0, 0},
    {HE_VORKOMMEN_SUCHEN, he_AllocVorkommenSuchen, he_RunVorkommenSuchen, "Suchen", 1280, 0},
    {HE_NEUE_VORKOMMEN_SUCHEN, he_AllocNeueVorkommenSuchen, he_RunNeueVorkommenSuchen, "Suchen", 1280, -1},
    {HE_NEUE_VORKOMMEN_SUCHEN_MSG, he_AllocNeueVorkommenSuchenMsg, he_RunNeueVorkommenSuchenMsg, nullptr, 0, 0},
    {HE_AI_WATCH_TRANSPORT, he_AllocAiWatchTransport, he_RunAiWatchTransport, nullptr, 0, 0},
    {HE_OBJEKT_BAUEN, he_AllocObjektBauen, he_RunObjektBauen, nullptr, 0, 0},
    {HE_GEBAEUDE_BAUEN, he_AllocGebaeudeBauen, he_RunGebaeudeBauen, nullptr, 0, 0},
    {HE_MAUER_BAUEN, he_AllocMauerBauen, he_RunMauerBauen, nullptr, 0, 0},
    {HE_MISSION_SUPERVISOR, he_AllocMissionSupervisor, he_RunMissionSupervisor, nullptr, 0, 0},
    {HE_MISSION_DONE_MSG, he_AllocMissionDoneMsg, he_RunMissionDoneMsg, nullptr, 0, 0},
};

// The base list in its order (none of these has a display entry).
const TypeEntry kBase[] = {
    {HE_ARBEITER_EINSTELLEN, he_AllocArbeiterEinstellen, he_RunArbeiterEinstellen, nullptr, 0, 0},
    {HE_MEISTER_EINSTELLEN, he_AllocMeisterEinstellen, he_RunMeisterEinstellen, nullptr, 0, 0},
    {HE_TRANSPORT, he_AllocTransport, he_RunTransport, nullptr, 0, 0},
    {HE_LAGERSLOTS_BAUEN, he_AllocLagerslotsBauen, he_RunLagerslotsBauen, nullptr, 0, 0},
    {HE_LAGER_ERWEITERN, he_AllocLagerErweitern, he_RunLagerErweitern, nullptr, 0, 0},
    {HE_ENTLASSEN, he_AllocEntlassen, he_RunEntlassen, nullptr, 0, 0},
    {HE_BEFOERDERN, he_AllocBefoerdern, he_RunBefoerdern, nullptr, 0, 0},
    {HE_PERSONAL_KUENDIGEN, he_AllocPersonalKuendigen, he_RunPersonalKuendigen, nullptr, 0, 0},
    {HE_PERSONAL_STEHLEN, he_AllocPersonalStehlen, he_RunPersonalStehlen, nullptr, 0, 0},
    {HE_SIM_PERSONAL, he_AllocSimPersonal, he_RunSimPersonal, nullptr, 0, 0},
    {HE_MARKT_SUPERVISOR, he_AllocMarktSupervisor, he_RunMarktSupervisor, nullptr, 0, 0},
    {HE_ROUTEN_FAHRT, he_AllocRoutenFahrt, he_RunRoutenFahrt, nullptr, 0, 0},
};

int registerList(const TypeEntry* list, int n)
{
    for (int i = 0; i < n; ++i) {
        const TypeEntry& t = list[i];
        if (he_RegisterType(t.type, t.alloc, t.run))
            return 1;
        if (t.anim && sv_HeTypesHooks.registerHeDisplay)
            sv_HeTypesHooks.registerHeDisplay(t.type, t.anim, 1, t.textId, t.field);
    }
    return 0;
}

}  // namespace

int he_RegisterBaseHandlers()
{
    ht_BindCartHooks();
    return registerList(kBase, int(sizeof kBase / sizeof kBase[0]));
}

int he_RegisterProductionHandlers()
{
    for (const TypeEntry& t : kProduction) {
        if (he_RegisterType(t.type, t.alloc, t.run))
            return 1;
        if (t.anim && sv_HeTypesHooks.registerHeDisplay &&
            !sv_HeTypesHooks.registerHeDisplay(t.type, t.anim, 1, t.textId, t.field))
            return 1;
    }
    return 0;
}

int he_ExitBaseHandlers() { return 0; }
int he_ExitProductionHandlers() { return 0; }

int ht_ProductionTypeCount() { return int(sizeof kProduction / sizeof kProduction[0]); }
int ht_ProductionType(int n) { return kProduction[n].type; }
