// The TCP stream's statistics, logged and reset at every round start.
#pragma once

void nt_PrintStats();
void nt_ResetStats();
