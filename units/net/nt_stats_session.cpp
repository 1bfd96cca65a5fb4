// Least form of the stream statistics: the stream keeps none yet.
#include "units/net/nt_stats.h"

void nt_PrintStats() {}
void nt_ResetStats() {}
