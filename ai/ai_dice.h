// The tavern's dice game as the computer side plays it: the set-up with a generated
// stranger, the moves, the throws, the stranger's choices and the game's course.
#pragma once
#include <cstdint>

struct Spieler;

enum {
    AI_DICE_MAX = 6,
    AI_DICE_HUMAN_LEVEL = 0xffff,
};
// Game states 1..6: 1 set up, 2 three dice thrown, 3 side 1's turn, 4 side 2's turn,
// 5 side 1 won, 6 side 2 won. Moves 1 throw three (stake), 2 one more die, 3 stand
// (both the small stake), 4 give up.
struct AiDiceSide {
    Spieler* person;
    uint8_t count;
    int32_t level;          // stranger: strength in the low byte, play in the second
    uint8_t dice[AI_DICE_MAX];
    int32_t state;          // 0..4
};
struct AiDiceGame {
    int32_t stake;
    int32_t smallStake;
    int32_t state;
    AiDiceSide side[2];     // side 1 and side 2
    int32_t pot;
};

// The stranger of the running game (kind 10), made new by each set-up.
extern Spieler ai_DiceStranger;

int ai_DiceSetup(Spieler* human, AiDiceGame* game, int type);
// Sides are 1 and 2. A human side may only make the moves his cash covers.
int ai_DiceMoveAllowed(const AiDiceGame* game, int side, int move);
void ai_DiceSetState(AiDiceGame* game, int side, int move);
int ai_DiceMove(AiDiceGame* game, int side, int move);
void ai_DiceRoll(AiDiceGame* game, int side, int three);
int ai_DiceOpponentMove(const AiDiceGame* game, int side);
void ai_DiceAdvance(AiDiceGame* game);
// The sum of a side's dice.
int ai_DiceSum(const AiDiceGame* game, int side);
