// The card game's engine: five-card stud from a 24-card deck between the local human
// and two made-up table opponents. The card-game screen keeps the record, steps it and
// reads it to draw the table; only the human's money moves, by command.
#pragma once
#include <cstdint>

struct Spieler;

enum : int {
    POKER_CARDS = 24,
    POKER_IN_DECK = 3,
    POKER_SWAPPED = 4,
    POKER_NO_WINNER = 4,
};

// Flags of poker_Step for the screen's controls.
enum : int {
    POKER_ACCEPT = 0x01,
    POKER_SWAP = 0x04,
    POKER_LEAVE = 0x08,
    POKER_NEXT = 0x10,
    POKER_BET = 0x20,
};

// Hand categories, lowest first; a flush beats a full house.
enum : int {
    POKER_HIGH_CARD = 0, POKER_PAIR = 1, POKER_TWO_PAIRS = 2, POKER_THREE = 3, POKER_STRAIGHT = 4,
    POKER_FULL_HOUSE = 5, POKER_FLUSH = 6, POKER_FOUR = 7, POKER_STRAIGHT_FLUSH = 8,
};

// One card; index = rank * 4 + suit.
struct PokerKarte {
    int32_t rank;       // 0..5
    int32_t suit;       // 0..3
    int32_t holder;     // 0..2 a player, POKER_IN_DECK, POKER_SWAPPED
    int32_t faceUp;     // 0 hidden, 1 open
};

struct PokerSpieler {
    Spieler* person;        // for an opponent one of the engine's made-up persons
    int32_t portrait;       // graphic number
    int32_t cards[5];       // card indices, -1 none; 0 and 1 hidden, 2 to 4 open
    int32_t paid;           // money paid in
    int32_t bluffer;
    int32_t lastSwapped;    // -1 none
    int32_t folded;         // -1 still playing, else the state in which he folded
    int32_t strategy;       // 0..3, opponents
    int32_t category;       // after the showdown
};

struct PokerSpiel {
    int32_t state;          // 0..11
    PokerSpieler players[3];    // 0 the human, 1 and 2 the table opponents
    int32_t pot;
    int32_t minimumBet;
    int32_t baseStake;      // the highest bet
    int32_t bet;            // what each player pays per betting round
    int32_t opener;         // 0 the human, 1 or 2 an opponent
    uint8_t cardsLeft;
    uint8_t cardsDealt;     // cards each hand holds
    uint16_t winner;        // POKER_NO_WINNER until the showdown
    int32_t winningCategory;
};

// A hand's evaluation: its category and what breaks a tie within it.
struct PokerHand {
    int32_t category;
    int32_t rank;           // the group's rank (the higher pair of two pairs, the three of a full house)
    int32_t rank2;          // the lower pair of two pairs
    int32_t suit;           // pair: highest suit of the pair; two pairs: lowest suit of the higher pair;
                            // flush: its suit
    int32_t best;           // the best card's index
};

extern PokerKarte poker_Deck[POKER_CARDS];
// The two made-up opponents (kind 10).
extern Spieler poker_Gegner[2];

// 1 when a game starts; 0 for a missing person, one who is not this machine's human,
// or no record. The engine's own generator is seeded from the clock.
int poker_Start(Spieler* person, PokerSpiel* game);
// Advances the game by one step; the flags for the screen.
int poker_Step();
// The human swaps his hidden card n (0 or 1).
void poker_SwapKarte(int n);
// The hand player h holds.
PokerHand poker_Evaluate(const PokerSpiel* game, int h);
// The engine's generator (only this machine's table draws from it).
void poker_Seed(uint32_t seed);
