// Events that must always exist, the round-end upkeep beside them, and town growth.
#pragma once

// New game set-up, in this order.
void he_EnsureImmigration();
void he_EnsureBard();
void he_EnsureEvent122();
void he_EnsureServices();
// Round end, with the global work.
void he_EnsureRoundEvents();
void he_RoundEndNop();
// A human player's round start, inside one command batch.
void he_StartSimPersonal();
void he_StartMarktSupervisor();
void he_StartEvent166();
void he_StartEvent115();
// Town growth at the round end, with the global work.
void he_SimStadtWachstum();
