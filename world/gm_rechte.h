// Building rights, acquisition rules, ground plan symbols, staff lists, the storage
// descriptions of a building and the decorations of residence rooms.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : int {
    GM_PERSONAL = 38,           // entries of a staff list
    GM_WOHN_WAREN = 16,         // goods entries of a storage description
    GM_GRUNDRISS_BASIS = 1550,  // first ground plan symbol
    GM_DEKO_BASIS = 383,        // first decoration prototype
};

// What a building's storage holds.
struct WohnInfo {
    int32_t kapazitaet;                 // the storage size that applies to the goods
    int32_t anzahl;                     // goods entries, at most 16
    int32_t kapazitaeten[GM_WOHN_WAREN];
    uint16_t prot[GM_WOHN_WAREN];
    int32_t bestand[GM_WOHN_WAREN];
    ObjektInst* lager;
};

// The rights mask of person a in a building, with an object or towards another
// person (-1 all, 0 none; low 16 bits are action bits).
int32_t gm_GetRechte(int a, GebaeudeInst* building, ObjektInst* object, const Spieler* other);
// Whether person a may acquire a building of the prototype: 1 yes, 0 and 2 no.
int gm_CheckGebaeudeErwerb(int prot, int a);
// The ground plan symbol of an object, or -1.
int gm_GetGrundrissDaten(const ObjektInst* object);
// Fills the staff list (38 entries, 0xFFFF none) and returns entry 0.
int32_t gm_GetPersonalListe(const GebaeudeInst* building, int32_t* list);
bool gm_GetWohnInfo(GebaeudeInst* building, WohnInfo* info, bool waren);
bool gm_GetWohnInfo2(GebaeudeInst* building, WohnInfo* info, bool waren);
// Decoration prototype of attribute i (0-4) at value v (0-252); 0 for none.
int gm_GetDekoProt(int i, int v);
// Refreshes the decorations of every room of a residence, or of one room, in the scene.
void gm_UpdateWohnsitz(GebaeudeInst* building);
void gm_UpdateWohnsitzRaum(GebaeudeInst* building, ObjektInst* room, int a);
// Registers gm_UpdateWohnsitz as the model's residence-room hook.
void gm_OpenRechte();
