// A tiny town with the civic houses: a thieves' den of each level, a church owned by a
// priest, a guard house, a craft hall and a prison, each with its store objects, on a
// loop-back command layer.
#pragma once
#include <cstdint>

#include "tests/support/tiny_town.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : int {
    CV_G_DEN = 60, CV_G_DEN2 = 61, CV_G_KIRCHE = 62, CV_G_WACHE = 63, CV_G_ZUNFT = 64, CV_G_KERKER = 65,
};

struct CivicTown {
    TinyTown t;
    GebaeudeInst *den = nullptr, *den2 = nullptr, *kirche = nullptr, *wache = nullptr, *zunft = nullptr,
                 *kerker = nullptr;
    ObjektInst *treasury = nullptr, *box = nullptr, *guildStore = nullptr;
    uint16_t priest = 0xFFFF;
    Spieler* me() const;
};

// The model opened and built (the command layer opened first); money of the player set.
void cv_Build(CivicTown* c, int32_t playerMoney = 20000);
// Sets a person's cash to the amount (money objects below him).
void cv_SetCash(Spieler* p, int32_t amount);
// Runs the command layer until nothing waits.
void cv_Drain();
