// What the town's civic houses (town hall, craft hall, church, prison, thieves' den,
// town guard) ask of the offices, laws and crimes: office look-ups and applications,
// the guild actions, the open crimes of a person and the office screens they open.
// Filled by the offices' install; a null entry gives the fallback stated.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct Spieler;
struct PersonFilter;

struct PolCivicHooks {
    // amt_GetAmt: 1 when the office type exists, its holder's identifier (-1 none)
    // in holder. Fallback: 0.
    int (*amtHolder)(int type, int32_t* holder);
    // amt_Bewerben: the command slot, -1 none. Fallback: -1.
    int (*bewerben)(const Spieler* applicant, int type);
    // amt_GetBewerbbareAemter (open = 0) and amt_GetBewerbbareAemterOffen (open = 1):
    // up to capacity office types; full is 1 when none is open at all. Fallback: 0.
    int (*bewerbbar)(const Spieler* person, int open, int capacity, uint8_t* types, int* full);
    // amt_GetAmtTypGruppe. Fallback: -1.
    int (*amtTypGruppe)(int type);
    // amt_CanZunftAction1..3 (level 1..3). Fallback: 0 (no guild office).
    int (*canZunftAction)(int level, const Spieler* person);
    // amt_ExecAmtAktion, amt_ExecGebaeudeAktion and amt_SkillCheck with the record of
    // three ints (kind, target, value). Fallback: nothing.
    void (*execAmtAktion)(const int32_t record[3]);
    void (*execGebaeudeAktion)(const int32_t record[3]);
    void (*skillCheck)(const int32_t record[3]);
    // amt_FindBuilding (person, type mask, window): a building identifier, -1 none.
    int32_t (*findBuilding)(const Spieler* person, uint32_t mask, int window);
    // gs_CountStraftaten and gs_SumStraftatStrafe of a person identifier. Fallback: 0.
    int (*countStraftaten)(int32_t person);
    float (*sumStraftatStrafe)(int32_t person);
    // gs_VerjaehrenStraftaten: lets up to n open crimes of the person expire. Fallback: nothing.
    void (*verjaehren)(int32_t person, int n);
    // office_ShowTagesordnung, office_ShowAmtsinformationen, office_ShowGesetzbuch (book),
    // office_ShowAmtInfo (office type), office_ChooseOfficeHolder (council level).
    void (*showTagesordnung)();
    void (*showAmtsinformationen)();
    void (*showGesetzbuch)(int book);
    void (*showAmtInfo)(int type);
    void (*chooseOfficeHolder)(int council);
    // office_ChoosePerson (filter, caption, callback): the chosen person index, -1 none;
    // office_ChooseRat (caption, callback).
    int (*choosePerson)(const PersonFilter* filter, int caption, int (*callback)(Spieler* person));
    void (*chooseRat)(int caption, int (*callback)(int council));
    // gs_FindUnentdecktenTaeter: the person with the most crimes on which the player
    // holds no evidence, up to n of their identifiers and the count. Fallback: null.
    const Spieler* (*findUnentdeckt)(const Spieler* player, int n, int32_t* ids, int* count);
};

inline PolCivicHooks pol_CivicHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot pol_CivicHooksSlots[] = {
    {"amtHolder"},          {"bewerben"},          {"bewerbbar"},        {"amtTypGruppe"},
    {"canZunftAction"},     {"execAmtAktion"},     {"execGebaeudeAktion"}, {"skillCheck"},
    {"findBuilding"},       {"countStraftaten"},   {"sumStraftatStrafe"}, {"verjaehren"},
    {"showTagesordnung"},   {"showAmtsinformationen"}, {"showGesetzbuch"}, {"showAmtInfo"},
    {"chooseOfficeHolder"}, {"choosePerson"},      {"chooseRat"},      {"findUnentdeckt"},
};
static_assert(hook_Covers<PolCivicHooks>(pol_CivicHooksSlots));
