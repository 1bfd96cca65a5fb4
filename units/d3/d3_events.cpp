#include "units/d3/d3_events.h"

#include "base/memory.h"

void d3e_FreeTable(D3EventTable* table) { m_free(table); }
