// Fills the time command's character steps, the model's and the savegame's seams of
// the computer characters, the round end's trait draw and the production settings.
#include "events/hooks/soc_event_hooks.h"
#include "ai/ai_session.h"
#include "ai/ai_interact.h"
#include "ai/ai_install.h"

#include <cstring>

#include "ai/ai_cut_hooks.h"
#include "ai/ai_data_file_init.h"
#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "ai/ai_staff_query.h"
#include "ai/am_planner.h"
#include "ai/am_roundend_hooks.h"
#include "ai/hp_prod_settings.h"
#include "ai/ai_interact.h"
#include "ai/amt_contacts.h"
#include "ai/aip_private.h"
#include "events/hooks/ai_event_hooks.h"
#include "world/gm_spieler.h"
#include "world/cm_hooks.h"
#include "world/gm_records.h"
#include "world/hooks/ai_model_hooks.h"
#include "world/hooks/pol_civic_hooks.h"
#include "world/save/ls_hooks.h"

namespace {

void evaluateSlot(int slot)
{
    if (slot >= 0 && slot < GM_MAX_SPIELER)
        ai_EvaluateMaster(&SpielerTab[slot]);
}

// A new person (a slot possibly used before) starts with no plan.
void newPerson(Spieler* s)
{
    ai_PlanOf(s) = AiPersonPlan{};
    ai_ResetMasterState(s);
}

void getState(uint8_t out[24])
{
    std::memcpy(out, &ai_Scheduler, 24);
}

void setState(const uint8_t in[24])
{
    std::memcpy(&ai_Scheduler, in, 24);
    ai_SanitiseScheduler();
    // A loaded game holds what its commands did; nothing sent before counts any more.
    ai_ClearSentPersonFlags();
}

}  // namespace

void ai_Install()
{
    ai_CutHooks.compareFavour = [](const Spieler* voter, const Spieler* holder, const Spieler* challenger) {
        int reason = 0;
        return aip_CompareFavour(voter, holder, challenger, &reason);
    };
    ai_CutHooks.compareFavour2 = [](int number, const Spieler* voter, const int32_t applicants[4]) {
        float best = 0.0f;
        return aip_CompareFavour2(number, voter, applicants, &best);
    };
    hp_InstallSaveSection();
    cm_Hook.aiUpdateCharacters = ai_UpdateCharacters;
    cm_Hook.aiClearScratch = [] { ai_TransportsThisStep = 0; };
    cm_Hook.aiBeginEvaluation = [] { ai_MastersEvaluated = 0; };
    cm_Hook.aiEvaluateMaster = evaluateSlot;
    cm_Hook.aiSchedule = ai_Schedule;
    ai_ModelHooks.resetMasterState = newPerson;
    ai_ModelHooks.addProdSetting = [](int32_t, GebaeudeInst* g) { hp_AddProdSetting(g); };
    ai_ModelHooks.removeProdSetting = [](int32_t, GebaeudeInst* g) {
        if (g)
            hp_RemoveProdSetting(g->id);
    };
    ai_ModelHooks.relationFactor = [] { return ai_RelationFactor; };
    ai_ModelHooks.driftLevel = [] { return int(ai_RelationScale); };
    ls_Hooks.getAiState = getState;
    ls_Hooks.setAiState = setState;
    ls_Hooks.section[LS_SEC_KI_PLAENE] = LsSection{ai_SavePlans, ai_LoadPlans, ai_CheckPlans};
    am_RoundEndHooks.randomizeGroup3 = am_RandomizeGroup3;
    // The den's meeting place for a victim without a workplace: a building of the mask's
    // categories, the favour window up to hi (0..100 leaves it open).
    pol_CivicHooks.findBuilding = [](const Spieler* person, uint32_t mask, int window) {
        int32_t found = -1;
        return person && amt_FindBuilding(person, 0, mask, 0, 0, window, &found) ? found : int32_t(-1);
    };
    soc_AiHooks.canRunLocally = ai_CanRunLocally;
    soc_AiHooks.canRunLocallyForOwner = ai_CanRunLocallyForOwner;
    soc_AiHooks.choosePartner = [](const Spieler* owner, uint8_t* a, uint8_t* b, int32_t* person) {
        AiCompanion c{};
        if (!ai_ChoosePartner(owner, &c))
            return false;
        *a = c.a;
        *b = c.b;
        *person = c.id;
        return true;
    };
    ai_EventHooks.chooseRelative = [](int32_t id) {
        const Spieler* heir = ai_ChooseRelative(gm_GetSpieler(id));
        return heir ? heir->id : int32_t(-1);
    };
    ai_EventHooks.calcBrawl = [](int32_t attacker, int32_t victim) {
        return ai_CalcBrawl(gm_GetSpieler(attacker), gm_GetSpieler(victim), nullptr);
    };
}
