// The office income's share between the holders of a council level, and the install of
// what the politicians, candidates and hostile actions ask of the offices.
#pragma once
#include <cstdint>

struct Spieler;

// The relation between the person and every other holder of an office of the council
// level changes by the amount (command 27, mode 1).
void amt_VerteileEinkommen(const Spieler* person, int level, int32_t amount);
// Fills pol_IntrigueHooks (the door test comes from the town view's install).
void pol_InstallIntrigue();
