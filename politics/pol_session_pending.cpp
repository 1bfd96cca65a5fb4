// Least forms of the offices, history, alchemists and random events
// that the session loop calls: they keep only what the loop reads back.
#include "politics/pol_session.h"

void hst_LoadTexts() {}
void hst_UnloadTexts() {}

void rnd_CreateEvents(int, int32_t) {}
