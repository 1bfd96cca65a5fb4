// Profession lines and estate classes of profession and servant codes.
#pragma once

// The profession line (1-16) of a profession-and-grade code; 0 for none.
int gm_GetBeruf(int code);
// Estate class of a profession code: 0 for lines 10-14, else 2.
int gm_GetBerufsStand(int code);
// Estate class of a servant kind: 0 for 1-4, 7-12 and 15-24, else 2.
int gm_StandOfBerufCode(int dienerArt);
