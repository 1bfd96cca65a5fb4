/*
 * Defines the pending flag as 0 and gives the dialog and panel calls empty bodies.
 */
#include "politics/mis_dialog.h"

int32_t mis_DialogPending = 0;

void mis_RunDialog(uint32_t) {}
void pnl_Privileges() {}
void pnl_ComparePlayers() {}
void pnl_PlayerStats() {}
void pnl_CityStatistics() {}
void priv_ShowFamilyTree(int32_t, int, int, uint32_t) {}
