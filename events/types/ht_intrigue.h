// Politics and intrigue: the strolling politicians and office candidates (122, 134),
// the award boxes (105, 106, 165), the pickpockets (97), protection money and the
// business inspection (98-100), threats, denunciations and pamphlets (45-48, 53, 75),
// extortion and insults (69-71).
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct HeEvent;
struct Spieler;

enum : int {
    HE_DROHEN_MSG = 45, HE_DROHEN = 46, HE_ANSCHWAERZEN_MSG = 47, HE_BUCH_SCHREIBEN = 48, HE_PAMPHLET = 53,
    HE_ERPRESSUNG = 69, HE_BELEIDIGUNG_MSG = 70, HE_BELEIDIGUNG = 71, HE_FURCHT_EINFLOESSEN = 75,
    HE_TASCHENDIEB = 97, HE_SCHUTZGELD_MSG = 99, HE_BETRIEBS_PRUEFUNG = 100,
    HE_TITEL_VERGABE = 105, HE_AMT_VERGABE = 106, HE_SIM_POLITIKER = 122, HE_AMT_KANDIDATEN = 134,
    HE_REICHSAMT_VERGABE = 165,
};

// Person flag bits (stateFlags) these events set.
enum : uint32_t {
    HT_SF_ERPRESST_ANDERE = 0x100, HT_SF_ERPRESST = 0x200, HT_SF_BELEIDIGUNG = 0x400,
    HT_SF_SKRIPT_GESTOPPT = 0x1000, HT_SF_SPAZIERGANG = 0x40000000u,
};
// Building flag word bits: protection paid, inspection under way.
enum : uint32_t { HT_GEB_SCHUTZ = 0x100, HT_GEB_PRUEFUNG = 0x800 };

// ---- 122, 134 -----------------------------------------------------------------------
// Type 122's ten walker slots of 16 bytes in the type data.
enum : int { HT_POL_SLOTS = 10, HT_POL_SLOT_BYTES = 16 };
enum : uint8_t {
    HT_POL_IN_USE = 0x01, HT_POL_HOME = 0x04, HT_POL_STARTED = 0x08, HT_POL_GESTURED = 0x10,
    HT_POL_FIGURE = 0x20,
};
struct HtWalker {
    int32_t person, goal;
    uint8_t visited, flags, step, slot, hourMark;
};
HtWalker ht_Walker(const HeEvent* e, int slot);
void ht_SetWalker(HeEvent* e, int slot, const HtWalker& w);
void he_AllocSimPolitiker(HeEvent* e);
void he_RunSimPolitiker(HeEvent* e);
// The slot routines (the owner's run calls them inside its command 29).
int he_PolitikerStart(HeEvent* e, int slot, int active);
void he_PolitikerSchritt(HeEvent* e, int slot);
void he_PolitikerGesten(int32_t person);
int he_PolitikerHeim(HeEvent* e, int slot);
// The walkers' limit by the weather: ten, less one in snow and four in rain.
bool ht_PolitikerRoom(int active, bool rain, bool snow);
void he_AllocAmtKandidaten(HeEvent* e);
void he_RunAmtKandidaten(HeEvent* e);

// ---- 105, 106, 165 ------------------------------------------------------------------
void he_AllocTitelVergabe(HeEvent* e);
void he_RunTitelVergabe(HeEvent* e);
void he_AllocAmtVergabe(HeEvent* e);
void he_RunAmtVergabe(HeEvent* e);
void he_AllocReichsamtVergabe(HeEvent* e);
void he_RunReichsamtVergabe(HeEvent* e);

// ---- 97 -----------------------------------------------------------------------------
void he_AllocTaschendieb(HeEvent* e);
void he_RunTaschendieb(HeEvent* e);
// A victim with this attribute 2 notices a thief with that one on the draw.
bool ht_TheftNoticed(int victimSkill, int thiefSkill, int draw126);

// ---- 98, 99, 100 --------------------------------------------------------------------
void he_AllocSchutzgeld(HeEvent* e);
void he_RunSchutzgeld(HeEvent* e);
void he_AllocSchutzgeldMsg(HeEvent* e);
void he_RunSchutzgeldMsg(HeEvent* e);
void he_AllocBetriebsPruefung(HeEvent* e);
void he_RunBetriebsPruefung(HeEvent* e);
int32_t ht_SchutzgeldBetrag(int32_t buildingValue);
// The inspection's fine: 0 when the building passes.
int32_t ht_PruefungStrafe(int32_t buildingValue, int condition, bool worn);

// ---- 45-48, 53, 75 ------------------------------------------------------------------
void he_AllocDrohenMsg(HeEvent* e);
void he_RunDrohenMsg(HeEvent* e);
void he_AllocDrohen(HeEvent* e);
void he_RunDrohen(HeEvent* e);
void he_AllocAnschwaerzenMsg(HeEvent* e);
void he_RunAnschwaerzenMsg(HeEvent* e);
void he_AllocBuchSchreiben(HeEvent* e);
void he_RunBuchSchreiben(HeEvent* e);
void he_AllocPamphlet(HeEvent* e);
void he_RunPamphlet(HeEvent* e);
void he_AllocFurchtEinfloessen(HeEvent* e);
void he_RunFurchtEinfloessen(HeEvent* e);
// A reader's change of the target's relation: m x int(1 - 10 h).
int ht_PamphletChange(float h, int m);

// ---- 69-71 --------------------------------------------------------------------------
void he_AllocErpressung(HeEvent* e);
void he_RunErpressung(HeEvent* e);
void he_AllocBeleidigungMsg(HeEvent* e);
void he_RunBeleidigungMsg(HeEvent* e);
void he_AllocBeleidigung(HeEvent* e);
void he_RunBeleidigung(HeEvent* e);
void he_BeleidigungDuell(HeEvent* insult, Spieler* insulter, Spieler* insulted);
void he_BeleidigungAbbitte(HeEvent* insult, Spieler* insulter, Spieler* insulted);

