// Prototype files (A_Geb.dat, A_Obj.dat), the model's tables and the producer table.
#pragma once
#include <cstdint>

#include "world/gm_records.h"

enum : int {
    GM_INIT_OK = 0,
    GM_INIT_NO_GEBPROT = -1,    // building prototype table not allocated
    GM_INIT_NO_GEBINST = -2,    // building instance table not allocated
    GM_INIT_NO_AGEB = -3,       // A_Geb.dat not opened
    GM_INIT_NO_OBJPROT = -4,    // object prototype table not allocated
    GM_INIT_NO_OBJINST = -5,    // object instance table not allocated
    GM_INIT_NO_AOBJ = -6,       // A_Obj.dat not opened
    GM_INIT_BAD_AGEB = -7,      // A_Geb.dat truncated or holds an index out of range
    GM_INIT_BAD_AOBJ = -8,      // A_Obj.dat truncated or holds an index out of range
};

// Loads the prototype files from folder (a prefix ending in a separator) and sets up
// every table. 0 on success; on a failure the reason is logged, every table is freed
// again and the negative code returned: the caller must not start a game then.
int gm_Init(const char* folder);
// gm_Init for the program start: a failure is a fatal error. True when loaded.
bool gm_Open(const char* folder);
// Frees every building, then the tables. Safe after a failed or partial gm_Init.
void gm_Exit();
// True while the prototype tables are loaded.
bool gm_ProtsLoaded();

int gm_GetObjektProt(const char* name);
int gm_GetGebaeudeProt(const char* name);
// Writes the building prototypes of a category into list (room for 88); returns the count.
int gm_ListGebaeudeProtOfKategorie(int kategorie, int* list);
bool gm_IsStufenObjekt(int objektProt);
// Derives KategorieHersteller and HerstellerGebaeude; false when a producer falls
// outside the building prototypes.
bool gm_CalcHerstellerGebaeude();

// Prototype records by number; null when out of range or not loaded.
const GebaeudeProt* gm_GebProt(int prot);
const ObjektProt* gm_ObjProt(int prot);
// Object kind of a prototype (0 when out of range or not loaded).
int gm_ObjArt(int prot);
// Building category of a prototype (0 when out of range or not loaded).
int gm_GebKategorie(int prot);
