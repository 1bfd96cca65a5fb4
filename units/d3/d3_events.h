// Scene events of objects and universes.
#pragma once
#include "units/d3/d3_types.h"

typedef int (*D3EventHandler)(void* owner, int id, const char* text, int zero);

struct D3EventEntry {
    D3EventHandler handler;
    char text[128];
};

struct D3EventTable {
    D3EventEntry entries[7];
};

// Frees a table; null is ignored.
void d3e_FreeTable(D3EventTable* table);
