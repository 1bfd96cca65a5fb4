// Prices, money and values: base prices of objects and their cache, currencies and
// money sums, wages, building values and purchase prices, a building's income
// summary, burglary loot and money texts.
#pragma once
#include <cstddef>
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

// Exchange factor of each currency prototype (money = credits x factor).
extern int32_t WaehrungsFaktor[732];

// The current market (town) number, passed with every money and goods command.
int eval_CurrentMarket();

// Base price in credits of an object prototype at a percentage (taken as 8 bits).
float eval_ObjektPreis2Credits(int prot, int percent);
// Fills the price cache of every prototype in order at 100 % (gm_Init, after the
// producer table), so that every machine prices alike from the first call on.
void eval_FillPreisCache();
// Current price of goods in a town's market, or the base price at 100 %.
float eval_GetPreis(int prot, int town);

int32_t eval_Geld2Credits(int32_t amount, int town);
int32_t eval_Credits2Geld(int32_t credits, int town);
int32_t gm_MulByIndexTable(int32_t value, int prot);
int32_t gm_DivByIndexTable(int32_t value, int prot);
// The currency prototype of a town (0 outside the table).
int eval_Waehrung(int town);

// Money objects (kind 9) in a list (that list only).
int32_t gm_GetGeld(const ObjektInst* first);
int32_t gm_SumGeld(const ObjektInst* first);
// The same over the town's currency only.
int32_t gm_SumObjektMenge(const ObjektInst* first, int town);
int32_t eval_GetGeld(const Spieler* person);
int32_t gm_GetBargeld(const Spieler* person);
int32_t gm_GetBargeldByIndex(int index);
int32_t gm_GetStadtObjektMenge(const Spieler* person, int town);

float eval_ProduktionsZeit(int prot);
// Wage of master slot i, else worker slot j (-1 none) of a building prototype.
float eval_GetBaukosten(const Spieler* person, int gebProt, int i, int j);
float eval_GetHandelsFaktor(int personIndex);
float eval_GebaeudeWert(GebaeudeInst* building, int percent);
float eval_GebaeudePrototypWert(int gebProt);
int32_t eval_GetBaupreis(const Spieler* person, int gebProt);

enum { GM_BILANZ = 21 };
// Fills the 21 values of a building's income summary; 1 when expenses or income are
// not 0.
int eval_GebaeudeEinnahmen(GebaeudeInst* building, int personIndex, int32_t out[GM_BILANZ]);
int32_t eval_GetProduktionWert(GebaeudeInst* building, int wertKlasse, int scale);
int32_t gm_SumTeilWert(int gebProt, int wertKlasse);
int eval_EinbruchBeute(GebaeudeInst* building, int32_t out[2]);
float eval_GetBeuteWert(GebaeudeInst* building, int goods);
float eval_LagerWert(GebaeudeInst* building);
// Writes an amount of a town's money for display, grouped by points, with the
// currency sign (character 17).
void eval_FormatGeld(int32_t amount, int town, char* out, size_t outSize);
float gm_GetWegDistanz(float x1, float y1, float x2, float y2);

// A person's wealth: cash, the value of his buildings and of their stock; -1 for an
// index outside the table or a free record.
int32_t gm_GetPersonWealth(int index);
