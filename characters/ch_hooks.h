// The characters' side of the neighbours' hook tables: the game model's figure
// hooks (ch_ModelHooks) and the interpreter's character hooks (EvtHost).
#pragma once

struct EvtHost;

// Fills ch_ModelHooks (ch_Open calls it).
void ch_InstallModelHooks();
// Sets the character entries of an interpreter host record (script handles of kind
// character hold ChCharacter records).
void ch_FillEvtHost(EvtHost* host);
