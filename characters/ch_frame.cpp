// Character frame steps: empty until the characters are built.
#include "characters/ch_frame.h"

int32_t ch_Enabled = 1;
int32_t ch_CurrentBuildingId = -1;

void ch_SyncObjectOffsets() {}
void ch_Update() {}
void ch_SyncObjectPositions() {}
