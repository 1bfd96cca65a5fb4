// Participants' decisions: 16 records, one per participant slot of the running
// request, that travel whole as command 38, and the beat counter of the decision
// forms' countdown.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

struct Cut;

enum : int { CUT_DECISIONS = 16, CUT_DECISION_TEXT = 128, CUT_DECISION_DATA = 712 };

#pragma pack(push, 1)
struct CutDecision {
    int32_t inUse;
    int32_t ready;
    int32_t decided;
    int32_t printed;
    int32_t person;     // -1 none
    char text[CUT_DECISION_TEXT];
    uint8_t daten[CUT_DECISION_DATA];
};
#pragma pack(pop)
static_assert(sizeof(CutDecision) == 860, "the decision travels byte for byte");
static_assert(offsetof(CutDecision, text) == 20 && offsetof(CutDecision, daten) == 148);

extern CutDecision cut_Decisions[CUT_DECISIONS];
extern int cut_DecisionIndex;
extern int32_t cut_DecisionPerson;
extern int32_t cut_DecisionRound;
extern int32_t cut_DecisionTimeout;     // beats; 10 unless a main changes it
// Written by the timer thread (cut_BeatTick), read by the main thread.
extern std::atomic<int32_t> cut_Beat;
extern std::atomic<int32_t> cut_Deadline;
extern std::atomic<int32_t> cut_DeadlinePassed;

void cut_ResetDecisions(const Cut* cut);
bool cut_AllDecided(const Cut* cut);
void cut_PrintDecisions(const Cut* cut);
int cut_PrevParticipant(const Cut* cut, int slot);
CutDecision* cut_FindParticipant(int32_t person);
// The decision round; returns when every participant has decided (or the connection
// was lost).
void cut_GatherDecisions(Cut* cut, void* question);
void cut_BeatTick();
// The countdown bar of a decision form: start remembers the tick and duration and
// sets the slider to 100; otherwise the remaining per cent (0 ends the wait).
int cut_Countdown(uint32_t slider, uint32_t duration, bool start);

// The decisions' entries of the command and round-end hooks.
void cut_InstallDecisions();
