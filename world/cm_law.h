// Builders of the law, office, graveyard, alchemy, town and route commands. Each
// returns the slot of cm_PutCommand or -1; blocks are copied into the payload as the
// owning executor functions read them.
#pragma once
#include <cstdint>

struct RtPoint;

enum {
    CM_ADD_STRAFTAT = 34, CM_VERJAEHRUNG = 35, CM_ADD_BEWEIS = 36, CM_DEL_BEWEIS = 37,
    CM_SET_PROZESS = 60, CM_CITY_STATS = 65, CM_AMT_BEWERBUNG = 68, CM_SET_AMT = 69,
    CM_SET_GESETZ = 70, CM_CITY_EVENT = 86, CM_SESSEL_TAUSCH = 92, CM_GV_ACTION = 96,
    CM_UMBETTUNG = 97, CM_ERWECKEN = 98, CM_NEUER_ALCHEMIST = 99, CM_AHM_ACTION = 100,
    CM_SET_ROUTE = 104, CM_CLEAR_ROUTE = 105,
};

// Alchemy codes of command 100.
enum : uint32_t {
    AHM_FIRE = 0x46697245, AHM_SET_SKILL = 0x61437353, AHM_SET_FORTSCHRITT = 0x61535263,
    AHM_ADD_ZUFRIEDENHEIT = 0x61536D53, AHM_ADD_FORSCHUNG = 0x61616452, AHM_REMOVE_FORSCHUNG = 0x61736452,
};

// The 45-byte crime record; the builder sets its id from the crime counter, the state
// 1 (open) and a fresh seed.
int cm_RequestAddStraftat(const uint8_t* record);
int cm_RequestVerjaehrung(int32_t crime, int32_t force);
int cm_RequestAddBeweis(int32_t crime, int32_t holder);
int cm_RequestDelBeweis(int32_t crime, int32_t holder, int32_t value);
int cm_RequestSetProzess(int32_t accuser, int32_t accused, int32_t state, int32_t flag);
int cm_RequestCityStats(const uint8_t* record);        // 58 bytes
int cm_RequestAmtBewerbung(const uint8_t* block);      // 7 bytes
int cm_RequestSetAmt(const uint8_t* block);            // 15 bytes
int cm_RequestSetGesetz(const uint8_t* block);         // 9 bytes
int cm_RequestCityEvent(const uint8_t* block);         // 40 bytes
int cm_RequestSesselTausch(const uint8_t* block);      // 10 bytes
int cm_RequestGvAction(const uint8_t* block);          // 31 bytes from offset 16 (slot, seed filled)
int cm_RequestUmbettung(const uint8_t* block);         // 25 bytes
int cm_RequestErwecken(const uint8_t* block);          // 25 bytes from offset 16 (seed, slot, block)
int cm_RequestNeuerAlchemist(const uint8_t* block);    // 36 bytes from offset 16
int cm_RequestAhmAction(const uint8_t* block);         // 24 bytes from offset 16 (code, person, values)
// The route's points (at most 15 travel) attached in list order.
int cm_RequestSetRoute(int32_t cart, const RtPoint* route);
int cm_RequestClearRoute(int32_t cart);
