// The person suites' model: the tiny town with the town's currency, a building of
// rooms with prerequisites (a room tree), and stand-ins for the action events,
// offices and screens that record what the model asked of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/hooks/he_persons_hooks.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

// The room tree building: main room 253, then rooms 110-114 (kind 4): 110, 111 and
// 112 need nothing, 113 needs 110 and 111, 114 needs 113.
enum : int { PF_G_BAUHOF = 60, PF_RAUM0 = 110, PF_G_BANK = 61 };

struct PfWorld {
    std::vector<HePersonNotice> notices;
    std::vector<int32_t> deaths;            // death events requested
    std::vector<int32_t> collected;         // debt collections asked
    int32_t collectGives = 0;               // what a collection returns
    std::vector<std::pair<int, int32_t>> items;   // (prototype, person id) held
    std::vector<uint32_t> credits;          // live credit events
    uint8_t creditData[16][160];
    std::vector<int> events;                // construction events: prototype
    GameTime eventStart, eventRun;
};
extern PfWorld pf;

// Opens the command layer and the model and builds the town with seed 45; installs
// the stand-ins. False when the model could not be set up.
bool pf_Build(TinyTown* town);
// The lockstep form.
void pf_BuildForLockstep();
// Steps the command layer until nothing is pending (bounded).
void pf_Settle();
// A person made directly: kind, age, gender; grown (growth span 16, start 20, end 80).
Spieler& pf_Person(int art, int age, int gender);
// Money of the own town's currency given to a thing; its amount read back.
void pf_Geld(int32_t thing, int32_t amount);
int32_t pf_Menge(int32_t thing, int prot);
