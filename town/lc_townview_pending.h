// What the turn opens whose screens are built later: the coat-of-arms chooser, the building options and the combat rights. Each is a
// least form until its screen lands.
#pragma once
#include <cstdint>

#include "town/sv_pennants.h"

struct GebaeudeInst;
struct Spieler;

void pnl_ChooseWappen();
// The options of a building (own or foreign).
void lc_BuildingOptions(GebaeudeInst* building);
void lc_BuildingOptionsForeign(GebaeudeInst* building);
// The combat rights of a player over a person (0x800: may be ordered).
int32_t kampf_GetRechte(const Spieler* player, const Spieler* person);
