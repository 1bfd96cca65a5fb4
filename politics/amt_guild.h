// The guild masters' three office actions: the gates of each level, the price change
// of a line's goods, the incited workers of a building and the level-3 action against
// a person or a council. State changes go by command from the machine that acts.
#pragma once
#include <cstdint>

struct Spieler;
struct AmGuildAction;

enum : uint32_t { AMT_GUILD_USED1 = 0x4000000u, AMT_GUILD_USED2 = 0x8000000u, AMT_GUILD_USED3 = 0x10000000u };

// Actions 1..3: 1 may, -1 used this round, -2 too few action points, 0 no guild
// office (30..33) or, for actions 2 and 3, no standing open hall of level 2 / 3.
int amt_CanZunftAktion1(const Spieler* person);
int amt_CanZunftAktion2(const Spieler* person);
int amt_CanZunftAktion3(const Spieler* person);
// Kind 3, line 1..7, direction +1/-1: the line's goods' market rows moved; 0 always
// (the changed goods are written into the record's target and value).
int amt_ExecAmtAktion(const Spieler* person, AmGuildAction* action);
// Kind 2, another's building, the fee: 1 sent, 0 refused. The fee is a checked
// payment in the action's group: a player who cannot pay gets nothing done (this
// machine's player waits for the group and is told only when it was accepted).
int amt_ExecGebaeudeAktion(const Spieler* person, const AmGuildAction* action);
// Kind 1 (person) for office 30, kind 4 (council 1..6) for 31..33: 1 success,
// -1 failure, 0 refused.
int amt_SkillCheck(const Spieler* person, const AmGuildAction* action);
// Changes the person's relation to every other holder of council 1..6 by the amount;
// other councils change nothing.
void amt_ChangeRatsBeziehung(const Spieler* person, int council, int32_t amount);
// The pay of all held offices for one round, by the finance law (row 15).
int32_t amt_SumGehaelter();
