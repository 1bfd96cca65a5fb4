// The first registration list: the town's society (gatherings, trials, courtship and
// family, the sweeps and the immigration), the city watch, politics and intrigue, and the
// standing event a new game and the round end make sure of whose round is not built yet,
// the bard (107): it lives in the pool as a shared event of the machine that asked for it
// and comes round once a day at 06:00, its next time sent to every machine with command
// 29; it does nothing on its round.
#include "events/core/he_lists.h"
#include "events/core/he_pool.h"
#include "events/types/ht_citywatch.h"
#include "events/types/ht_intrigue.h"
#include "events/types/ht_society.h"
#include "events/core/he_protection.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/gm_time.h"
#include "world/hooks/he_command_hooks.h"

namespace {

enum : int { T_BARDE = 107 };
enum : uint16_t { ROUND_HOUR = 6 };

// Every machine starts the event alike from its request's due time.
void allocStanding(HeEvent* e)
{
    e->runTime = e->startTime;
}

// The first 06:00 after now.
GameTime nextRound()
{
    GameTime t{Jetzt.tag, ROUND_HOUR, 0, 0};
    if (gm_CompareTime(&t, &Jetzt) <= 0)
        t.tag += 1;
    return t;
}

void runStanding(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (!(e->flags & HE_F_NETWORK))
        return;     // a copy follows its owner's command 29
    if (e->pendingCmd != -1) {
        if (cm_GetCmdState(e->pendingCmd) == 0)
            return;
        e->pendingCmd = -1;
    }
    HeUpdateFields f;
    if (!he_CommandHooks.updateFields || !he_CommandHooks.updateFields(he_Handle(e), &f))
        return;
    f.runTime = nextRound();
    e->pendingCmd = cm_RequestSetHEFields(1, &f);
}

}  // namespace

int he_RegisterEventsA()
{
    struct Row {
        int type;
        HeHandler alloc, run;
    };
    // In the list's order; the display entries come with he_RegisterDisplays.
    const Row rows[] = {
        {HE_SITZUNG, he_AllocSitzung, he_RunSitzung},
        {HE_STAMMTISCH_MSG, he_AllocStammtischMsg, he_RunStammtischMsg},
        {HE_STAMMTISCH, he_AllocStammtisch, he_RunStammtisch},
        {HE_GOTTESDIENST, he_AllocGottesdienst, he_RunGottesdienst},
        {HE_PROZESS, he_AllocProzess, he_RunProzess},
        {HE_WERBUNG, he_AllocWerbung, he_RunWerbung},
        {HE_STREIFE, he_AllocStreife, he_RunStreife},
        {HE_RAZZIA, he_AllocRazzia, he_RunRazzia},
        {HE_ESKORTE_VERHINDERN, he_AllocEskorteVerhindern, he_RunEskorteVerhindern},
        {HE_GELDSTRAFE, he_AllocGeldstrafe, he_RunGeldstrafe},
        {HE_PRANGER, he_AllocPranger, he_RunPranger},
        {HE_NACHWUCHS, he_AllocNachwuchs, he_RunNachwuchs},
        {HE_BERUFSAUSBILDUNG, he_AllocBerufsausbildung, he_RunBerufsausbildung},
        {HE_UNI, he_AllocUni, he_RunUni},
        {HE_TALENT_SPIELER, he_AllocTalentSpieler, he_RunTalentSpieler},
        {HE_UMLAND_PATROL, he_AllocUmlandPatrol, he_RunUmlandPatrol},
        {HE_SIM_UNFALL, he_AllocSimUnfall, RunSimUnfall},
        {HE_SIM_WIRTSHAUS, he_AllocSimWirtshaus, he_RunSimWirtshaus},
        {T_BARDE, allocStanding, runStanding},
        {HE_SIM_EINWANDERUNG, he_AllocSimEinwanderung, he_RunSimEinwanderung},
        {HE_SIM_KRANKHEITEN, he_AllocSimKrankheiten, RunSimKrankheiten},
        // Politics and intrigue.
        {HE_DROHEN_MSG, he_AllocDrohenMsg, he_RunDrohenMsg},
        {HE_DROHEN, he_AllocDrohen, he_RunDrohen},
        {HE_ANSCHWAERZEN_MSG, he_AllocAnschwaerzenMsg, he_RunAnschwaerzenMsg},
        {HE_BUCH_SCHREIBEN, he_AllocBuchSchreiben, he_RunBuchSchreiben},
        {HE_PAMPHLET, he_AllocPamphlet, he_RunPamphlet},
        {HE_ERPRESSUNG, he_AllocErpressung, he_RunErpressung},
        {HE_BELEIDIGUNG_MSG, he_AllocBeleidigungMsg, he_RunBeleidigungMsg},
        {HE_BELEIDIGUNG, he_AllocBeleidigung, he_RunBeleidigung},
        {HE_FURCHT_EINFLOESSEN, he_AllocFurchtEinfloessen, he_RunFurchtEinfloessen},
        {HE_TASCHENDIEB, he_AllocTaschendieb, he_RunTaschendieb},
        {HE_SCHUTZGELD_MSG, he_AllocSchutzgeldMsg, he_RunSchutzgeldMsg},
        {HE_SCHUTZGELD, he_AllocSchutzgeld, he_RunSchutzgeld},
        {HE_BETRIEBS_PRUEFUNG, he_AllocBetriebsPruefung, he_RunBetriebsPruefung},
        {HE_TITEL_VERGABE, he_AllocTitelVergabe, he_RunTitelVergabe},
        {HE_AMT_VERGABE, he_AllocAmtVergabe, he_RunAmtVergabe},
        {HE_SIM_POLITIKER, he_AllocSimPolitiker, he_RunSimPolitiker},
        {HE_AMT_KANDIDATEN, he_AllocAmtKandidaten, he_RunAmtKandidaten},
        {HE_REICHSAMT_VERGABE, he_AllocReichsamtVergabe, he_RunReichsamtVergabe},
    };
    for (const Row& r : rows)
        if (he_RegisterType(r.type, r.alloc, r.run))
            return 1;
    return 0;
}
