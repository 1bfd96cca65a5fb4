// More than one game model in one process (tests, the lockstep harness): the live
// model's instance tables, persons, relations, counters and current time can be
// exchanged with a stored model. The prototypes are shared.
#pragma once

struct GmModell;

// A stored, empty model (no buildings, objects or persons); null without memory.
GmModell* gm_NewModell();
// Exchanges the live model with the stored one. The object and building queries end.
void gm_SwapModell(GmModell* other);
// Frees a stored model and the side records of its buildings.
void gm_FreeModell(GmModell* modell);
