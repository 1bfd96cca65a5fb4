// The game model's records: prototypes, object and building instances, persons and
// their extra records. The layouts are packed and fixed: commands patch fields by
// byte offset and savegames hold them, so every size and offset is pinned below.
//
// Fields that held pointers are 32-bit handles (0 = none):
//   object handle    = object slot index + 1
//   building handle  = building slot index + 1
//   3D node, character and action-event handles come from their owners (3D engine,
//   characters, action events) and are opaque here.
// Packed fields must never be reached through a plain pointer to the field; use the
// accessors (gm_Get32/gm_Set32, GmListHead) instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

enum : int {
    GM_MAX_GEBPROT = 88,
    GM_MAX_OBJPROT = 732,
    GM_MAX_GEBAEUDE = 256,
    GM_MAX_OBJEKTE = 10244,
    GM_MAX_SPIELER = 768,
    GM_MAX_EXTRA = 16,
    GM_KATEGORIEN = 25,
};

enum : uint16_t { GM_NO_SPIELER = 0xFFFF };

#pragma pack(push, 1)

// A_Geb.dat record.
struct GebaeudeProt {
    uint8_t kategorie;          // 0
    char name[32];              // 1
    uint8_t raeume;             // 33 room count (flagged room parts added at load)
    uint8_t teileAnzahl;        // 34 used entries of the part list
    uint16_t teile[64];         // 35 bit 15: created with the building; 0xFFFF empty; 0 end
    uint16_t bedingung[64][2];  // 163 objects that must lie in the room first
    uint8_t wertKlasse[64];     // 419
    uint8_t wertPunkte[64];     // 483
    uint8_t meisterCode[6];     // 547 profession-and-grade codes of the master slots
    uint8_t meisterLohn[6];     // 553 in units of 896
    uint8_t arbeiterCode[2];    // 559 job codes of the worker slots
    uint8_t arbeiterPlaetze[2]; // 561
    uint8_t arbeiterLohn[2];    // 563 in units of 896
    uint8_t frei565[8];         // 565 carried unchanged
    uint8_t lagerA;             // 573
    uint8_t lagerB;             // 574
    uint8_t lagerEinzel;        // 575 used when A and B are both 0
    uint8_t lagerZusatz[3];     // 576
    uint32_t bauArbeit;         // 579
    uint8_t stufe;              // 583 upgrade level
    uint8_t maxStufe;           // 584
    int32_t grundWert;          // 585 in units of 3840 credits
};

// A_Obj.dat record.
struct ObjektProt {
    uint8_t art;                // 0 kind
    char name[32];              // 1
    uint8_t gruppe;             // 33 production group (index into KategorieHersteller)
    uint32_t arbeit;            // 34 work of one batch
    uint16_t zutatMenge[4];     // 38
    uint16_t zutat[4];          // 46 0 ends, 0xFFFF empty
    uint16_t losGroesse;        // 54 units per batch (0 counts as 1)
    int32_t preisCache;         // 56 base price / 32, 0 = not yet known
    uint8_t frei60[4];          // 60 carried unchanged
    uint8_t stufe;              // 64 upgrade level of an upgrade object
};

// One object instance.
struct ObjektInst {
    uint16_t prot;              // 0 prototype; 0 = free slot
    int32_t id;                 // 2
    int32_t parent;             // 6 identifier of the holder
    int32_t owner;              // 10 identifier of the building or person at the root
    int32_t menge;              // 14 amount (may be negative)
    uint8_t zustand;            // 18 condition in percent
    uint8_t flags;              // 19
    uint32_t hKind;             // 20 first child (object handle)
    uint32_t hNode;             // 24 3D scene object (3D engine handle)
    uint8_t wert[31];           // 28 value area, see the map below
    uint32_t hFigur;            // 59 cart puller (character handle)
    uint32_t hNext;             // 63 next sibling (object handle)
};

// One building instance.
struct GebaeudeInst {
    uint8_t prot;               // 0 prototype; 0 = free slot
    int32_t id;                 // 1
    char name[32];              // 5
    uint16_t besitzer;          // 37 owner person index (0xFFFF none)
    uint16_t nutzer;            // 39 user person index (0xFFFF none)
    uint16_t hauptraum;         // 41 object prototype of the main room
    int32_t wert43;             // 43
    uint8_t wert47;             // 47
    int32_t transport;          // 48 transport value
    uint8_t wert52[5];          // 52
    int32_t wert57;             // 57 32000 at creation
    int32_t lohnStufe;          // 61 wage level in percent
    int32_t wert65;             // 65 2 at creation
    int32_t wert69;             // 69 100 at creation
    float preisFaktor;          // 73
    uint8_t werte[13];          // 77 economy and statistics values
    uint8_t flags;              // 90 bit 1 locked, bit 0 not re-let after a death
    uint8_t flags2;             // 91
    uint8_t zustand;            // 92 condition in percent
    uint32_t hObjekte;          // 93 head of the object list (object handle)
    uint32_t hNode;             // 97 3D group node (3D engine handle)
    uint8_t ext[48];            // 101 extension area by prototype, see the map below
    int32_t wert149;            // 149 -1 at creation
    uint32_t flagWort;          // 153 bit 0 set at creation
    int32_t wert157;            // 157
    int32_t wert161;            // 161
    int32_t wert165;            // 165 -1 at creation
};

// One person.
struct Spieler {
    uint16_t index;             // 0 table index; 0xFFFF = free slot
    uint8_t art;                // 2 kind
    uint8_t frei3;              // 3
    int32_t id;                 // 4 -1 in a free slot
    uint8_t lebt;               // 8 alive value: 100 at creation, 0 once dead
    uint8_t geschlecht;         // 9 0 male, 1 female
    uint16_t alter;             // 10 age in years
    uint8_t glaube;             // 12 faith 0/1
    uint8_t stand;              // 13 social rank 0-9
    uint8_t frei14[2];          // 14
    float startLeben;           // 16
    float verfall;              // 20 decay
    float lebenVerfall;         // 24 life at birth of decay
    float endLeben;             // 28
    float wachstum;             // 32 growth span
    int32_t lebenMod;           // 36
    int16_t todesTag;           // 40 day of death
    uint8_t frei42[2];          // 42
    uint32_t krankheit;         // 44 ailment word
    char vorname[16];           // 48
    char name[16];              // 64 family name
    uint16_t nummer;            // 80 person number (0x8000 + n for players)
    uint8_t frei82[2];          // 82
    int32_t wappen;             // 84 crest 1434-1441
    uint8_t generation;         // 88
    uint8_t frei89[3];          // 89
    int32_t partner;            // 92 spouse identifier
    int32_t vater;              // 96
    int32_t mutter;             // 100
    int32_t kinder[5];          // 104
    float wert124;              // 124
    uint8_t attribut[5];        // 128 0-252
    uint8_t frei133[3];         // 133
    float profil[14][3];        // 136 value, value x 0.001, weight
    uint8_t andere304[52];      // 304 values of other subsystems, see the map below
    uint8_t beruf;              // 356 profession-and-grade code
    uint8_t dienerArt;          // 357 servant kind
    uint8_t officeType;         // 358 town-council office type 1-27 held, 0 none
    uint8_t highestOffice;      // 359 highest council office type held so far, 0 none
    uint8_t appliedOffice;      // 360 office type applied for and not yet decided, 0 none
    uint8_t guildOffice;        // 361 guild-master office type 28-34, 0 none
    uint8_t frei362[2];         // 362
    uint32_t hArbeit;           // 364 workplace (building handle)
    uint32_t hWohnung;          // 368 home (building handle)
    int32_t arbeitsTag;         // 372
    uint32_t hObjekte;          // 376 head of the object list (object handle)
    uint32_t hEvent;            // 380 current action event (event handle)
    uint8_t szene384;           // 384
    uint8_t frei385[3];         // 385
    uint32_t hFigur;            // 388 3D character (character handle)
    uint8_t szene392;           // 392
    uint8_t frei393[3];         // 393
    int32_t kopfIcon;           // 396 head icon number (-1 none)
    int32_t wert400;            // 400 4 at creation
    int32_t wert404;            // 404
    int32_t statistik[5];       // 408
    int32_t wirtschaft;         // 428
    uint8_t zufall;             // 432 random value 0-7
    uint8_t abwesend;           // 433 rounds of absence
    uint8_t frei434[2];         // 434
    uint32_t status;            // 436 status word; 436-451 planning values
    int32_t plan[3];            // 440
    uint32_t ownerFlags;        // 452 owner-note word, see the map below
    uint32_t stateFlags;        // 456 general person flag word, see the map below
    uint32_t officeFlags;       // 460 office marks, see the map below
    float temperament;          // 464 0.25-0.75
    uint8_t andere468[16];      // 468 see the map below
    float wert484;              // 484 1.0 at creation
    int32_t wert488;            // 488
    int32_t wert492;            // 492
    int32_t avatar;             // 496 avatar identifier (0 none)
    char modell[24];            // 500 model name of an avatar person
    int32_t wert524;            // 524 -1 at creation
    int32_t gegenueber;         // 528 counterpart identifier
    int8_t gegenueberWert;      // 532
    uint8_t schritte;           // 533
    uint8_t schritteGeplant;    // 534
    uint8_t figurTyp;           // 535
    uint8_t wert536;            // 536 1 at creation
    uint8_t frei537[3];         // 537
};

// A player's extra record.
struct SpielerExtra {
    uint16_t nummer;            // 0 owner's person number; 0xFFFF cleared
    char name[16];              // 2 family name
    uint8_t andere18[2];        // 18
    int32_t konten[17];         // 20 accounts of the current round
    uint8_t andere88[28];       // 88
    uint8_t besterBeruf[17];    // 116 best code per profession line (116 + line)
    uint8_t andere133[3];       // 133
    float kameraZoom;           // 136 -1.0 at creation
    uint8_t kamera1[12];        // 140
    uint8_t andere152[4];       // 152
    uint8_t kamera2[12];        // 156
    uint8_t andere168[4];       // 168
};

#pragma pack(pop)

static_assert(sizeof(GebaeudeProt) == 589);
static_assert(offsetof(GebaeudeProt, raeume) == 33 && offsetof(GebaeudeProt, teile) == 35);
static_assert(offsetof(GebaeudeProt, bedingung) == 163 && offsetof(GebaeudeProt, wertKlasse) == 419);
static_assert(offsetof(GebaeudeProt, wertPunkte) == 483 && offsetof(GebaeudeProt, meisterCode) == 547);
static_assert(offsetof(GebaeudeProt, arbeiterLohn) == 563 && offsetof(GebaeudeProt, lagerA) == 573);
static_assert(offsetof(GebaeudeProt, bauArbeit) == 579 && offsetof(GebaeudeProt, grundWert) == 585);

static_assert(sizeof(ObjektProt) == 65);
static_assert(offsetof(ObjektProt, gruppe) == 33 && offsetof(ObjektProt, arbeit) == 34);
static_assert(offsetof(ObjektProt, zutat) == 46 && offsetof(ObjektProt, losGroesse) == 54);
static_assert(offsetof(ObjektProt, preisCache) == 56 && offsetof(ObjektProt, stufe) == 64);

static_assert(sizeof(ObjektInst) == 67);
static_assert(offsetof(ObjektInst, id) == 2 && offsetof(ObjektInst, parent) == 6);
static_assert(offsetof(ObjektInst, owner) == 10 && offsetof(ObjektInst, menge) == 14);
static_assert(offsetof(ObjektInst, zustand) == 18 && offsetof(ObjektInst, flags) == 19);
static_assert(offsetof(ObjektInst, hKind) == 20 && offsetof(ObjektInst, hNode) == 24);
static_assert(offsetof(ObjektInst, wert) == 28 && offsetof(ObjektInst, hFigur) == 59);
static_assert(offsetof(ObjektInst, hNext) == 63);

static_assert(sizeof(GebaeudeInst) == 169);
static_assert(offsetof(GebaeudeInst, id) == 1 && offsetof(GebaeudeInst, name) == 5);
static_assert(offsetof(GebaeudeInst, besitzer) == 37 && offsetof(GebaeudeInst, nutzer) == 39);
static_assert(offsetof(GebaeudeInst, hauptraum) == 41 && offsetof(GebaeudeInst, transport) == 48);
static_assert(offsetof(GebaeudeInst, wert57) == 57 && offsetof(GebaeudeInst, lohnStufe) == 61);
static_assert(offsetof(GebaeudeInst, preisFaktor) == 73 && offsetof(GebaeudeInst, werte) == 77);
static_assert(offsetof(GebaeudeInst, flags) == 90 && offsetof(GebaeudeInst, zustand) == 92);
static_assert(offsetof(GebaeudeInst, hObjekte) == 93 && offsetof(GebaeudeInst, hNode) == 97);
static_assert(offsetof(GebaeudeInst, ext) == 101 && offsetof(GebaeudeInst, wert149) == 149);
static_assert(offsetof(GebaeudeInst, flagWort) == 153 && offsetof(GebaeudeInst, wert165) == 165);

static_assert(sizeof(Spieler) == 540);
static_assert(offsetof(Spieler, art) == 2 && offsetof(Spieler, id) == 4 && offsetof(Spieler, lebt) == 8);
static_assert(offsetof(Spieler, alter) == 10 && offsetof(Spieler, glaube) == 12);
static_assert(offsetof(Spieler, startLeben) == 16 && offsetof(Spieler, endLeben) == 28);
static_assert(offsetof(Spieler, lebenMod) == 36 && offsetof(Spieler, todesTag) == 40);
static_assert(offsetof(Spieler, krankheit) == 44 && offsetof(Spieler, vorname) == 48);
static_assert(offsetof(Spieler, name) == 64 && offsetof(Spieler, nummer) == 80);
static_assert(offsetof(Spieler, wappen) == 84 && offsetof(Spieler, generation) == 88);
static_assert(offsetof(Spieler, partner) == 92 && offsetof(Spieler, kinder) == 104);
static_assert(offsetof(Spieler, wert124) == 124 && offsetof(Spieler, attribut) == 128);
static_assert(offsetof(Spieler, profil) == 136 && offsetof(Spieler, andere304) == 304);
static_assert(offsetof(Spieler, beruf) == 356 && offsetof(Spieler, guildOffice) == 361);
static_assert(offsetof(Spieler, hArbeit) == 364 && offsetof(Spieler, hWohnung) == 368);
static_assert(offsetof(Spieler, arbeitsTag) == 372 && offsetof(Spieler, hObjekte) == 376);
static_assert(offsetof(Spieler, hEvent) == 380 && offsetof(Spieler, hFigur) == 388);
static_assert(offsetof(Spieler, kopfIcon) == 396 && offsetof(Spieler, statistik) == 408);
static_assert(offsetof(Spieler, wirtschaft) == 428 && offsetof(Spieler, zufall) == 432);
static_assert(offsetof(Spieler, abwesend) == 433 && offsetof(Spieler, status) == 436);
static_assert(offsetof(Spieler, ownerFlags) == 452 && offsetof(Spieler, stateFlags) == 456 &&
              offsetof(Spieler, officeFlags) == 460);
static_assert(offsetof(Spieler, temperament) == 464 && offsetof(Spieler, wert484) == 484);
static_assert(offsetof(Spieler, avatar) == 496 && offsetof(Spieler, modell) == 500);
static_assert(offsetof(Spieler, wert524) == 524 && offsetof(Spieler, gegenueber) == 528);
static_assert(offsetof(Spieler, figurTyp) == 535 && offsetof(Spieler, wert536) == 536);

static_assert(sizeof(SpielerExtra) == 172);
static_assert(offsetof(SpielerExtra, konten) == 20 && offsetof(SpielerExtra, besterBeruf) == 116);
static_assert(offsetof(SpielerExtra, kameraZoom) == 136 && offsetof(SpielerExtra, kamera1) == 140);
static_assert(offsetof(SpielerExtra, kamera2) == 156);

// ---- Field map of the value areas -------------------------------------------------
// ObjektInst value area, by record offset (gm_Get*/gm_Set* with the record offset):
enum : int {
    OBJ_LAGER_A = 28,           // u8  storage objects 42 and 278: sizes
    OBJ_LAGER_B = 29,           // u8
    OBJ_KARREN_GEB = 28,        // i32 kind 29: identifier of the cart's building (-1 none)
    OBJ_EVENT = 36,             // u32 running action event (event handle, 0 none)
    OBJ_KARREN_ROUTE = 41,      // u32 kind 29: route list (handle of the route owner, 0 none)
    OBJ_KARREN_40 = 40,         // u8  carts: 0 at creation
    OBJ_KARREN_49 = 49,         // u8  carts: 2 at creation
    OBJ_GROESSE = 28,           // u8  cart size record 477: size 1-3
};
// Item state of a carried object whose prototype is in the item table (record offsets).
enum : int {
    OBJ_ITEM_REST = 28,         // i32 minutes left while active
    OBJ_ITEM_AKTIV = 32,        // i32 non-zero while active
    OBJ_ITEM_ZIEL = 40,         // i32 the building or person the use was aimed at
    OBJ_ITEM_ZEIT = 44,         // GameTime of the last expiry update (14 bytes)
    OBJ_ITEM_MARKE = 58,        // u8  use marker
};
// Cart route fields of kind 29 (record offsets).
enum : int {
    OBJ_KARREN_ORT = 32,        // i32 identifier of the building where the cart stands (-1 none)
    OBJ_KARREN_AKTIV = 40,      // u8  route active
    OBJ_KARREN_PUNKT = 45,      // i32 index of the current route point
    OBJ_KARREN_WARTEN = 49,     // u8  waiting setting 0-4 at the first point
    OBJ_KARREN_GEWARTET = 50,   // u8  passes waited at the first point
};
// GebaeudeInst extension area (record offsets):
enum : int {
    GEB_EXT = 101,
    GEB_GRUENDER = 101,         // i32 prototypes 4-7: creating owner's identifier
    GEB_GRUENDUNG = 105,        // GameTime prototypes 4-7: creation time
    GEB_PACHT_PREIS = 105,      // i32 leased sites: lease price
    GEB_PACHT_TAG = 109,        // i32 leased sites: lease start day
    GEB_PFLANZEN = 113,         // u32 prototype 30: plant map handle (building handle)
    GEB_FRIEDHOF = 101,         // u32 prototypes 72-74: graveyard record handle
    GEB_LABOR = 101,            // u32 prototypes 75-77: laboratory record handle (building handle)
    GEB_BEWOHNER = 101,         // u8  category 1: number of residents
    GEB_GEFANGENER = 101,       // i32 category 4: the den's prisoner (person identifier, -1 none)
    GEB_PRODUKTIONSWERT = 157,  // i32 value of the goods produced (credits)
    GEB_RUNDE = 77,             // i32 the building's round counter (cleared by the tax round)
    GEB_RUNDE2 = 81,            // i32 categories 11-13: second round counter (cleared alike)
};
// SpielerExtra fields of other subsystems:
enum : int {
    SPX_BEUTE = 28,             // i32 loot statistic: what his won fights took (raised directly)
    SPX_PRODUKTIONSWERT = 88,   // i32 value of the goods the player produced (credits)
    SPX_RENOVIERUNG = 92,       // i32 renovation spending (written by the computing machine)
    SPX_AUSBAU = 96,            // i32 upgrade spending (written by his own machine's tech tree)
    SPX_WUERFEL_GLUECK = 168,   // f32 the dice luck of the tavern game (his own machine's)
};
// Spieler fields of other subsystems that have no offset of their own; they take
// bytes the record leaves to other subsystems:
enum : int {
    SP_AKTIONSPUNKTE = 304,     // i32 action points 0-50
    SP_CUTSCENE = 308,          // i32 bound cutscene identifier (-1 none, set at creation)
    SP_VERMOEGEN = 312,         // i32[4] wealth history, oldest first
    SP_VERMOEGEN_TREND = 328,   // f32 wealth trend
    SP_OWNER_FLAGS = 452,       // u32 ownerFlags
    SP_STATE_FLAGS = 456,       // u32 stateFlags
    SP_OFFICE_FLAGS = 460,      // u32 officeFlags
    SP_WUENSCHE = 468,          // u8[13] desire values (computer characters)
    SP_HAUPTWUNSCH = 481,       // u8 index of the current main desire
    SP_GEFANGEN = 434,          // u8 prison state (0 free), after the absence rounds
    // Town statistics and taxes (the five values at 408, then free bytes of 304-355):
    SP_RUNDEN_EINKOMMEN = 408,  // i32 income of the round (taxed at the round end, then 0)
    SP_RUNDEN_ZAEHLER = 412,    // i32 second counter of the round (cleared alike)
    SP_STEUER3_BASIS = 416,     // i32 base of tax kind 3 (0 once paid)
    SP_STEUER4_BASIS = 420,     // i32[2] the two bases of tax kind 4
    SP_KAMPF_AUFGABE = 332,     // u8 the computer combat tactic's task 0-5 (0 never fought)
    SP_WAFFEN_ABNUTZUNG = 333,  // u8 weapon wear: a weapon breaks with the chance wear / 10
    SP_ANDACHT = 351,           // u8 devotion
    SP_GLAUBENSSTAERKE = 352,   // f32 faith strength
    SP_ITEM_EFFEKTE = 336,      // u32 item-effect mask, one bit per item effect
};

// The person's flag words (a bit's meaning decides its word):
//   ownerFlags (452): 0x1 asks for an owner's note (hud_NoteForOwner); 0x2000 taken
//       for a job (old files). Not touched by the change of round.
//   stateFlags (456): 0x100 runs a blackmail, 0x200 is blackmailed, 0x400 insulted,
//       0x4000 may buy citizenship, 0x20000 the bard refuses, 0x40000 engaged (no
//       pregnancy), 0x800000 checked by the delta command, 0x4000000 0x8000000
//       0x10000000 first, second, third guild-master action used; 0x800 sent away for
//       the night, 0x1000 sent to work today (the staff routine). The change of round
//       keeps SP_STATE_KEEP (the other bits are this round's marks).
//   officeFlags (460): 0x1 recovers once on the first death (the extra life); 0x2 fast
//       ageing; 0x20000000 has used a weapon in a fight; 0x40 has held office 15, 0x80 office 21,
//       0x100 office 27; 0x200 0x400 0x800 holds high office 35 36 37 (bits 9-11 also
//       raise attributes 3, 2, 4; 0x800 marks a special office); 0x1000 0x2000 holds
//       38 39; 0x4000 0x8000 0x10000 nominated for 35 36 37; 0x20000 has gossiped at the tailor's
//       (cleared by the change of round); 0x100000 0x200000 the
//       session start's penalties; 0x1000000 a promotion under way. The change of round keeps SP_OFFICE_KEEP.
enum : uint32_t {
    SP_OWNER_NOTE = 0x1,
    SP_STATE_KEEP = 0xE0874703u,
    SP_OFFICE_KEEP = 0x3D31FFC7u,
    SP_OFFICE_HELD15 = 0x40, SP_OFFICE_HELD21 = 0x80, SP_OFFICE_HELD27 = 0x100,
    SP_OFFICE_HIGH35 = 0x200, SP_OFFICE_HIGH36 = 0x400, SP_OFFICE_HIGH37 = 0x800,
    SP_OFFICE_HIGH38 = 0x1000, SP_OFFICE_HIGH39 = 0x2000,
    SP_OFFICE_NOMINATED35 = 0x4000, SP_OFFICE_NOMINATED36 = 0x8000, SP_OFFICE_NOMINATED37 = 0x10000,
};

// ---- Tables -------------------------------------------------------------------------
extern GebaeudeProt* lpGebaeudePROT;
extern GebaeudeInst* lpGebaeudeINST;
extern ObjektProt* lpObjektePROT;
extern ObjektInst* lpObjekteINST;
extern Spieler SpielerTab[GM_MAX_SPIELER];
extern SpielerExtra SpielerExtraTab[GM_MAX_EXTRA];
extern int8_t SpielerBeziehung[GM_MAX_SPIELER][GM_MAX_SPIELER];
extern int8_t SpielerBeziehung2[GM_MAX_SPIELER][GM_MAX_SPIELER];
extern int32_t KategorieHersteller[GM_KATEGORIEN];
extern int32_t HerstellerGebaeude[GM_MAX_OBJPROT];
extern int32_t NaechsteId;
extern int32_t AnzahlObjekte;
extern int32_t AnzahlSpieler;
extern int32_t NpcNummer;
extern int32_t AnzahlMenschen;

// ---- Field access -------------------------------------------------------------------
inline int32_t gm_GetI32(const void* record, int offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}
inline uint32_t gm_GetU32(const void* record, int offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}
inline void gm_SetI32(void* record, int offset, int32_t v)
{
    std::memcpy(static_cast<uint8_t*>(record) + offset, &v, 4);
}
inline void gm_SetU32(void* record, int offset, uint32_t v)
{
    std::memcpy(static_cast<uint8_t*>(record) + offset, &v, 4);
}
inline uint8_t gm_GetU8(const void* record, int offset)
{
    return static_cast<const uint8_t*>(record)[offset];
}
inline void gm_SetU8(void* record, int offset, uint8_t v)
{
    static_cast<uint8_t*>(record)[offset] = v;
}

// ---- Handles ------------------------------------------------------------------------
inline ObjektInst* gm_ObjektOfHandle(uint32_t h)
{
    return (h && h <= uint32_t(GM_MAX_OBJEKTE) && lpObjekteINST) ? &lpObjekteINST[h - 1] : nullptr;
}
inline uint32_t gm_HandleOfObjekt(const ObjektInst* o)
{
    return o ? uint32_t(o - lpObjekteINST) + 1 : 0;
}
inline GebaeudeInst* gm_GebaeudeOfHandle(uint32_t h)
{
    return (h && h <= uint32_t(GM_MAX_GEBAEUDE) && lpGebaeudeINST) ? &lpGebaeudeINST[h - 1] : nullptr;
}
inline uint32_t gm_HandleOfGebaeude(const GebaeudeInst* g)
{
    return g ? uint32_t(g - lpGebaeudeINST) + 1 : 0;
}

// The head of an object list: a building's object list, an object's child list or a
// person's object list. A null head (no record) holds no list.
struct GmListHead {
    uint8_t* field = nullptr;
    uint32_t get() const { return field ? gm_GetU32(field, 0) : 0; }
    void set(uint32_t h) const
    {
        if (field)
            gm_SetU32(field, 0, h);
    }
    ObjektInst* first() const { return gm_ObjektOfHandle(get()); }
    explicit operator bool() const { return field != nullptr; }
};
inline GmListHead gm_ListOf(GebaeudeInst* g)
{
    return {g ? reinterpret_cast<uint8_t*>(g) + offsetof(GebaeudeInst, hObjekte) : nullptr};
}
inline GmListHead gm_ListOf(ObjektInst* o)
{
    return {o ? reinterpret_cast<uint8_t*>(o) + offsetof(ObjektInst, hKind) : nullptr};
}
inline GmListHead gm_ListOf(Spieler* s)
{
    return {s ? reinterpret_cast<uint8_t*>(s) + offsetof(Spieler, hObjekte) : nullptr};
}

// Siblings and children.
inline ObjektInst* gm_NextObjekt(const ObjektInst* o)
{
    return o ? gm_ObjektOfHandle(o->hNext) : nullptr;
}
inline ObjektInst* gm_FirstChild(const ObjektInst* o)
{
    return o ? gm_ObjektOfHandle(o->hKind) : nullptr;
}
inline ObjektInst* gm_FirstObjekt(const GebaeudeInst* g)
{
    return g ? gm_ObjektOfHandle(g->hObjekte) : nullptr;
}
inline ObjektInst* gm_FirstObjekt(const Spieler* s)
{
    return s ? gm_ObjektOfHandle(s->hObjekte) : nullptr;
}
inline GebaeudeInst* gm_Arbeitsplatz(const Spieler* s)
{
    return s ? gm_GebaeudeOfHandle(s->hArbeit) : nullptr;
}
inline GebaeudeInst* gm_Wohnung(const Spieler* s)
{
    return s ? gm_GebaeudeOfHandle(s->hWohnung) : nullptr;
}

// ---- Structural fields --------------------------------------------------------------
// The fields that hold the tables together: a record's table index, its identifier,
// its prototype, the links of the object trees (parent and root identifiers, child
// and sibling handles) and every handle. Only the model's own functions change them;
// a delta or field command that touches one byte of them is refused whole. Counts of
// used slots live outside the records (AnzahlObjekte ...); the storage sizes at
// OBJ_LAGER_A/B are ordinary values that requesters change by delta.
struct GmFeld {
    int offset;
    int width;
};

// ObjektInst, every object. The running action (36) is a handle of every object that
// has one; carts (kind 29) also hold their route list (gm_KarrenStruktur).
inline constexpr GmFeld gm_ObjektStruktur[] = {
    {offsetof(ObjektInst, prot), 2},   {offsetof(ObjektInst, id), 4},
    {offsetof(ObjektInst, parent), 4}, {offsetof(ObjektInst, owner), 4},
    {offsetof(ObjektInst, hKind), 4},  {offsetof(ObjektInst, hNode), 4},
    {OBJ_EVENT, 4},                    {offsetof(ObjektInst, hFigur), 4},
    {offsetof(ObjektInst, hNext), 4},
};
inline constexpr GmFeld gm_KarrenStruktur[] = {{OBJ_KARREN_ROUTE, 4}};

// GebaeudeInst, every building; prototype 30 holds its plant map and prototypes 72-77
// their graveyard or laboratory record as handles in the extension area.
inline constexpr GmFeld gm_GebaeudeStruktur[] = {
    {offsetof(GebaeudeInst, prot), 1},      {offsetof(GebaeudeInst, id), 4},
    {offsetof(GebaeudeInst, hauptraum), 2}, {offsetof(GebaeudeInst, hObjekte), 4},
    {offsetof(GebaeudeInst, hNode), 4},
};
inline constexpr GmFeld gm_PflanzenStruktur[] = {{GEB_PFLANZEN, 4}};
inline constexpr GmFeld gm_SeitenStruktur[] = {{GEB_EXT, 4}};

// Spieler: table index, identifier, workplace, home, object list, action event, character.
inline constexpr GmFeld gm_SpielerStruktur[] = {
    {offsetof(Spieler, index), 2},    {offsetof(Spieler, id), 4},
    {offsetof(Spieler, hArbeit), 4},  {offsetof(Spieler, hWohnung), 4},
    {offsetof(Spieler, hObjekte), 4}, {offsetof(Spieler, hEvent), 4},
    {offsetof(Spieler, hFigur), 4},
};

// Whether bytes [ofs, ofs + len) of a record overlap one of the fields.
template <size_t N> constexpr bool gm_Beruehrt(const GmFeld (&felder)[N], int ofs, int len)
{
    for (const GmFeld& f : felder)
        if (ofs < f.offset + f.width && f.offset < ofs + len)
            return true;
    return false;
}

// The structural fields of one record, by what the record is: the object's prototype
// kind (29 carts) and the building's prototype pick the extra fields.
constexpr bool gm_ObjektTouchesStruktur(bool isCart, int ofs, int len)
{
    return gm_Beruehrt(gm_ObjektStruktur, ofs, len) ||
           (isCart && gm_Beruehrt(gm_KarrenStruktur, ofs, len));
}
constexpr bool gm_GebaeudeTouchesStruktur(int prot, int ofs, int len)
{
    return gm_Beruehrt(gm_GebaeudeStruktur, ofs, len) ||
           (prot == 30 && gm_Beruehrt(gm_PflanzenStruktur, ofs, len)) ||
           (prot >= 72 && prot <= 77 && gm_Beruehrt(gm_SeitenStruktur, ofs, len));
}
constexpr bool gm_SpielerTouchesStruktur(int ofs, int len)
{
    return gm_Beruehrt(gm_SpielerStruktur, ofs, len);
}
