// Object instances, identifiers and object trees.
#pragma once
#include <cstdint>

#include "world/gm_records.h"

enum : int {
    GM_FIND_PROT = 0,       // value: prototype
    GM_FIND_ID = 1,         // value: identifier
    GM_FIND_OWNER = 3,      // value: owner person index
    GM_FIND_ART = 4,        // value: kind
    GM_FIND_ANY = 5,
    GM_FIND_RECURSIVE = 6,
    GM_FIND_TABLE = 7,
};

enum : int { GM_FOUND_NONE = 0, GM_FOUND_GEBAEUDE = 1, GM_FOUND_OBJEKT = 2, GM_FOUND_SPIELER = 3 };

// Which table holds an identifier (null outs exclude their table).
int gm_FindById(GebaeudeInst** geb, ObjektInst** obj, Spieler** sp, int32_t id);
ObjektInst* gm_GetObjekt(int32_t id);
ObjektInst* gm_FindFreeObjekt();
ObjektInst* gm_NewObjekt(int32_t parent, int prot, int32_t menge);
ObjektInst* gm_AddObjekt(int32_t parent, int prot, int32_t menge);
int gm_TakeObjekt(int32_t parent, int prot, int32_t menge);
int gm_SubObjekt(int32_t parent, int prot, int32_t menge);
int gm_DelObjektByProt(GmListHead head, int prot);
int gm_DelObjektById(GmListHead head, int32_t id);
int gm_FreeObjektListe(GmListHead head);
void gm_FreeKarrenRoute(ObjektInst* obj);
int gm_DelObjekt(ObjektInst* obj);
void gm_ClearObjekte();
// Filter pairs: count keys, each followed by its value where the key takes one.
ObjektInst* gm_FindObjekt(ObjektInst* first, int count, ...);
// The same with the keys and values in an array.
ObjektInst* gm_FindObjektV(ObjektInst* first, int count, const int32_t* entries);
ObjektInst* gm_FindNextObjekt();
Spieler* gm_GetObjektBesitzer(const ObjektInst* obj);
Spieler* gm_GetSpielerOfObjekt(const ObjektInst* obj);
int gm_GetGebaeudeAnhang(const GebaeudeInst* geb, ObjektInst** out);
// The building at the top of an object's parents, or null.
GebaeudeInst* gm_FindOwnerBuilding(const ObjektInst* obj);
// The first object of a prototype in a list (that list only).
ObjektInst* gm_FindInListe(GmListHead head, int prot);
// The first object of a prototype in a list and all its subtrees.
ObjektInst* gm_FindInBaum(ObjektInst* first, int prot);
// The list that holds an identifier's objects (building, object or person), or a null head.
GmListHead gm_ListOfId(int32_t id);
