// What the law, office, graveyard and alchemy commands ask of their owners: crimes and
// evidence, offices, laws, graveyards, alchemists and missions. Filled by those modules;
// null without them, and a command that needs a null entry fails alike on every
// machine. Blocks are the payload bytes as the commands carry them.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct Spieler;

enum { GS_STRAFTAT_BYTES = 45, GS_STRAFTATEN = 512, GS_BEWEISE = 2048, AHM_LABOR_BYTES = 60 };

struct PolCommandHooks {
    // Crimes: gs_FindFreeStraftat (-1 none), the 45-byte record of an index, the
    // crime counter, the crime-mark weight of a crime type.
    int (*findFreeStraftat)();
    uint8_t* (*straftat)(int index);
    int32_t (*crimeCounter)();
    void (*setCrimeCounter)(int32_t id);
    int32_t (*crimeMarkWeight)(int crimeType);
    // Evidence: gs_AddBeweis, gs_FindBeweisSlot (index, -2 held already, -1 full), and
    // the entry of an index (holder, crime identifier; -1 free).
    bool (*addBeweis)(int32_t crime, int32_t holder);
    int (*findBeweisSlot)(int32_t holder, int32_t crime);
    int32_t* (*beweis)(int index);
    // gs_ExecVerjaehrung (0 done, 1-3 refused), gs_ExecSetProzess (above 0 success),
    // gs_ExecSetGesetz.
    int (*execVerjaehrung)(int32_t crime, int32_t force);
    int (*execSetProzess)(int32_t accuser, int32_t accused, int32_t state, int32_t flag);
    bool (*execSetGesetz)(const uint8_t* block);
    // Offices.
    bool (*checkBewerbung)(const uint8_t* block);
    bool (*execBewerbung)(const uint8_t* block);
    bool (*checkSetAmt)(const uint8_t* block);
    bool (*execSetAmt)(const uint8_t* block);
    bool (*execSesselTausch)(const uint8_t* block);
    // Graveyards: sub-commands 0-6 of command 96 (0 success), the reburial, the raising
    // of the dead (person index or 0xffff).
    int (*gvExec[7])(const uint8_t* block);
    int (*execUmbettung)(const uint8_t* block);
    uint16_t (*execErweckung)(const uint8_t* block);
    // Alchemy: hiring (person index or 0xffff), whether a person is a laboratory's
    // alchemist, and the six codes of command 100 with the payload and the laboratory.
    uint16_t (*hireAlchemist)(const uint8_t* block);
    bool (*isLabor)(const Spieler* person);
    bool (*fireAlchemist)(const uint8_t* payload, uint8_t* labor);
    bool (*setSkill)(const uint8_t* payload, uint8_t* labor);
    bool (*setFortschritt)(const uint8_t* payload, uint8_t* labor);
    bool (*addZufriedenheit)(const uint8_t* payload, uint8_t* labor);
    bool (*addForschung)(const uint8_t* payload, uint8_t* labor);
    bool (*removeForschung)(const uint8_t* payload, uint8_t* labor);
    // mis_CountProgress.
    void (*countProgress)(Spieler* person, int missionType);
};

inline PolCommandHooks pol_CommandHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot pol_CommandHooksSlots[] = {
    {"findFreeStraftat"},
    {"straftat"},
    {"crimeCounter"},
    {"setCrimeCounter"},
    {"crimeMarkWeight"},
    {"addBeweis"},
    {"findBeweisSlot"},
    {"beweis"},
    {"execVerjaehrung"},
    {"execSetProzess"},
    {"execSetGesetz"},
    {"checkBewerbung"},
    {"execBewerbung"},
    {"checkSetAmt"},
    {"execSetAmt"},
    {"execSesselTausch"},
    {"gvExec", 7},
    {"execUmbettung"},
    {"execErweckung"},
    {"hireAlchemist"},
    {"isLabor"},
    {"fireAlchemist"},
    {"setSkill"},
    {"setFortschritt"},
    {"addZufriedenheit"},
    {"addForschung"},
    {"removeForschung"},
    {"countProgress"},
};
static_assert(hook_Covers<PolCommandHooks>(pol_CommandHooksSlots));
