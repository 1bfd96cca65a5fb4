// The computer characters' suites: the tiny town with the command layer, an empty
// method table and planning table, and the seams the characters ask cleared.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ai/ai_data_file.h"
#include "tests/support/tiny_town.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

// Opens the command layer and the model, builds the town, empties methods and plans.
bool aif_Build(TinyTown* town);
// One town "Hafen" paying in the standard money, its market opened.
void aif_OpenMarket();
// Executes what is queued.
void aif_Settle();
// A new person of the kind; all desires 0, no office, residence or action points.
Spieler& aif_Person(int art);
// Registers a method with callbacks and effects (desire, change) in its slot.
struct AifEffect {
    uint8_t desire;
    float change;
};
AmMethod& aif_Method(int id, uint32_t flags, AmEstimateFn estimate, AmPlanFn plan, AmActFn act,
                     std::initializer_list<AifEffect> shortTerm, std::initializer_list<AifEffect> longTerm = {});
GameTime aif_Time(int tag, int stunde, int minute);
// Sets the person's cash of the current town (its first money object, made when he
// has none); false when the town has no currency.
bool aif_SetCash(Spieler& person, int32_t amount);
// A network game of count players in which this machine plays slot (a socket number
// that is never used stands for the connection); off restores the single game.
void aif_Network(int count, int slot);
void aif_NetworkOff();
// Records the types of the commands executed from now on (settling first); off
// puts the executors back.
void aif_Record(bool on);
std::vector<int>& aif_Executed();
// The data attached to the last recorded command of the type.
std::vector<uint8_t> aif_Attached(int type);
// The data attached to every recorded command of the type, in order.
const std::vector<std::vector<uint8_t>>& aif_AllAttached(int type);
// Every recorded command of the type, in order.
struct cm_Command;
const std::vector<cm_Command>& aif_Commands(int type);
// A machine's stream that keeps the stand-in's clock going: n deltas on a field of
// the person that nothing reads.
std::vector<cm_Command> aif_ClockScript(int32_t personId, int n);
// Two machines play their streams against the stand-in with a time command after every
// clockEvery records; while active() holds, every time command evaluates the masters
// and steps the scheduler, each machine computing its own share (a long game gets a
// longer time-out: the sanitizer build runs it too).
struct LksGameResult;
LksGameResult aif_PlayMasters(std::vector<int32_t> (*setup)(),
                              std::vector<cm_Command> (*script)(int, const std::vector<int32_t>&), int clockEvery,
                              bool (*active)(), int timeoutSeconds = 300);
