// What the turn opens whose screens are built later: the chimney smoke of a
// building, the market place's contacts, the coat-of-arms
// chooser and the combat rights. Each is a least form until its screen lands.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct Spieler;

// Starts the chimney smoke of a building: its smoke script id (sv_SmokeScript)
// becomes non-negative.
void sv_StartSmoke(GebaeudeInst* building);
void lc_ContactMarkt(GebaeudeInst* market);
void pnl_ChooseWappen();
// The combat rights of a player over a person (0x800: may be ordered).
int32_t kampf_GetRechte(const Spieler* player, const Spieler* person);
