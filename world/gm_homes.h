// Homes and their residents: the capacity table of the building prototypes, the main
// room of a home, moving in, finding a home or a free resident for a job, new residents.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : uint32_t { GM_SP_ANGEHEUERT = 0x2000 };   // state flags: taken for a job (old files)

// The four capacity values of a building prototype; 1, or 0 outside 0..87.
int gm_GetHausKapazitaet(int prot, uint16_t out[4]);
// The resident capacity of the building's prototype (0 for none).
int gm_HausKapazitaet(const GebaeudeInst* geb);
// Residents of a home (the first byte of its extension area).
int gm_GetBewohner(const GebaeudeInst* geb);
// The main room object of a home by its category (18, 19, 288, 253), or null.
ObjektInst* gm_GetHausraum(GebaeudeInst* geb);
// Moves the person into the home when it has room; false when it has none.
bool gm_SetWohnung(Spieler* person, GebaeudeInst* geb);
// A home with room, nearest to the building when both have a 3D node, else the least
// full; without one a random inn room (rnd_Int). Null when none.
GebaeudeInst* gm_FindWohnung(GebaeudeInst* near);
// The first free person for the job, marked as taken on this machine (the mark is
// kept beside the model, not in the shared record); null when none.
Spieler* gm_FindDienstbote(GebaeudeInst* geb, int dienerArt, int beruf);
// A new resident: flag 1 a random person from two model persons (with flag 2 his
// profession and servant kind set), else a plain one; flag 4 creates his figure in the
// home's main room. Null when none.
Spieler* gm_NewEinwohner(int flags, int art, int alter, int beruf, int dienerArt, GebaeudeInst* geb);
// The local hired mark: whether this machine picked the person, clearing it (the
// hiring executor does, on every machine), and forgetting all (a new model).
bool gm_IsAngeheuert(const Spieler* person);
void gm_ClearAngeheuert(const Spieler* person);
void gm_ResetAngeheuert();
// Where the person lives: his home (and its main room), else the next inn, town or
// guest building after the one returned last, room -1. Null when none.
GebaeudeInst* gm_GetWohnort(const Spieler* person, int32_t* buildingId, int32_t* roomId);
