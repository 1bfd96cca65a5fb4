// The city table: the own town and up to three neighbours, read from the town INI
// files, and the index of the current town.
#pragma once
#include <string>
#include <cstddef>
#include <cstdint>

enum : int { INIT_STAEDTE = 4, INIT_GESETZE = 52 };

#pragma pack(push, 1)
struct Umland {
    uint8_t gebaeude;           // 0 building prototype
    uint8_t anzahl;             // 1
    int16_t waren[8];           // 2 object prototypes
};

struct CityRecord {
    char name[32];              // 0 also the base name of the town's files
    char anzeige[32];           // 32 display name
    int32_t kartenPos[2];       // 64
    int8_t maxPlayer;           // 72 dynasties of a new game
    int8_t glaube;              // 73
    uint8_t frei74[2];          // 74
    int32_t historieStart;      // 76
    int32_t historieEnde;       // 80
    int16_t waehrung;           // 84 object prototype of the town's money
    uint8_t frei86[2];          // 86
    int32_t laufzeit88[2];      // 88 kept by other parts during a game
    int8_t land;                // 96
    int8_t sprache;             // 97
    uint8_t frei98[2];          // 98
    int32_t einwohner[10][2];   // 100 (year, inhabitants)
    int32_t prunk[10][2];       // 180 (year, splendour)
    uint8_t laufzeit260[2];     // 260 kept by other parts
    uint8_t frei262[2];         // 262
    int32_t regen[4];           // 264 per season
    int32_t schnee[4];          // 280
    int32_t zufrieren;          // 296
    uint8_t privilegien[11];    // 300
    uint8_t laufzeit311[12];    // 311 kept by other parts
    uint8_t frei323;            // 323
    Umland umland[8];           // 324
    int32_t laufzeit468[2];     // 468 kept by other parts
    int32_t gesetze[INIT_GESETZE]; // 476 constitution 12, finance 8, criminal 12, guild 6,
                                //     church 7, thieves and robbers 7
    int16_t import[16];         // 684 object prototypes taken in at the trading post
    int16_t export_[16];        // 716 given out there
    int32_t kartenOffset[2];    // 748
};
#pragma pack(pop)

static_assert(sizeof(Umland) == 18);
static_assert(sizeof(CityRecord) == 756);
static_assert(offsetof(CityRecord, kartenPos) == 64 && offsetof(CityRecord, maxPlayer) == 72);
static_assert(offsetof(CityRecord, historieStart) == 76 && offsetof(CityRecord, waehrung) == 84);
static_assert(offsetof(CityRecord, laufzeit88) == 88 && offsetof(CityRecord, land) == 96);
static_assert(offsetof(CityRecord, einwohner) == 100 && offsetof(CityRecord, prunk) == 180);
static_assert(offsetof(CityRecord, laufzeit260) == 260 && offsetof(CityRecord, regen) == 264);
static_assert(offsetof(CityRecord, zufrieren) == 296 && offsetof(CityRecord, privilegien) == 300);
static_assert(offsetof(CityRecord, laufzeit311) == 311 && offsetof(CityRecord, umland) == 324);
static_assert(offsetof(CityRecord, laufzeit468) == 468 && offsetof(CityRecord, gesetze) == 476);
static_assert(offsetof(CityRecord, import) == 684 && offsetof(CityRecord, export_) == 716);
static_assert(offsetof(CityRecord, kartenOffset) == 748);

// Index 0 the own town, 1-3 its neighbours; a record with an empty name ends the table.
extern CityRecord CityTab[INIT_STAEDTE];
// Index of the current town in the city table.
extern uint8_t init_StadtIndex;

// The number of towns in the table (records from 0 up to the first empty name).
int init_CountCities();
// Reads town `name` into record index (index 0 clears the table first and reads the
// neighbours too). 1 when read (a missing file gives defaults); 0 and nothing changed
// for an index outside 0-3 or a name that is not a plain name.
int init_ReadCityIni(const char* name, int index);
// Up to n comma-separated decimal integers of text into values; the count stored.
int init_ParseIntList(const char* text, int32_t* values, int n);
// The display text of a town for the town choice (text label or the name); 1.
int init_CityInfoText(const char* name, char* out, size_t outSize);
// Sets the own town's display name from its text label (after a load).
void init_SetDisplayName();
// A town name that may become part of a file path: letters, digits, '_' and '-',
// 1 to 31 characters.
bool init_IsPlainName(const char* name);
// The folder prefix the town files are found under (the [General] GfxPath setting of
// game.INI beside the program when null or never set).
void init_SetGfxPath(const char* path);
// That folder prefix.
std::string init_GetGfxPath();
// Registers the model hook of the town number.
void init_OpenCities();
