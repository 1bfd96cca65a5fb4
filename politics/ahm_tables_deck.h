// The alchemist offer deck: three offers dealt every round from the shuffled
// prototype list, local to this machine (the savegame keeps it).
#pragma once
#include <cstdint>

enum { AHM_ANGEBOTE = 3, AHM_NAMEN = 25 };

struct AlchemistAngebot {
    int32_t offen;          // 1 offered, 0 taken
    uint8_t skill[4];
    uint8_t alter;
    int32_t rezept;         // object prototype number of the recipe he brings
    int32_t vorname;        // name table indexes 0..24
    int32_t familienname;
};

struct AhmDeck {
    int32_t vornamePos, vornameStride;
    int32_t familiePos, familieStride;
    int32_t dealIndex;
    uint16_t seed;          // 1..32767
    AlchemistAngebot angebot[AHM_ANGEBOTE];
};

extern AhmDeck ahm_Deck;

// Shuffles the prototype list from the seed; with a new seed the seed is drawn
// from the clock first and the name positions, strides and deal index start anew.
void ahm_ShuffleAngebote(bool newSeed);
// Deals the three offers (every round start); reshuffles when the list is used up.
void ahm_DealAngebote();
// Offer n (0..2), null otherwise.
AlchemistAngebot* ahm_GetAngebot(int n);
