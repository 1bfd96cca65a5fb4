// The finders of the methods: the contact list of the person in his character step,
// the person pickers over that list or over all persons, and the building pickers.
#pragma once
#include <cstdint>

struct Spieler;

enum { AMT_CONTACTS = 32 };
// Role bits of a contact.
enum : uint32_t {
    AMT_R_NACHBAR = 1, AMT_R_WAEHLER = 2, AMT_R_MITBEWERBER = 4, AMT_R_RAT = 16, AMT_R_EBENE = 64,
    AMT_R_EBENE2 = 128,
};

struct AmtContact {
    uint16_t person;    // person index, 0xFFFF in the empty entry
    float favour;       // his favour toward the list's owner (humans with a bonus)
    uint32_t role;
};
struct AmtContactList {
    AmtContact entry[AMT_CONTACTS];
    int count;
    int cursor, stride;
};
extern AmtContactList amt_Contacts;

void amt_BuildContactList(const Spieler* person);
// The entry at the cursor, then the cursor moves on by the stride; the empty entry
// when the list is empty.
AmtContact amt_NextContact();

// Person pickers (results are person indexes); the favour window is lo..hi.
int amt_FindChr(const Spieler* searcher, int n, const uint32_t* flags, int lo, int hi, uint16_t* out);
int amt_FindChrExcept(const Spieler* searcher, uint32_t flags, int m, const uint16_t* excluded, int lo, int hi,
                      uint16_t* out);
int amt_FindChrInRange(const Spieler* searcher, int n, const uint32_t* flags, int lo, int hi, uint16_t* out);
int amt_FindChrByList(const Spieler* searcher, uint32_t flags, int m, const uint16_t* excluded, int lo, int hi,
                      uint16_t* out);
int amt_FindChrScored(const Spieler* searcher, int n, uint32_t flags, int lo, int hi, uint16_t* out);
int amt_FindChrByRank(const Spieler* searcher, int n, uint32_t flags, int lo, int hi, int maxRankDiff,
                      uint16_t* out);
// Building pickers (building identifiers; -1 none).
int amt_FindBuilding(const Spieler* searcher, int mode, uint32_t maskLow, uint32_t maskHigh, int lo, int hi,
                     int32_t* out);
int amt_FindBuildings(const Spieler* searcher, int mode, uint32_t maskLow, uint32_t maskHigh, int lo, int hi,
                      int n, int32_t* out);
