// The base and production registration lists of the event types built here.
#include <initializer_list>

#include "events/core/he_lists.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/types/ht_ambush.h"
#include "events/types/ht_burglary.h"
#include "events/types/ht_citywatch.h"
#include "events/types/ht_construction.h"
#include "events/types/ht_covert.h"
#include "events/types/ht_death.h"
#include "events/types/ht_fire.h"
#include "events/types/ht_hints.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_kidnap.h"
#include "events/types/ht_production.h"
#include "events/types/ht_property.h"
#include "events/types/ht_spionage.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_watch.h"
#include "events/types/ht_workday.h"
#include "events/hooks/sv_he_types_hooks.h"

namespace {

// Feeds three constant tables into the event core at start-up. Each base or production row pairs a
// type number with its alloc and run handlers and goes through he_RegisterType; the display rows
// go through an optional hook instead. The two handler registrations stop at the first refusal and
// return 1, or return 0 once the whole list is in, while he_RegisterDisplays returns a sum rather
// than a status. The base registration also binds the cart hooks before its list and shuffles the
// hints after it. Small accessors at the end give out the tables' sizes and type numbers by index.
struct TypeEntry {
    int type;
    HeHandler alloc;
    HeHandler run;
};

// The display entries of the action types, in the order the scene view walks them.
struct DisplayEntry {
    // The rows below give this as a bare number, not through the HE_ enumerators, so renumbering
    // an event type must be repeated here by hand. The row with 60, for example, belongs to
    // HE_ENTFUEHREN.
    int type;
    const char* anim;       // null: no role script
    int workingHours;
    int symbol;
    int protoPos;
};

// Row order is data: he_RegisterDisplays hands the rows over from top to bottom, so an inserted or
// moved row shifts what the scene view walks. Not every type has a row; of the kidnapping types 60
// to 62 only 60 does.
const DisplayEntry kDisplays[] = {
    {67, nullptr, 0, 1287, -1},       {97, nullptr, 0, 1287, -1},        {98, nullptr, 0, 1294, -1},
    {100, nullptr, 0, 1287, -1},      {101, nullptr, 0, 1287, -1},       {20, nullptr, 1, 1280, 2},
    {21, "Getier", 1, 1280, 2},       {22, "Trainieren", 0, 1289, -1},   {40, nullptr, 1, 1279, 16},
    {60, nullptr, 0, 1284, -1},       {63, nullptr, 0, 1290, -1},        {64, nullptr, 0, 1283, -1},
    {72, nullptr, 0, 1282, -1},       {73, nullptr, 0, 1290, -1},        {108, "Heilen", 0, 1285, -1},
    {117, nullptr, 0, 1282, -1},      {3, "Abbau", 1, 1281, 0},          {4, "Produktion", 1, 1279, 0},
    {8, "Suchen", 1, 1280, 0},        {9, "Suchen", 1, 1280, -1},        {149, "erforschen", 1, 1280, -1},
    {150, "erforschen", 1, 1280, -1}, {141, "grabpflege", 1, 1299, -1},  {140, "Rohstoffsuchen", 1, 1280, 0},
    {143, "Upgraden", 0, 1298, -1},   {138, nullptr, 0, 1300, -1},       {136, nullptr, 0, 1297, -1},
    {161, nullptr, 0, 1295, -1},
};

// Its own table, so that the production types can be registered without the base list. Alloc and
// run of a row must belong to the same type, because nothing here checks the pairing.
const TypeEntry kProduction[] = {
    {HE_ABBAU, he_AllocAbbau, he_RunAbbau},
    {HE_PRODUKTION, he_AllocProduktion, he_RunProduktion},
    {HE_PRODUKTION_FERTIG_MSG, he_AllocProduktionFertigMsg, he_RunProduktionFertigMsg},
    {HE_VORKOMMEN_SUCHEN, he_AllocVorkommenSuchen, he_RunVorkommenSuchen},
    {HE_NEUE_VORKOMMEN_SUCHEN, he_AllocNeueVorkommenSuchen, he_RunNeueVorkommenSuchen},
    {HE_NEUE_VORKOMMEN_SUCHEN_MSG, he_AllocNeueVorkommenSuchenMsg, he_RunNeueVorkommenSuchenMsg},
    {HE_AI_WATCH_TRANSPORT, he_AllocAiWatchTransport, he_RunAiWatchTransport},
    {HE_OBJEKT_BAUEN, he_AllocObjektBauen, he_RunObjektBauen},
    {HE_GEBAEUDE_BAUEN, he_AllocGebaeudeBauen, he_RunGebaeudeBauen},
    {HE_MAUER_BAUEN, he_AllocMauerBauen, he_RunMauerBauen},
    {HE_MISSION_SUPERVISOR, he_AllocMissionSupervisor, he_RunMissionSupervisor},
    {HE_MISSION_DONE_MSG, he_AllocMissionDoneMsg, he_RunMissionDoneMsg},
};

// The base list in its order (the display entries of its types come with
// he_RegisterDisplays, in the same order).
const TypeEntry kBase[] = {
    {HE_UPGRADE_DUMMY, he_AllocUpgradeDummy, he_RunUpgradeDummy},
    {HE_ARBEITER_EINSTELLEN, he_AllocArbeiterEinstellen, he_RunArbeiterEinstellen},
    {HE_MEISTER_EINSTELLEN, he_AllocMeisterEinstellen, he_RunMeisterEinstellen},
    {HE_TRANSPORT, he_AllocTransport, he_RunTransport},
    {HE_REPARATUR, he_AllocReparatur, he_RunReparatur},
    {HE_MESSAGEBOX, he_AllocMessagebox, he_RunMessagebox},
    {HE_LAGERSLOTS_BAUEN, he_AllocLagerslotsBauen, he_RunLagerslotsBauen},
    {HE_LAGER_ERWEITERN, he_AllocLagerErweitern, he_RunLagerErweitern},
    {HE_KRAEUTER_SAMMELN, he_AllocKraeuterSammeln, he_RunKraeuterSammeln},
    {HE_GETIER_FANGEN, he_AllocGetierFangen, he_RunGetierFangen},
    {HE_SPIELER_TRAINIEREN, he_AllocSpielerTrainieren, he_RunSpielerTrainieren},
    {HE_GEHEIM_TREFFEN, he_AllocGeheimTreffen, he_RunGeheimTreffen},
    {HE_SABOTAGE, he_AllocSabotage, he_RunSabotage},
    {HE_SPIONAGE, he_AllocSpionage, he_RunSpionage},
    {HE_PRUEGEL, he_AllocPruegel, he_RunPruegel},
    {HE_GEB_VERKAUFEN, he_AllocGebVerkaufen, he_RunGebVerkaufen},
    {HE_GEB_RENOVIEREN, he_AllocGebRenovieren, he_RunGebRenovieren},
    {HE_GEB_UPGRADEN, he_AllocGebUpgraden, he_RunGebUpgraden},
    {HE_GEB_ABREISSEN, he_AllocGebAbreissen, he_RunGebAbreissen},
    {HE_GEB_KAUFANGEBOT, he_AllocGebKaufangebot, he_RunGebKaufangebot},
    {HE_GEB_RAUM_UPGRADEN, he_AllocGebRaumUpgraden, he_RunGebRaumUpgraden},
    {HE_KREDIT, he_AllocKredit, he_RunKredit},
    {HE_MEISTER_PRUEFUNG, he_AllocMeisterPruefung, he_RunMeisterPruefung},
    {HE_MEISTER_PRUEFUNG_MSG, he_AllocMeisterPruefungMsg, he_RunMeisterPruefungMsg},
    {HE_MEISTER_BESTANDEN, he_AllocMeisterBestanden, he_RunMeisterBestanden},
    {HE_GELDBOTE, he_AllocGeldbote, he_RunGeldbote},
    {HE_ERNTEN, he_AllocErnten, he_RunErnten},
    {HE_ENTLASSEN, he_AllocEntlassen, he_RunEntlassen},
    {HE_BEFOERDERN, he_AllocBefoerdern, he_RunBefoerdern},
    {HE_PERSONAL_KUENDIGEN, he_AllocPersonalKuendigen, he_RunPersonalKuendigen},
    {HE_PERSONAL_STEHLEN, he_AllocPersonalStehlen, he_RunPersonalStehlen},
    {HE_GELAGE, he_AllocGelage, he_RunGelage},
    {HE_KERKER_MEISTER_BESTECHEN, he_AllocKerkerMeisterBestechen, he_RunKerkerMeisterBestechen},
    {HE_SIM_PERSONAL, he_AllocSimPersonal, he_RunSimPersonal},
    {HE_MARKT_SUPERVISOR, he_AllocMarktSupervisor, he_RunMarktSupervisor},
    {HE_ENTFUEHREN, he_AllocEntfuehren, he_RunEntfuehren},
    {HE_SPIELER_ENTFUEHRT, he_AllocSpielerEntfuehrt, he_RunSpielerEntfuehrt},
    {HE_LOESEGELD, he_AllocLoesegeld, he_RunLoesegeld},
    {HE_EINBRUCH, he_AllocEinbruch, he_RunEinbruch},
    {HE_GEB_SPIONAGE, he_AllocGebSpionage, he_RunGebSpionage},
    {HE_UEBERFALL, he_AllocUeberfall, he_RunUeberfall},
    {HE_ANGRIFF, he_AllocAngriff, he_RunAngriff},
    {HE_EVT_GROSS_BRAND, he_AllocGrossBrand, he_RunGrossBrand},
    {HE_EVT_BRAND, he_AllocBrand, he_RunBrand},
    {HE_EVT_WIRBELSTURM, he_AllocWirbelsturm, he_RunWirbelsturm},
    {HE_HEILEN, he_AllocHeilen, he_RunHeilen},
    {HE_INIT_BETRIEB, he_AllocInitBetrieb, he_RunInitBetrieb},
    {HE_DIE_PLAYER, he_AllocDiePlayer, he_RunDiePlayer},
    {HE_KILL_PLAYER, he_AllocKillPlayer, he_RunKillPlayer},
    {HE_NACHTWAECHTER, he_AllocNachtwaechter, he_RunNachtwaechter},
    {HE_RAUBZUG, he_AllocRaubzug, he_RunRaubzug},
    {HE_MEISTER_ERINNERUNG, he_AllocMeisterErinnerung, he_RunMeisterErinnerung},
    {HE_HILFE_EREIGNISSE, he_AllocHilfeEreignisse, he_RunHilfeEreignisse},
    {HE_TIPPS, he_AllocTipps, he_RunTipps},
    {HE_DEMO_RUNDGANG, he_AllocDemoRundgang, he_RunDemoRundgang},
    {HE_ROUTEN_FAHRT, he_AllocRoutenFahrt, he_RunRoutenFahrt},
};

// The array decays to a pointer here, so n must be the true row count of the list. Rows before a
// refused one stay registered and rows after it are not tried; nothing is rolled back.
int registerList(const TypeEntry* list, int n)
{
    for (int i = 0; i < n; ++i) {
        const TypeEntry& t = list[i];
        // A nonzero result means that the type was refused.
        if (he_RegisterType(t.type, t.alloc, t.run))
            return 1;
    }
    return 0;
}

}  // namespace

// Returns 0 when the whole base list is registered and 1 otherwise. On failure the hints are not
// shuffled, but the cart hooks stay bound.
int he_RegisterBaseHandlers()
{
    // Bound ahead of the list, so the hooks are in place before any handler from it is registered.
    ht_BindCartHooks();
    // The row count comes from the array itself, so a new row in kBase needs no second change
    // here.
    if (registerList(kBase, int(sizeof kBase / sizeof kBase[0])))
        return 1;
    // A new order of the hints for every game.
    he_ShuffleHints();
    return 0;
}

// Follows the same rule as registerList, stopping with 1 at the first refusal and keeping the
// earlier rows. It binds no hooks and shuffles no hints.
int he_RegisterProductionHandlers()
{
    for (const TypeEntry& t : kProduction) {
        if (he_RegisterType(t.type, t.alloc, t.run))
            return 1;
    }
    return 0;
}

// Unlike the handler registrations, 0 is not the sign of success here: the result adds up what the
// hook returned for each row. A refusal does not end the loop, so the later rows still get their
// turn.
int he_RegisterDisplays()
{
    int n = 0;
    // The hook may be unset; then no row is handed over and the sum is 0.
    if (!sv_HeTypesHooks.registerHeDisplay)
        return 0;
    // A refused entry is logged by the table; the types stay usable.
    for (const DisplayEntry& d : kDisplays)
        n += sv_HeTypesHooks.registerHeDisplay(d.type, d.anim, d.workingHours, d.symbol, d.protoPos);
    return n;
}

int ht_DisplayEntryCount() { return int(sizeof kDisplays / sizeof kDisplays[0]); }
// There is no range check: n must run from 0 to ht_DisplayEntryCount() - 1. Index 0 gives 67, the
// first row's type.
int ht_DisplayEntryType(int n) { return kDisplays[n].type; }

// Nothing is undone on exit; the 0 matches the success value of the registrations.
int he_ExitBaseHandlers() { return 0; }
int he_ExitProductionHandlers() { return 0; }

int ht_BaseTypeCount() { return int(sizeof kBase / sizeof kBase[0]); }
// Follows table order, which is also registration order; n must stay below ht_BaseTypeCount().
int ht_BaseType(int n) { return kBase[n].type; }

int ht_ProductionTypeCount() { return int(sizeof kProduction / sizeof kProduction[0]); }
// The same bound applies with ht_ProductionTypeCount(); index 0 gives HE_ABBAU.
int ht_ProductionType(int n) { return kProduction[n].type; }
