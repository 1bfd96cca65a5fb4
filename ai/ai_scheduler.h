// The spine of the computer characters: the desire step of every person, the masters'
// evaluation and the scheduler that steps 12.8 persons per game minute, each in turn.
#pragma once
#include <cstdint>

struct Spieler;

// The relation scaling values the relation command carries (the difficulty, and
// difficulty x 0.0625 + 0.5), rewritten by every scheduler call.
extern float ai_RelationScale;
extern float ai_RelationFactor;
// The rivalry partner of the person in his character step; null otherwise.
extern Spieler* ai_RivalryPartner;
// Transports started by the market trade in this time step.
extern int32_t ai_TransportsThisStep;
// Person slots the last scheduler call stepped.
extern int32_t ai_SteppedLastCall;
// Masters evaluated since the time command began the evaluation.
extern int32_t ai_MastersEvaluated;

void ai_UpdateCharacters();
void ai_UpdateDesireValues(Spieler* person);
void ai_Schedule();
void ai_StepCharacter(Spieler* person);
// The master evaluation (the strategies join as they are built).
void ai_EvaluateMaster(Spieler* master);
// Kinds 1 and 2 with a profession: master block cleared, no target, evaluated.
void ai_ResetMasterState(Spieler* master);
// What the scheduler's block may hold: cursor 0..767, a valid time, a finite carry
// 0..1. A bad block is clamped and logged; false when anything was changed.
bool ai_SanitiseScheduler();
// The life modifier's decay is sent by the one machine that computes the person.
bool ai_SendsLifeDecay(const Spieler* person);
