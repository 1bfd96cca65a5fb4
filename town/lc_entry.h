// Building entry: opening hours by building category, the entry check for the
// current player, and the room change inside a building.
#pragma once
#include <cstddef>
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

struct Spieler;

// The opening hours of a category: 1 with from (inclusive) and to (exclusive),
// 0 for a category that is always open.
int lc_LookupOpeningHours(int category, int* from, int* to);
// 1 when the building is open at the current hour (or its category keeps no hours);
// the hours are written only for a category that keeps them (each may be null).
int lc_IsGeoeffnet(const GebaeudeInst* building, int* opens, int* closes);
// 1 when the current player may enter the building now; a closed building shows
// the green note with its hours and clears the pending location jump.
int lc_CanEnterBuilding(GebaeudeInst* building);
// The person sits in prison (his prison state is not 0).
bool lc_InPrison(const Spieler* person);
// Shows the current building's n-th room (counting from 1 the rooms directly below
// its root), or with n = -1 the room of the prototype: the room's loop and those
// above it end and the dispatcher enters the room. Nothing without such a room.
void lc_ChangeRoom(int n, int roomProt);
// The closed-building note's text: before the opening hour the early text, else the
// late one (the plain forms for building groups 3 and 5, else with the owner), then the hours.
void lc_ClosedNoteText(const GebaeudeInst* building, int group, int opens, int closes, char* out, size_t capacity);
// The label of the location text that titles the closed-building note.
extern const char* const lc_ClosedTitleLabel;
// Texts of the closed-building note.
enum {
    LC_TEXT_EARLY_OWNER = 8278, LC_TEXT_LATE_OWNER = 8279, LC_TEXT_HOURS = 8280,
    LC_TEXT_EARLY = 8281, LC_TEXT_LATE = 8282,
};
