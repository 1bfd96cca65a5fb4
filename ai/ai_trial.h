// The trial decisions of computer persons: their votes, the judges' answers and the
// verdict, the torture round, the base sentence and the two trial costs.
#pragma once
#include <cstdint>

struct Spieler;

// The trial record as the decisions read it (kept by the trial cutscene).
struct AiTrial {
    uint32_t decision;      // 0..6
    float severity;
    int32_t decided;        // 1: every judge answers 0
    float endurance;
    uint32_t accuser, accused;
    int32_t judges[3];      // the first presides
    uint32_t thirdParty;
    int32_t tortureOption;  // 0..6
    int32_t tortureRounds;
    int32_t mild;
    int32_t lenient;
    int32_t confessed;      // set by the torture round
    float damage;           // minus the pain dealt
};

// A row of the torture table.
struct AiTortureRow {
    int32_t key;
    float base, spread;
};
enum { AI_TORTURE_ROWS = 7, AI_ITEM_TRIAL = 558 };

// The row of a key; null for a key not in the table.
const AiTortureRow* ai_TortureRow(int key);

int ai_TrialScore(const AiTrial* trial);
int ai_TrialVote(const AiTrial* trial);
int ai_TrialRandomVote(const AiTrial* trial);
int ai_TrialRandomChoice(const AiTrial* trial);
int ai_TrialVote3(const AiTrial* trial);
int ai_TrialJudge(const Spieler* judge, const AiTrial* trial);
int ai_TrialVerdict(const Spieler* judge, const AiTrial* trial);
int ai_TrialSentence(const AiTrial* trial);
// Fills confessed and damage; returns confessed. Draws only the cutscenes' generator.
int ai_TrialTorture(AiTrial* trial);
int32_t ai_TrialCost(const Spieler* a, const Spieler* b);
int32_t ai_TrialCost2(const Spieler* a, const Spieler* b);

// The cutscenes' shared generator through its hook, or the same formula here.
uint32_t aip_CutRnd(uint32_t n);
float aip_CutRndFloat();
