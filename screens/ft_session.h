// The tutorial's start and stop as the session loop calls them.
#pragma once

// Builds the step chain of the chosen chapters; 0 when refused.
int FTStart();
void FTStop();
// One step of the running tutorial (the event bar's tutorial entry confirmed).
void FTTick();
