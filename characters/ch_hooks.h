// The characters' side of the neighbours' hook tables: the game model's figure
// hooks (ch_ModelHooks) and the interpreter's character hooks (EvtHost).
#pragma once

struct EvtHost;

// Fills ch_ModelHooks (ch_Open calls it).
void ch_InstallModelHooks();
// Fills ch_TownHooks, the locations' table (ch_InstallModelHooks calls it).
void ch_InstallTownHooks();
// Sets the character entries of an interpreter host record (script handles of kind
// character hold ChCharacter records).
void ch_FillEvtHost(EvtHost* host);
// The interpreter's host for the game: the engine's universes (universe-bound scripts
// step in their own) and the character entries above; the rest keep their defaults
// (ch_Install).
void ch_InstallEvtHost();
