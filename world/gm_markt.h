// The town markets: one market record per city record (and a fifth of none), their
// start values, the round update, the price formula, the stall synchronisation, the
// random market changes and the offer table of the computer-run traders.
#pragma once
#include <cstddef>
#include <cstdint>

struct GameTime;
struct GebaeudeInst;
struct ObjektInst;

enum : int { GM_MAERKTE = 5, GM_MARKT_ZEILEN = 85, GM_ANGEBOTE = 88 };

#pragma pack(push, 1)
struct MarktLieferant {
    uint8_t kategorie;          // building category; 0 in the first entry: none supply
    uint8_t frei[3];
    float menge;                // amount one building of the category adds
};

struct MarktZeile {
    uint16_t ware;              // 0 goods prototype (0 = empty row)
    uint16_t frei2;             // 2
    int32_t aktiv;              // 4 offered (own town) or available (other towns)
    float nachfrage;            // 8 demand per inhabitant
    int32_t tabelle;            // 12 value of the built-in table
    int32_t zaehler16;          // 16 counters of the current round
    int32_t zaehler20;          // 20
    int32_t zaehler24;          // 24
    int32_t zaehler28;          // 28
    float ziel;                 // 32 target stock
    float basis;                // 36 base stock
    uint8_t zyklus;             // 40 availability cycle of another town's goods
    uint8_t frei41[3];          // 41
    float wert44;               // 44
    int32_t fremdAngebot;       // 48 supply of another town
    int32_t angebot;            // 52 current supply
    float preis;                // 56 current price
    uint16_t stand;             // 60 market stall prototype
    uint16_t frei62;            // 62
    MarktLieferant lieferant[4]; // 64
    uint8_t frei96[32];         // 96
};

struct MarktRaum {
    int32_t einwohner;          // 0
    int32_t einwohnerFaktor;    // 4 thousandths
    int32_t prunk;              // 8
    int32_t prunkFaktor;        // 12 thousandths
    MarktZeile zeile[GM_MARKT_ZEILEN]; // 16
};
#pragma pack(pop)

static_assert(sizeof(MarktLieferant) == 8);
static_assert(sizeof(MarktZeile) == 128);
static_assert(offsetof(MarktZeile, aktiv) == 4 && offsetof(MarktZeile, tabelle) == 12);
static_assert(offsetof(MarktZeile, zaehler16) == 16 && offsetof(MarktZeile, zaehler28) == 28);
static_assert(offsetof(MarktZeile, ziel) == 32 && offsetof(MarktZeile, zyklus) == 40);
static_assert(offsetof(MarktZeile, wert44) == 44 && offsetof(MarktZeile, fremdAngebot) == 48);
static_assert(offsetof(MarktZeile, angebot) == 52 && offsetof(MarktZeile, preis) == 56);
static_assert(offsetof(MarktZeile, stand) == 60 && offsetof(MarktZeile, lieferant) == 64);
static_assert(sizeof(MarktRaum) == 10896);

// The offer table of eval_MarktAngebot (memory only).
struct MarktAngebotZeile {
    GebaeudeInst* gebaeude;
    ObjektInst* lager;
    ObjektInst* ware;
    int32_t frei;               // free amount
    float preis;
    int32_t angeboten;
};

extern MarktRaum Maerkte[GM_MAERKTE];
// The built-in table of the 85 default rows (MarktVorgabe).
const MarktZeile* gm_MarktVorgabe();
extern MarktAngebotZeile MarktAngebot[GM_ANGEBOTE];
extern int32_t AnzahlAngebote;
// The market place found by the last stall synchronisation.
extern GebaeudeInst* MarktGebaeude;

// Start values of all five markets from the city table and the built-in table.
void gm_InitMaerkte();
void gm_InitStadtMarkt(int town);
void gm_UpdateAlleMaerkte();
void gm_UpdateStadtMarkt(int town, const GameTime* time);
void gm_RebuildMarkt(int town);
void gm_SyncMarkt(int town);
void gm_MarktZufall(int town);
int32_t eval_MarktNachfrage(int town, const MarktZeile* row);
int32_t eval_MarktAngebotMenge(int town, const MarktZeile* row);
float eval_GetMarktPreis(int town, const MarktZeile* row);
float eval_GetMarktPreisOfProt(int town, int ware);
MarktZeile* gm_GetMarktRaum(int town, int ware);
ObjektInst* gm_GetMarktLager(int ware);
GebaeudeInst* gm_GetStadtMarkt(int town);
int eval_MarktAngebot(int ware);
// The population or splendour of a (year, value) table at a date, integer arithmetic.
int32_t gm_InterpolateTabelle(const int32_t table[10][2], int year, int month);

// Registers the stall hook of the model.
void gm_OpenMaerkte();

// The markets, the city table, the town index and the price caches for the digest;
// the size of the block gm_SwapStadtDaten exchanges, and the exchange.
uint64_t gm_StadtDigest();
enum : size_t { GM_STADT_BYTES = sizeof(MarktRaum) * GM_MAERKTE + 756 * 4 + 1 };
void gm_SwapStadtDaten(uint8_t* store);
