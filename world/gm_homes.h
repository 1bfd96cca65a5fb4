// Homes and their residents: the capacity table of the building prototypes, the main
// room of a home, moving in, finding a home or a free resident for a job, new residents.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : uint32_t { GM_SP_ANGEHEUERT = 0x2000 };   // state flags (452): taken for a job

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
// The first free person for the job, marked as taken; null when none.
Spieler* gm_FindDienstbote(GebaeudeInst* geb, int dienerArt, int beruf);
// A new resident: flag 4 creates his figure in the home's main room. Null when none.
Spieler* gm_NewEinwohner(int flags, int art, int alter, int beruf, int dienerArt, GebaeudeInst* geb);
