// The mission dialog the frame step runs when one is pending, and the panels
// the top panel's buttons open. Built with the missions and panels; until
// then none is pending and the panels return at once.
#pragma once
#include <cstdint>

// A mission dialog is waiting to be shown.
extern int32_t mis_DialogPending;

void mis_RunDialog(uint32_t flags);
void pnl_Privileges();
void pnl_ComparePlayers();
void pnl_PlayerStats();
void pnl_CityStatistics();
void priv_ShowFamilyTree(int32_t personId, int a, int b, uint32_t flags);
