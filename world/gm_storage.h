// Queries over stores, carts, carried items, owners and building quality.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/gm_time.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : int { GM_NOTIZEN = 16, GM_KARREN_WAREN = 16 };

#pragma pack(push, 1)
struct GmUebersichtNotiz {
    uint32_t event;             // 0
    uint32_t notiz;             // 4
    uint32_t text;              // 8
    int32_t wert;               // 12
    GameTime zeit;              // 16
};
// The round overview of a person.
struct GmUebersicht {
    int32_t summe1;             // 0
    uint8_t frei4[45];          // 4 the callers' own
    int32_t summe2;             // 49
    GmUebersichtNotiz notiz[GM_NOTIZEN]; // 53
    int32_t wertSumme;          // 533
    int32_t anzahl;             // 537
};
#pragma pack(pop)
static_assert(sizeof(GmUebersichtNotiz) == 30);
static_assert(sizeof(GmUebersicht) == 541);
static_assert(offsetof(GmUebersicht, summe2) == 49 && offsetof(GmUebersicht, notiz) == 53);
static_assert(offsetof(GmUebersicht, wertSumme) == 533 && offsetof(GmUebersicht, anzahl) == 537);

// What a cart carries (gm_CollectStorage).
struct GmKarrenLadung {
    int32_t groesse;            // the cart's size (the size record's amount)
    struct {
        uint16_t prot;
        int32_t menge;
        int32_t kapazitaet;
    } ware[GM_KARREN_WAREN];
    int32_t anzahl;             // goods listed
    int32_t kapazitaetSumme;
    int32_t mengeSumme;
    float wert;                 // credits at 100 % times the amount
    ObjektInst* record;         // the size record (prototype 477)
};

uint16_t gm_GetObjectOwner(const ObjektInst* obj);
Spieler* gm_FindPersonByThing(const GebaeudeInst* building);
void gm_SortByName(int32_t* ids, int count, int flag);
int gm_CollectStorage(ObjektInst* cart, GmKarrenLadung* out);
int32_t gm_GetUpgradeLevel(const ObjektInst* container, const ObjektInst* part);
// -1 when the container has no child of the prototype.
int32_t gm_FindSubObjectLevel(ObjektInst* container, int prot);
int32_t gm_GetStorageCapacity(const ObjektInst* part);
int32_t gm_FreeStorageFor(ObjektInst* store, int prot, int32_t wanted);
int32_t gm_GetKarrenFreiraum(ObjektInst* store, int prot, int32_t wanted);
int32_t gm_ObjectCategoryLimit(Spieler* person, int prot, int32_t wanted);
void gm_SummarizeBuildings(int personIndex, GmUebersicht* out);
GebaeudeInst* gm_GetCityBuilding(int n);
int gm_BuildingKindClass(int gebProt, int* klasse);
void init_FixBuilding30Parts();
float gm_BuildingTax(const Spieler* person, int gebProt, int i, int j);
float eval_GetProduktivitaet(GebaeudeInst* building, int count, const int32_t* workers);
int gm_CountMissingParts3(GebaeudeInst* building);
int gm_CountMissingParts4(GebaeudeInst* building);
int gm_GetAusstattungStufe(GebaeudeInst* building);
int gm_GetTheaterQualitaet(GebaeudeInst* building);
// Registers gm_GetCityBuilding as the model's town-building hook.
void gm_OpenStorage();

// Forwards to the action-point command: the slot of cm_RequestAddAP.
int gm_Forward2627(int32_t person, int32_t amount);
// The amount of a goods stack as stock: one less in the storage containers 42, 278,
// 475 and 476, where a stack of one unit is an empty slot. 0 without a stack.
int32_t gm_GetLagerMenge(const ObjektInst* container, const ObjektInst* stack);
