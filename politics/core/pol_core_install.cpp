// The install of the offices and laws that the client and the server share: the
// hooks the model's commands, statistics, set-up and persons call.
#include "politics/core/pol_core_install.h"

#include "politics/cannons/kan_cannons.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_crimes.h"
#include "politics/core/gs_tables.h"
#include "world/gm_digest.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"
#include "politics/core/gs_queries.h"
#include "world/hooks/pol_civic_hooks.h"
#include "world/hooks/pol_command_hooks.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/hooks/pol_setup_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/hooks/pol_unit_hooks.h"

// The hooks below hand out records as raw bytes and take plain indices, so both sides must agree
// on the record size and on the array lengths.
static_assert(sizeof(Straftat) == GS_STRAFTAT_BYTES, "the crime record is the one command 34 carries");
static_assert(int(GS_CRIMES) == int(GS_STRAFTATEN) && int(GS_EVIDENCE) == int(GS_BEWEISE));

namespace {

// Turns a table index into a person, null for an index out of range or a slot nobody uses.
const Spieler* byIndex(int i)
{
    return i >= 0 && i < GM_MAX_SPIELER && SpielerTab[i].index != GM_NO_SPIELER ? &SpielerTab[i] : nullptr;
}

void installCommands()
{
    PolCommandHooks& h = pol_CommandHooks;
    h.findFreeStraftat = gs_FindFreeStraftat;
    // Gives the address of the live record, not a copy: what a caller writes through it changes
    // the crime store at once. Null outside 0 to 511.
    h.straftat = [](int i) -> uint8_t* {
        return i >= 0 && i < GS_CRIMES ? reinterpret_cast<uint8_t*>(&gs_Straftat[i]) : nullptr;
    };
    h.crimeCounter = [] { return gs_CrimeCounter; };
    h.setCrimeCounter = [](int32_t id) { gs_CrimeCounter = id; };
    // Takes a law index and gives its penalty, 0 for an unknown law as well as for a law that
    // describes no crime.
    h.crimeMarkWeight = [](int type) {
        StraftatTyp row;
        return gs_GetStraftatTyp(type, &row) ? row.strafe : 0;
    };
    h.addBeweis = gs_AddBeweis;
    h.findBeweisSlot = gs_FindBeweisSlot;
    // The pointer leads to owner, and stId follows directly in Beweis, so the caller sees a pair
    // of int32 values of the live entry.
    h.beweis = [](int i) -> int32_t* {
        return i >= 0 && i < GS_EVIDENCE ? &gs_Beweis[i].owner : nullptr;
    };
    h.execSetGesetz = gs_ExecSetGesetz;
    h.execVerjaehrung = gs_ExecVerjaehrung;
    h.execSetProzess = gs_ExecSetProzess;
    h.checkBewerbung = amt_CheckBewerbung;
    h.execBewerbung = amt_ExecBewerbung;
    h.checkSetAmt = amt_CheckSetAmt;
    h.execSetAmt = amt_ExecSetAmt;
    h.execSesselTausch = amt_ExecSesselTausch;
}

// These lambdas copy rows of the law and office tables into the smaller types of the hook headers,
// so that callers need not know the tables' own types.
void installModel()
{
    // Penalty and limitation are integers in the law table and become floats here. On false, out
    // is left untouched.
    pol_TownHooks.straftatTyp = [](int type, PolStraftatTyp* out) {
        StraftatTyp row;
        if (!gs_GetStraftatTyp(type, &row))
            return false;
        *out = PolStraftatTyp{row.min, row.max, float(row.strafe), float(row.verjaehrung)};
        return true;
    };
    pol_TownHooks.amtTyp = [](int type, PolAmtTyp* out) {
        AmtTyp row;
        if (!amt_GetAmtTyp(type, &row))
            return false;
        *out = PolAmtTyp{row.income, uint8_t(row.twoSeats)};
        return true;
    };
    // Byte 28 is the offset of typ in the packed Straftat, which gs_tables.h asserts. If the field
    // moves, this index must move with it. A null record weighs 0.
    pol_TownHooks.straftatGewicht = [](const uint8_t* rec) {
        StraftatTyp row;
        return uint16_t(rec && gs_GetStraftatTyp(rec[28], &row) ? row.strafe : 0);
    };
    pol_TownHooks.commitStraftat = gs_CommitStraftat;
    gm_Hooks.gesetzStufe = gs_GetGesetz;
    gm_Hooks.amtStufe = amt_GetAmtRang;

    // Empties the offices' and the crimes' stores for a set-up. gs_Init leaves the law values
    // alone, so a fresh law table would need gs_ResetGesetze too.
    pol_SetupHooks.initAemter = [] {
        amt_Init();
        gs_Init();
    };
    // This hook and the next are inverses: office number to type, and type to number. Both give -1
    // when no office matches.
    pol_SetupHooks.amtTypOfNummer = [](int number) {
        Amt a;
        return amt_GetAmtByNummer(number, &a) ? int(a.type) : -1;
    };
    pol_SetupHooks.amtNummerOfTyp = [](int type) {
        Amt a;
        return amt_GetAmt(type, &a) ? int(a.number) : -1;
    };
    pol_SetupHooks.requestBesetzen = [](int number, int32_t id) {
        return amt_RequestBesetzen(number, id, AMT_MODE_ALWAYS);
    };

    // The rank passes through uint8_t, so it reaches the caller as 0 to 255; a -1 in the row would
    // arrive as 255.
    pol_PersonsHooks.amtTyp = [](int type, int* council, int* rank) {
        AmtTyp row;
        if (!amt_GetAmtTyp(type, &row))
            return false;
        *council = row.council;
        *rank = int(uint8_t(row.rank));
        return true;
    };
    // Callers pass table indices while the bonus works on records; a free or invalid index reaches
    // it as null.
    pol_PersonsHooks.gunstBonus = [](int a, int b, int standing, int flag) {
        return amt_GetGunstBonus(byIndex(a), byIndex(b), standing, flag);
    };
    pol_PersonsHooks.removeSpieler = [](int32_t id) { amt_RemoveSpieler(id); };
    pol_UnitHooks.withdrawSpieler = amt_WithdrawSpieler;
}

}  // namespace

// What the civic houses' screens ask of the offices and crimes.
static void installCivic()
{
    PolCivicHooks& h = pol_CivicHooks;
    // The result says whether the office exists, not whether someone holds it. holder may be null
    // when only that is asked.
    h.amtHolder = [](int type, int32_t* holder) {
        Amt a;
        if (!amt_GetAmt(type, &a))
            return 0;
        if (holder)
            *holder = a.holder;
        return 1;
    };
    h.bewerben = amt_Bewerben;
    // rows has space for 8 entries, so a larger capacity is cut to 8 before the call: asking for
    // 20 yields at most 8 types. full is passed on only when open is 0, with dummy standing in for
    // a null pointer; when open is set, full is not written.
    h.bewerbbar = [](const Spieler* person, int open, int capacity, uint8_t* types, int* full) {
        AmtOffen rows[8];
        if (capacity > 8)
            capacity = 8;
        int dummy = 0;
        const int n = open ? amt_GetBewerbbareAemterOffen(person, capacity, rows)
                           : amt_GetBewerbbareAemter(person, capacity, rows, full ? full : &dummy);
        for (int i = 0; i < n; ++i)
            types[i] = rows[i].type;
        return n;
    };
    h.amtTypGruppe = amt_GetAmtTypGruppe;
    h.countStraftaten = gs_CountStraftaten;
    h.sumStraftatStrafe = gs_SumStraftatStrafe;
    h.findUnentdeckt = gs_FindUnentdecktenTaeter;
    h.verjaehren = [](int32_t person, int n) { gs_CloseOffeneStraftaten(person, n); };
}

// gs_Init only empties the crime and evidence stores here. The laws' savegame section is not set
// by this function but by gs_InstallSaveSection, which clears the stores once more.
void pol_InstallCore()
{
    installCivic();
    installCommands();
    installModel();
    gs_Init();
    amt_InstallSaveSection();
    gm_AddDigestSection(amt_DigestSection);
    gm_AddDigestSection(gs_DigestSection);
    kan_InstallShared();
}
