// Covert orders carried out by hired agents: the secret meeting (23), sabotage (25),
// the beating (26), the workers' feast (56) and the bribe of the jailer (57).
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

enum : int {
    HE_GEHEIM_TREFFEN = 23, HE_SABOTAGE = 25, HE_PRUEGEL = 26, HE_GELAGE = 56, HE_KERKER_MEISTER_BESTECHEN = 57,
};

// Type 25's words (the explosion counter in byte 22).
enum : int { HSB_TARGET = 0, HSB_BLASTS_BYTE = 22, HSB_AGENT = 6, HSB_CMD = 7, HSB_PATROL = 8, HSB_COST = 9 };
// Type 26's words.
enum : int { HPR_SITE = 0, HPR_VICTIM = 2, HPR_AGENT = 7, HPR_CMD = 8, HPR_SEEK = 9, HPR_PATROL = 10, HPR_COST = 11 };
// Type 57's words.
enum : int { HKM_PRISONER = 0, HKM_JAILER = 1, HKM_BRIBE = 2 };
// Type 56's word: the money spent.
enum : int { HGL_SPENT = 0 };
// Type 23's meeting time (byte offset).
enum : int { HGT_MEET_BYTE = 8 };

// The items a victim carries that answer a covert order: 704 costs its client an action
// point, 380 sends the thug back, 692 halves a beating's loss.
enum : int { HT_ITEM_SCHUTZBRIEF = 704, HT_ITEM_KNUEPPEL = 380, HT_ITEM_WAMS = 692 };

void he_AllocGeheimTreffen(HeEvent* e);
void he_RunGeheimTreffen(HeEvent* e);
void he_AllocSabotage(HeEvent* e);
void he_RunSabotage(HeEvent* e);
void he_AllocPruegel(HeEvent* e);
void he_RunPruegel(HeEvent* e);
void he_AllocGelage(HeEvent* e);
void he_RunGelage(HeEvent* e);
void he_AllocKerkerMeisterBestechen(HeEvent* e);
void he_RunKerkerMeisterBestechen(HeEvent* e);

// Adds an agent's price to the client's spying costs of the round (his extra record,
// kept on his own machine).
void ht_AddSpyingCost(int32_t clientId, int32_t cost);
// The live spying events with a spy out (or his creation on its way), but one.
int ht_CountSpies(const HeEvent* except = nullptr);
// A computer jailer's answer: the draw, the favour (0..100), the bribe and the rounds
// still to serve; no rounds left refuses.
bool ht_JailerAccepts(float draw, float favour, int32_t bribe, int rounds);
// The feast's relation change: 20 for every 1000 credits' worth of the money spent.
int32_t ht_FeastChange(int32_t spent, int32_t thousandCredits);
// The sabotage contest: success when the draw plus the attribute comparison reaches 1.
bool ht_SabotageSucceeds(float draw, float compare);
// The fire's strength of a blast: a draw 0..15 and the target's upgrade level.
int32_t ht_BlastStrength(int draw, int level);
