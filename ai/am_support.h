// What the methods of careers, purchases, homes, town buildings and offices share:
// cash and budgets, action requests, event and building lookups, the privilege
// query and the stride table of the random walks.
#pragma once
#include <cstdint>

#include "ai/ai_planning.h"
#include "events/core/he_records.h"

struct Spieler;
struct GebaeudeInst;
struct ObjektInst;
struct HeEvent;

enum : int { AM_PERSON_FLAGS = 456 };   // the person flag word (stateFlags)
// Block kinds beyond the planner's own.
enum : uint8_t {
    AM_K_PRIVILEG = 16, AM_K_GELD = 18, AM_K_KREDIT = 20, AM_K_ZUNFTPREIS = 21, AM_K_RAT = 22, AM_K_BERUF = 23,
};   // the person flag word (stateFlags)
enum : uint32_t {
    AM_MAY_BUY_CITIZENSHIP = 0x4000u,
    AM_HAS_STUDIED = 0x10000u,
    AM_FOUNDED_WORKSHOP = 0x1000000u,
    AM_STAMMTISCH_DONE = 0x2000000u,
};

// The stride table of the 256-slot walks.
extern const int am_Stride256[16];

// Cash in the current town's money; truncate(share x cash) when 0 < share < 1.
int32_t am_Cash(const Spieler* p);
int32_t am_Budget(const Spieler* p, float share);
// The money of the current town below an object (a treasury).
int32_t am_TreasuryCash(const ObjektInst* treasury);
// prv_Dispatch's query answer for the person (0 without the privileges).
int am_Privilege(int privilege, const Spieler* p);
// The running events of a type for a person (by index).
int am_CountEvents(int type, const Spieler* p);
HeEvent* am_FindEvent(int type, const Spieler* p);
// The first running event of the type whose type-data word 0 is the identifier.
HeEvent* am_FindEventByWord0(int type, int32_t id);
// The building's category and prototype level; -1 / 0 for a free slot.
int am_Category(const GebaeudeInst* g);
int am_Level(int gebProt);
// The first used building of a category, null none.
GebaeudeInst* am_FirstOfCategory(int category);
// An object of the prototype anywhere below the building.
ObjektInst* am_Below(const GebaeudeInst* g, int prot);
// The person of an identifier that is used, or null.
Spieler* am_Person(int32_t id);
// A block of the kind with a and b set, every other field 0.
AmParamBlock am_Block(uint8_t kind, int32_t a = 0, int32_t b = 0);

// An action request, zeroed, then filled.
struct AmRequest {
    uint8_t bytes[HE_REQUEST_BYTES] = {};
    AmRequest(int type, int32_t person, int32_t value, int flags);
    AmRequest& dueNow();
    AmRequest& due(const struct GameTime& t);
    AmRequest& word(int offset, int32_t v);   // type data i32 at offset
    AmRequest& byte(int offset, uint8_t v);   // type data byte at offset
    int send();
};

// The town itself as a person (kind 10, "STADT"), or null.
Spieler* am_TownPerson();
// The part purchase of a building's next upgrade part, asked of the planner with
// requester 21 (block 1 share 0.44); the found method with its blocks, or 0.
int am_PartRequest(Spieler* p, const GebaeudeInst* g, AmParamBlock* b1, AmParamBlock* b2);
// The enlargement: within the group `label` the payer pays 0.3 of the new
// prototype's value, and event 30 for the building starts now.
int am_Enlarge(const char* label, int32_t payer, int32_t personId, int newProt, int32_t building);
