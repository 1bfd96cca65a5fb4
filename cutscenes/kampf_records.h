// The records every part of a fight shares: the weapon table and its lookups, the
// 32 fighter slots and the fighter table, the combat data of the request, the order
// records in the leaders' decision records, the bomb, pot, panel and flag tables,
// and the small queries on fighters and cells.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cutscenes/cut_decisions.h"
#include "cutscenes/cut_queue.h"
#include "world/gm_records.h"

struct D3SceneObject;
struct D3ObjAnim;
struct GebaeudeInst;

// ---- Weapons ------------------------------------------------------------------------
enum : uint32_t { KAMPF_NAHKAMPF = 0, KAMPF_SCHIESSEN = 1, KAMPF_WERFEN = 2 };
enum : int {
    KAMPF_WAFFEN = 10,
    KAMPF_DOLCH = 340, KAMPF_KURZSCHWERT = 342, KAMPF_LANGSCHWERT = 344, KAMPF_PISTOLE = 350,
    KAMPF_ARMBRUST = 352, KAMPF_GIFTDOLCH = 366, KAMPF_SCHATTENDOLCH = 370, KAMPF_BOMBE = 372,
    KAMPF_TOPF = 374,
};

struct KampfWaffe {
    uint32_t prot;          // object prototype; 0 bare hands
    uint8_t treffer;        // hit value
    uint8_t schadenMin;     // damage in per cent of the victim's full-grown maximum life
    uint8_t schadenMax;     // never drawn itself
    uint8_t tempo;          // speed
    float reichweite;       // world units
    char animation[68];     // the strike's character animation
    uint32_t text;          // the weapon's name
    uint32_t art;           // KAMPF_NAHKAMPF, _SCHIESSEN, _WERFEN
};

// Searched in row order; the last row is bare hands.
extern const KampfWaffe kampf_Waffen[KAMPF_WAFFEN];
// Behind the table: the running fight's defender factor (1.0 when none ran) and its
// master's person id (-1 at start).
extern float kampf_DefenderFactor;
extern int32_t kampf_MasterId;

const KampfWaffe* kampf_FindWaffe(uint32_t prot);
// The row he fights with: his first weapon's, unless it shoots or is thrown and has
// no charges left; bare hands when he carries none.
const KampfWaffe* kampf_GetWaffe(const Spieler* person);
// His first weapon's row whatever its charges; bare hands when none.
const KampfWaffe* kampf_GetAnyWaffe(const Spieler* person);
// His first weapon when it is usable (melee, or charges above 0), else none.
ObjektInst* kampf_GetWaffenObjekt(const Spieler* person);
// Sends one goods move to nowhere for every weapon below his object tree.
void kampf_SellWaffen(const Spieler* person);
// Hangs his weapon's model ("ob_" + prototype name) into his character's right hand,
// or takes it off for bare hands; nothing without a character.
void kampf_ShowWaffe(Spieler* person);
// A strike's damage in per cent: cut_rnd(greatest - least) + least.
int32_t kampf_DrawProzent(const KampfWaffe* w);

// ---- Fighters -----------------------------------------------------------------------
enum : int { KAMPF_FIGHTERS = 32 };
// Activity (the copy's lebt): healthy, poisoned 4 .. 2, out of the fight.
enum : uint8_t { KAMPF_GESUND = 100, KAMPF_VERGIFTET = 4, KAMPF_AUSSER_GEFECHT = 0 };
// Flag word (Spieler::officeFlags) bit: he used his weapon in this fight. It, the task byte
// and the wear byte persist in the real person.
enum : uint32_t { KAMPF_F_WAFFE_BENUTZT = 0x20000000u };
inline uint8_t kampf_Aufgabe(const Spieler* s)
{
    return gm_GetU8(s, SP_KAMPF_AUFGABE);
}
inline void kampf_SetAufgabe(Spieler* s, uint8_t task)
{
    gm_SetU8(s, SP_KAMPF_AUFGABE, task);
}
inline uint8_t kampf_Abnutzung(const Spieler* s)
{
    return gm_GetU8(s, SP_WAFFEN_ABNUTZUNG);
}

struct KampfFighter {
    // The whole copy of the person, made when the fight starts; the fight changes only
    // the copy. index 0xffff: a free slot. hFigur is the character made for the fight,
    // hArbeit stays his workplace.
    Spieler sp;
    Spieler* leader;            // his side's leader (participant 0 or 1), none
    uint8_t selected;           // 1 while the local player has him selected
    D3SceneObject* ware;        // the goods he carries, none
};

extern KampfFighter kampf_Fighters[KAMPF_FIGHTERS];
// The slots in use whose character lives in the current universe, in slot order.
extern KampfFighter* kampf_FighterTab[KAMPF_FIGHTERS];
extern int kampf_FighterCount;

inline bool kampf_InUse(const KampfFighter* f)
{
    return f && f->sp.index != GM_NO_SPIELER;
}
KampfFighter* kampf_GetFighter(int32_t id);
void kampf_ListFighters();
// Neither out nor just poisoned, and his character (if any) not hidden.
bool kampf_IsStanding(const KampfFighter* f);
bool kampf_IsEnemy(const KampfFighter* a, const KampfFighter* b);
// 0x800 (may give orders) when his leader is the player's person or the debug switch
// is on; 0 otherwise.
enum : uint32_t { KAMPF_RECHT_BEFEHL = 0x800 };
uint32_t kampf_GetRechte(uint16_t playerIndex, const KampfFighter* f);
// Set by the debug screens: any fighter may be commanded.
extern bool kampf_DebugSwitch;
// Life ratio x attribute 3 x the weapon's factor.
float kampf_GetStaerke(const Spieler* person);
// Side kind of a building: 0 town guard (or any other), 1 robbers, 2 thieves; its
// text is KAMPF_T_PARTEI + kind.
enum : int { KAMPF_T_PARTEI = 4389 };
int kampf_GetParteiTyp(const GebaeudeInst* building);
// The plunder of a won fight: 7 to 11.9 per cent of the loser's cash (counted up to
// 640,000) paid to the winner, and 80 to 99 per cent of each stack of the loser
// building's storage (42) moved into the winner building's goods room (278), sent as
// commands by the one machine that calls it. The loot's value.
int32_t kampf_Beute(const GebaeudeInst* loserBuilding, const GebaeudeInst* winnerBuilding, const Spieler* winner,
                    const Spieler* loser);

// ---- Cells --------------------------------------------------------------------------
// Ground-plane distance from his character; -1 without a character or object.
float kampf_DistanceTo(const KampfFighter* f, const D3SceneObject* object);
float kampf_DistanceToCell(const KampfFighter* f, int column, int row);
// On the current universe's super map and neither 0 nor 13.
bool kampf_IsFreeCell(int column, int row);
// The first free cell in rings of Manhattan distance 0..63, each ring row by row from
// the lowest row, in a row from the lowest column; false when none.
bool kampf_FindFreeCell(int column, int row, int* outColumn, int* outRow);

// ---- The request's combat data (Cut offsets 124..275) -------------------------------
enum : uint8_t {
    KAMPF_UEBERFALL = 0x01,     // raid on carts
    KAMPF_STURM = 0x02,         // assault on a building
    KAMPF_PATROUILLE = 0x04,    // fight of two patrols
    KAMPF_IN_STADT = 0x08,      // the raid happens in a town (with 0x01)
};
enum : int { KAMPF_SEITE = 16, KAMPF_KARREN = 3 };

#pragma pack(push, 1)
struct KampfTypDaten {
    uint8_t flags;
    uint8_t zero[3];
    int32_t verteidiger[KAMPF_SEITE];   // person ids, -1 none
    int32_t angreifer[KAMPF_SEITE];
    int32_t karren[KAMPF_KARREN];       // object ids, -1 none
    int32_t angreiferGebaeude;
    int32_t eskorte;                    // 1..3; 0 when not a raid
};
#pragma pack(pop)
static_assert(sizeof(KampfTypDaten) == CUT_TYPE_DATA, "the combat data fills the request's type data");
static_assert(offsetof(Cut, typDaten) + offsetof(KampfTypDaten, verteidiger) == 128);
static_assert(offsetof(Cut, typDaten) + offsetof(KampfTypDaten, angreifer) == 192);
static_assert(offsetof(Cut, typDaten) + offsetof(KampfTypDaten, karren) == 256);
static_assert(offsetof(Cut, typDaten) + offsetof(KampfTypDaten, angreiferGebaeude) == 268);
static_assert(offsetof(Cut, typDaten) + offsetof(KampfTypDaten, eskorte) == 272);

// Arms a raid's defending side by the carts' escort code (1: two light escorts, 2 and
// 3: two heavy ones) from the town's escorts (persons of kind 11); sets the escort
// level. A full side or a missing escort is skipped.
void kampf_EquipParty(Cut* request, int code);

inline KampfTypDaten* kampf_TypDaten(Cut* cut)
{
    return reinterpret_cast<KampfTypDaten*>(cut->typDaten);
}

// ---- Orders -------------------------------------------------------------------------
enum : int32_t {
    KAMPF_B_KEIN = 0, KAMPF_B_GEHEN = 1, KAMPF_B_ANGRIFF = 2, KAMPF_B_FLUCHT = 3, KAMPF_B_EROBERN = 4,
    KAMPF_B_AUFGEBEN = 5, KAMPF_B_WARE = 6, KAMPF_B_RUECKZUG = 7, KAMPF_B_HALT = 8,
};
enum : int { KAMPF_BEFEHLE = 16 };

#pragma pack(push, 1)
struct KampfBefehl {
    int32_t fighter;        // -1 free; kind 5: the person who gives up
    int32_t art;            // KAMPF_B_*
    int32_t slot;           // the last command sent for it; -1 none, 1 ready to start
    uint8_t gehen;          // set once he was sent walking for it
    uint8_t zero13[3];
    uint8_t daten[24];      // by the kind
    int32_t opferLeben;     // an attack by command 85: the victim's life offset
};
#pragma pack(pop)
static_assert(sizeof(KampfBefehl) == 44, "the order travels byte for byte");
static_assert(offsetof(KampfBefehl, art) == 4 && offsetof(KampfBefehl, slot) == 8);
static_assert(offsetof(KampfBefehl, gehen) == 12 && offsetof(KampfBefehl, daten) == 16);
static_assert(offsetof(KampfBefehl, opferLeben) == 40);

// In a combat decision record: the 16 orders, then the start result of round 0 (1 the
// fight goes on, 0 the start dialog ended it) and the ransom value or refusal code.
enum : int { KAMPF_D_BEFEHLE = 148, KAMPF_D_WEITER = 852, KAMPF_D_LOESEGELD = 856 };
static_assert(offsetof(CutDecision, daten) == KAMPF_D_BEFEHLE);
static_assert(KAMPF_D_BEFEHLE + KAMPF_BEFEHLE * 44 == KAMPF_D_WEITER && KAMPF_D_LOESEGELD + 4 == 860);

inline KampfBefehl* kampf_Befehl(CutDecision* d, int n)
{
    return reinterpret_cast<KampfBefehl*>(d->daten + sizeof(KampfBefehl) * size_t(n));
}
// His record in the decision record: the one with his id, else the first free one,
// cleared and given his id; none when all 16 are taken.
KampfBefehl* kampf_GetFighterEntry(CutDecision* d, int32_t id);
// His record in any decision record of the running request (participant order).
KampfBefehl* kampf_FindFighterEntry(const KampfFighter* f);

// ---- Bombs, pots, panels and flags --------------------------------------------------
enum : int { KAMPF_BOMBEN = 32, KAMPF_TOEPFE = 32, KAMPF_PANELS = 6, KAMPF_BALKEN = 32, KAMPF_FLAGGEN = 32 };

struct KampfBombe {
    D3SceneObject* object;      // "ob_BOMBE", none
    int32_t tick;               // the game tick it was laid at
};
struct KampfTopf {
    D3SceneObject* object;      // in flight, none
    D3ObjAnim* anim;
    int32_t column, row;        // the target cell
};
// An escape flag ("sp_ESCAPE") or a conquer point ("sp_CONQUER_%i") of the field.
struct KampfFlagge {
    D3SceneObject* object;
    KampfFighter* holder;       // conquer points: who holds it, none
    D3SceneObject* flag;        // the "CONQUER_FLAG" planted on it, none
};

extern KampfBombe kampf_Bomben[KAMPF_BOMBEN];
extern KampfTopf kampf_Toepfe[KAMPF_TOEPFE];
extern int32_t kampf_Panels[KAMPF_PANELS];     // fighter panels, -1 none
extern int32_t kampf_Balken[KAMPF_BALKEN];     // health-bar windows, -1 none
extern KampfFlagge kampf_Flaggen[KAMPF_FLAGGEN];
extern int kampf_FlaggenCount;
// A battle field with more nodes than the list holds: the rest are left out.
bool kampf_AddFlagge(D3SceneObject* object);

// Battle-field objects keep three user fields: the game link (ownerRef: the fighter,
// goods stack, cart or holder it stands for), the pick kind (ownerKind) and the pick
// flag (ownerState, 1: goods that may be picked up).
enum : int32_t { KAMPF_PICK_FIGHTER = 2, KAMPF_PICK_FLAGGE = 4 };

// The running fight's request id (-1 none); the fight's start sets it.
extern int32_t kampf_FightId;
Cut* kampf_RunningFight();

// Clears the fighter slots and table, bombs, pots, panels, health bars, flags and
// labels (a fight's start).
void kampf_ClearRecords();

// The combat's entries of the command, unit and tooltip hooks.
void kampf_InstallRecords();
