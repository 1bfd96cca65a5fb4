// The seven guild-master offices (types 28..34): at each round start the richest
// owner of the guild's buildings in the guild's trade becomes master, a master who
// left the trade loses the office, and the town builds a missing guild hall.
#pragma once
#include <cstdint>

struct Spieler;

// Round start: removes masters who left their trade, places missing halls (not
// while an event of type 128 runs) and appoints masters.
void amt_CheckZunftmeister();
// The guild hall and master of office 30..33.
void amt_calc_zuenfte(int type);
// The master of the guild of offices 28 and 29; of office 34.
void amt_CalcZunftmeister28();
void amt_CalcZunftmeister34();
// Whether the profession line's guild hall stands and is open (lines 5, 1, 2, 3:
// categories 23..26); no while an event of type 128 runs. A pure query.
bool amt_HasZunfthaus(int line);
// A human person took or lost an office: a message box to every human player.
void amt_NotifyAmtErhalten(const Spieler* person, int type);
void amt_NotifyAmtVerloren(const Spieler* person, int type);
