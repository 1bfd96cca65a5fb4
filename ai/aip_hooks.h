// What the computer persons' answers (laws, trials, privileges, votes) ask of the
// offices, laws, screens and cutscenes above them. Filled by their installs; null
// without them, with the fallback named at each entry.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

// A law row as the proposals read it.
struct AipLawRow {
    int32_t min, max, cur;
};
// An office of a council level as amt_GetAemterOfLevel lists it.
struct AipOffice {
    int32_t number;
    int32_t holderId;       // -1 vacant
    int32_t type;
    int32_t applicants;
    uint8_t state;          // 1 held, 2 deposition motion
};
// The privilege message record: the message code and the arguments of a use.
struct AipPrivContext {
    int32_t message;        // 1 own query, 2 victim query, 3 own use, 4 use as the victim
    int32_t victimId;       // -1 none
    int32_t target;
    int32_t value;
    int32_t lawRow;
    int32_t count;
};
// What a crime is worth to a viewer.
struct AipCrimeInfo {
    int32_t price;
    int32_t perpetratorIndex;
    int32_t type;
};

struct AipHooks {
    // gs_GetStraftatTyp: false for a row outside 0..28. Fallback: false (no law).
    bool (*lawRow)(int row, AipLawRow* out);
    // amt_SumGehaelter: the pay of all held offices. Fallback: 0.
    int32_t (*sumPay)();
    // amt_GetInhaberOfTyp: the identifier of the first holder of the type, -1 vacant.
    // Fallback: -1.
    int32_t (*holderOfType)(int officeType);
    // amt_GetAemterOfLevel (level, at most max, out) -> count. Fallback: none.
    int (*officesOfLevel)(int level, int max, AipOffice* out);
    // amt_IsBewerbbar (person identifier, office type, out preference). Fallback: 0.
    int (*mayApply)(int32_t personId, int officeType, float* preference);
    // gs_CountStraftaten (person identifier): his open crimes. Fallback: 0.
    int (*countCrimes)(int32_t personId);
    // The office type of an office number (amt_GetAmtByNummer), -1 none. Fallback: -1.
    int (*officeTypeOf)(int officeNumber);
    // gs_GetTaeterListe: perpetrators the holder (index) has evidence on, most crimes
    // first, with their crime counts; at most 32. Fallback: none.
    int (*perpetrators)(int holderIndex, int32_t ids[32], int32_t counts[32]);
    // gs_GetStraftatInfo (crime identifier, viewer identifier, out) -> 1 for a valid
    // crime. Fallback: 0.
    int (*crimeInfo)(int32_t crimeId, int32_t viewerId, AipCrimeInfo* out);
    // prv_Dispatch (privilege, person identifier, context) with a use message. Fallback:
    // the use is not made (read as refused).
    int (*dispatch)(int privilege, int32_t personId, AipPrivContext* context);
    // msg_NotifyGypsy (commissioner, count, the persons told): a blood feud's notice.
    // Fallback: none.
    void (*notifyGypsy)(int32_t personId, int count, const int32_t* toldIds);
    // cut_rnd and cut_rndfloat: the cutscenes' shared generator. Fallback: a generator
    // of the same formula kept here.
    uint32_t (*cutRnd)(uint32_t n);
    float (*cutRndFloat)();
};

inline AipHooks aip_Hooks{};
inline constexpr HookSlot aip_HooksSlots[] = {
    {"lawRow"}, {"sumPay"}, {"holderOfType"}, {"officesOfLevel"}, {"mayApply"}, {"perpetrators"},
    {"countCrimes"}, {"officeTypeOf"}, {"crimeInfo"}, {"dispatch"}, {"notifyGypsy"}, {"cutRnd"}, {"cutRndFloat"},
};
static_assert(hook_Covers<AipHooks>(aip_HooksSlots));
