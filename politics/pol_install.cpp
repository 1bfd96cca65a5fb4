// The client's install of the offices, laws and missions: the shared core, the
// savegame sections, the crime counter of the savegame and the notices.
#include "politics/pol_install.h"

#include "events/hooks/soc_event_hooks.h"
#include "politics/priv_marriage.h"
#include "ai/ai_hooks.h"
#include "ai/aip_hooks.h"
#include "events/hooks/pol_roundend_hooks.h"
#include "politics/amt_income.h"
#include "politics/cannons/kan_cannons.h"
#include "politics/cannons/kan_hooks.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_crimes.h"
#include "politics/core/gs_queries.h"
#include "politics/core/gs_tables.h"
#include "politics/core/pol_core_install.h"
#include "politics/core/pol_notices.h"
#include "politics/gv_master_services.h"
#include "politics/amt_guild.h"
#include "politics/offices/amt_guildmasters.h"
#include "politics/offices/office_chooser.h"
#include "politics/offices/office_townhall.h"
#include "politics/pol_install_methods.h"
#include "politics/pol_save_sections.h"
#include "politics/pol_texts.h"
#include "screens/items/ob_items.h"
#include "screens/notify/msg_notify.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_setup_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/save/ls_hooks.h"

namespace {

// The lapse notice to every holder of evidence on a crime of the person, once each.
void notifyLapse(int32_t personId)
{
    // Holds the owners already told in this call, so that a person with several pieces of evidence
    // gets one notice. With 64 entries in use, further holders are passed over.
    int32_t told[64];
    int n = 0;
    for (const Beweis& b : gs_Beweis) {
        // A record with -1 as owner or crime is passed over before the crime is looked up.
        if (b.owner == -1 || b.stId == -1)
            continue;
        // The lookup yields an index into gs_Straftat, not a pointer. A negative result has to be
        // dropped before the array is read.
        const int c = gs_FindStraftat(b.stId);
        if (c < 0 || gs_Straftat[c].taeter != personId)
            continue;
        bool seen = false;
        for (int i = 0; i < n; ++i)
            seen = seen || told[i] == b.owner;
        if (seen || n == 64)
            continue;
        // The owner is noted as told at the moment the notice goes out, so a later record of the
        // same owner meets the check above.
        told[n++] = b.owner;
        msg_NotifyCharacter5959(personId, b.owner);
    }
}

// The office queries and the masters' notices the computer characters call.
void installAi()
{
    // The request is cut to AMT_SEATS, the size of the local array, whatever max the caller gives.
    // Without an output array the answer is 0, even when seats were found.
    ai_PolHooks.heldOffices = [](int council, int max, AiHeldOffice* out) {
        Amt seats[AMT_SEATS];
        const int n = amt_GetBesetzteAemterOfLevel(council, max < AMT_SEATS ? max : AMT_SEATS, seats);
        for (int i = 0; i < n && out; ++i)
            out[i] = AiHeldOffice{seats[i].holder, seats[i].type};
        return out ? n : 0;
    };
    // Takes at most 6 voters, the size of the local array, and hands out their ids instead of the
    // person pointers. A null outIds gives 0.
    ai_PolHooks.voters = [](int type, int max, int32_t* outIds) {
        Spieler* voters[6];
        const int n = amt_GetWaehler(type, max < 6 ? max : 6, voters);
        for (int i = 0; i < n && outIds; ++i)
            outIds[i] = voters[i]->id;
        return outIds ? n : 0;
    };
    // Type 0 and negative types are refused before the table is asked. On false, council and rank
    // keep what the caller had in them. The rank goes through uint8_t, so a stored byte of 0xFF
    // arrives as 255 and not as -1.
    ai_PolHooks.officeType = [](int type, int* council, int* rank) {
        AmtTyp row;
        if (type <= 0 || !amt_GetAmtTyp(type, &row))
            return false;
        *council = row.council;
        *rank = int(uint8_t(row.rank));
        return true;
    };
    // Copies the three needed fields of the law row. On a null out or an unknown row it returns
    // false and writes nothing.
    aip_Hooks.lawRow = [](int row, AipLawRow* out) {
        StraftatTyp t;
        if (!out || !gs_GetStraftatTyp(row, &t))
            return false;
        *out = AipLawRow{t.min, t.max, t.gesetz};
        return true;
    };
    // Callers get a person id, with -1 standing for an office type without a holder.
    aip_Hooks.holderOfType = [](int type) {
        const Spieler* s = amt_GetInhaberOfTyp(type);
        return s ? s->id : -1;
    };
    // Works like heldOffices above, with the same cut to AMT_SEATS and the same 0 for a null out,
    // but copies number, applicants and state as well.
    aip_Hooks.officesOfLevel = [](int level, int max, AipOffice* out) {
        Amt seats[AMT_SEATS];
        const int n = amt_GetAemterOfLevel(level, max < AMT_SEATS ? max : AMT_SEATS, seats);
        for (int i = 0; i < n && out; ++i)
            out[i] = AipOffice{seats[i].number, seats[i].holder, seats[i].type, seats[i].applicants, seats[i].state};
        return out ? n : 0;
    };
    // An unknown person gives 0, and in that case preference is not written.
    aip_Hooks.mayApply = [](int32_t personId, int type, float* preference) {
        const Spieler* s = gm_GetSpieler(personId);
        return s ? amt_IsBewerbbar(s, type, preference) : 0;
    };
    aip_Hooks.officeTypeOf = [](int number) {
        Amt a;
        return amt_GetAmtByNummer(number, &a) ? int(a.type) : -1;
    };
    aip_Hooks.notifyGypsy = msg_NotifyGypsy;
    aip_Hooks.countCrimes = gs_CountStraftaten;
    // The wrapper is needed for the argument order alone: the hook has the holder first,
    // gs_GetTaeterListe takes it last.
    aip_Hooks.perpetrators = [](int holder, int32_t ids[32], int32_t counts[32]) {
        return gs_GetTaeterListe(ids, counts, holder);
    };
    ai_PolHooks.sumPenalties = gs_SumStraftatStrafe;
    // The results land in locals first, so out is written only after the query has succeeded. The
    // 16 bit person value is widened to the 32 bit field of the hook's record.
    aip_Hooks.crimeInfo = [](int32_t crimeId, int32_t viewerId, AipCrimeInfo* out) {
        int32_t price = 0;
        uint16_t who = 0;
        int law = 0;
        if (!out || !gs_GetStraftatInfo(crimeId, gm_GetSpieler(viewerId), &price, &who, &law))
            return 0;
        *out = AipCrimeInfo{price, int32_t(who), law};
        return 1;
    };
    ai_ScreenHooks.rivalryStart = msg_NotifyMasterTrade2;
    ai_ScreenHooks.rivalryStage = msg_NotifyMasterTrade3;
    ai_ScreenHooks.rivalryEnd = msg_NotifyMasterTrade;
    // The return value tells whether a definition exists, even with a null out. The caller can
    // therefore ask for existence alone.
    ai_ScreenHooks.findItemDef = [](int prot, AiItemDef* out) {
        const ObItemDef* d = ob_FindCarriedItemDef(prot);
        if (d && out)
            *out = AiItemDef{d->effectBit, d->aiFactor};
        return d != nullptr;
    };
    ai_ScreenHooks.hasItem = [](int32_t personId, int prot) { return ob_HasItem(gm_GetSpieler(personId), prot); };
}

}  // namespace

// Connects the hook tables of the other modules to the politics functions. The wrapping of
// initAemter comes last, so it takes over whatever handler is in place after the installs before
// it.
void pol_Install()
{
    pol_InstallCore();
    pol_InstallSaveSections();
    pol_InstallMethods();
    // The savegame code reaches the crime counter through this getter and setter pair, so both
    // must work on the same variable.
    ls_Hooks.getCrimeId = [] { return gs_CrimeCounter; };
    ls_Hooks.setCrimeId = [](int32_t id) { gs_CrimeCounter = id; };
    pol_NoticeHooks.lawChanged = [](int32_t proposer, int law) {
        // gs_FormatGesetz leaves the buffer alone when it refuses the law. The buffer is emptied
        // first so that the notice then carries an empty text and not stack contents.
        char text[512];
        text[0] = 0;
        gs_FormatGesetz(text, sizeof text, law);
        msg_NotifyLocal8389(proposer, text);
    };
    pol_NoticeHooks.motion = msg_NotifyText8379;
    pol_NoticeHooks.sesselTausch = msg_NotifySesselTausch;
    scr_PersonsHooks.notifyCharacter5959 = notifyLapse;
    pol_RoundEndHooks.checkVerjaehrung = gs_CheckVerjaehrung;
    pol_RoundEndHooks.checkTitelVergabe = gs_CheckTitelVergabe;
    pol_RoundEndHooks.checkZunftmeister = amt_CheckZunftmeister;
    pol_TownHooks.hasZunfthaus = amt_HasZunfthaus;
    aip_Hooks.sumPay = amt_SumGehaelter;
    installAi();
    pol_InstallIntrigue();
    office_InstallChooser();
    office_InstallTownHall();
    gv_InstallMasterServices();
    soc_PolHooks.checkMarriage = priv_CheckMarriage;
    soc_PolHooks.courtingChance = priv_CourtingChance;
    soc_PolHooks.findGrabOfBesitzer = gv_FindGrabOfBesitzer;
    kan_Install();
    kan_FrameHooks.notifyHit = msg_NotifyResidence16497;
    // A new game starts with fresh cannon records, not only a new engine.
    static void (*s_initAemter)() = pol_SetupHooks.initAemter;
    // A lambda without captures fits the plain function pointer, and it can still reach
    // s_initAemter because that is static. The static is set on the first install only, so a
    // repeated install does not store this lambda as its own predecessor and recurse. The earlier
    // handler runs first, then the cannon records are reset.
    pol_SetupHooks.initAemter = [] {
        if (s_initAemter)
            s_initAemter();
        kan_Init();
    };
}
