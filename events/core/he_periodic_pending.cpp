// Until the periodic events and town growth are built.
#include "events/core/he_periodic.h"

void he_EnsureImmigration() {}
void he_EnsureBard() {}
void he_EnsureEvent122() {}
void he_EnsureServices() {}
void he_EnsureRoundEvents() {}
void he_RoundEndNop() {}
void he_StartSimPersonal() {}
void he_StartMarktSupervisor() {}
void he_StartEvent166() {}
void he_StartEvent115() {}
void he_SimStadtWachstum() {}
