// Building instances, rooms, parts and storage.
#pragma once
#include <cstdint>

#include "world/gm_records.h"

enum : int {
    GM_GFIND_PROT = 0,      // value: prototype
    GM_GFIND_ID = 1,        // value: identifier
    GM_GFIND_OWNER = 3,     // value: owner index
    GM_GFIND_USER = 4,      // value: user index
    GM_GFIND_KATEGORIE = 5, // value: category
    GM_GFIND_ANY = 6,
};

GebaeudeInst* gm_NewGebaeude(int prot, uint16_t besitzer);
GebaeudeInst* gm_FindFreeGebaeude();
int gm_FreeGebaeude(GebaeudeInst* geb);
void gm_ClearGebaeude();
GebaeudeInst* gm_GetGebaeude(int32_t id);
GebaeudeInst* gm_FindGebaeude(int count, ...);
GebaeudeInst* gm_FindGebaeudeV(int count, const int32_t* entries);
GebaeudeInst* gm_FindNextGebaeude();
int gm_SetBesitzer(GebaeudeInst* geb, uint16_t besitzer, uint16_t nutzer);
// Sends the purchase of a building by a person as one command group: payment to
// the owner (or the town), owner and user, moving into a residence, the end of the
// sale event (handle, 0 none) and the lifting of the lock. The group end's slot;
// -1 and nothing sent for an unknown building or buyer or a refused group.
int gm_BuyGebaeude(int32_t gebaeudeId, int32_t kaeuferId, int32_t preis, uint32_t event, int einziehen);
ObjektInst* gm_AllocRaum(GebaeudeInst* geb, int raumProt);
void gm_EnsureGebaeudeTeile(GebaeudeInst* geb);
int gm_GetStandardTeile(const GebaeudeInst* geb);
bool gm_HasCityBuilding(int n);
ObjektInst* gm_SetLagerGroesse(GebaeudeInst* geb);
int gm_DelGebaeudeObjekt(GebaeudeInst* geb, int prot);
int gm_GetGebaeudeGruppe(int prot);
// "gb_" and the prototype's name in capitals; false (out empty) for no prototype.
bool gm_GebaeudeGroupName(int prot, char out[40]);
// Whether a group file is one of the prototype's own: "gebaeude/*gb_<NAME>.ogr" or
// "gebaeude/*gb_<NAME>_<letter A..Z>.ogr" below the data root (or with the GfxPath root
// in front), the letter case ignored.
bool gm_IsGebaeudeGroupFile(int prot, const char* file);
bool gm_IsMarktplatz(const GebaeudeInst* geb);
bool gm_IsAmtsgebaeude(const GebaeudeInst* geb);
// The church (prototype category 7).
bool gm_IsKirche(const GebaeudeInst* geb);
ObjektInst* gm_GetLager(GebaeudeInst* geb);
ObjektInst* gm_GetHauptraum(GebaeudeInst* geb);
ObjektInst* gm_GetStadtLager(GebaeudeInst* geb);
ObjektInst* gm_GetKontorLager(int n);
GebaeudeInst* gm_FindNaechstesGebaeude(GebaeudeInst* geb, int kategorie);
GebaeudeInst* gm_FindNaechstesFreiesGebaeude(GebaeudeInst* geb, int prot);
int gm_GetGebaeudeGroesse(const GebaeudeInst* geb);
bool gm_PasstGroesse(const GebaeudeInst* platz, const GebaeudeInst* geb);
int gm_CountTeil(const GebaeudeInst* geb, const ObjektInst* teil);
int gm_GetGebaeudeZustand(const GebaeudeInst* geb);

// The list that gm_GetStandardTeile fills.
extern uint32_t gm_StandardTeileListe[10];
extern uint16_t gm_StandardTeileAnzahl;

// Side records of buildings: plant map (prototype 30, 1536 bytes) and laboratory
// record (prototypes 75-77, 60 bytes); null when the building has none.
uint8_t* gm_GetPflanzenKarte(const GebaeudeInst* geb);
uint8_t* gm_GetLabor(const GebaeudeInst* geb);
// A fresh side record for a building read from a savegame: a plant map (zeros) or a
// laboratory record (first word -1) in the building's slot, its handle set; null
// without memory.
uint8_t* gm_AttachPflanzenKarte(GebaeudeInst* geb);
uint8_t* gm_AttachLabor(GebaeudeInst* geb);
// Exchanges the side records of all building slots with the given arrays (gm_SwapModell).
void gm_SwapSideRecords(uint8_t* pflanzen[GM_MAX_GEBAEUDE], uint8_t* labor[GM_MAX_GEBAEUDE]);
