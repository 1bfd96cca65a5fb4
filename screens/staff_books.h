// The staff books' operations: the slots of the four pages, hiring, firing,
// promotion and the bonus. The book only sends requests and commands.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : int {
    STAFF_WAGE_MIN = 50, STAFF_WAGE_MAX = 150, STAFF_TIME_MAX = 4,
    STAFF_SLOTS = 12, STAFF_HIRE = 6, STAFF_HIRE_MASTER = 7, STAFF_FIRE = 49, STAFF_PROMOTE = 50,
    STAFF_TEXT_OTHER_WORK = 17093, STAFF_TEXT_TOO_NEW = 6695, STAFF_TEXT_NO_MONEY = 117,
};

// Staff slots of a building: the two capacity bytes of its prototype, at most 12.
int staff_Capacity(const GebaeudeInst* building);
// Where slot i lies: its page (2..4) and position on a page of the half sizes.
void staff_SlotPlace(int i, int32_t halfWidth, int32_t halfHeight, int* page, int32_t* x, int32_t* y);
// The persons whose work building it is (the master included).
int staff_Workers(const GebaeudeInst* building, uint16_t* out, int max);
// The favour slider's value of the current player towards a person: 0..100.
int staff_Favour(const Spieler* person);
// Hires a worker for a slot: marks it in the building's running hiring (command 29)
// or requests one; the send slot, -1 refused.
int staff_HireWorker(GebaeudeInst* building, int slot, bool mercenary);
// Requests a master unless one is being hired; the send slot, -1 none sent.
int staff_HireMaster(GebaeudeInst* building);
int staff_Fire(GebaeudeInst* building, const Spieler* person);
// 0 when the worker may be promoted, else the refusal's text (17093, 6695).
int staff_PromoteRefusal(const GebaeudeInst* building, const Spieler* person);
int staff_Promote(GebaeudeInst* building, const Spieler* person);
// Pays a bonus among the staff in the given slots: each "pay_worker" group pays
// bonus / (all working there) to one of them and raises the relation by a third of
// it, then the player pays the bonus. 1 paid, 0 not (too little money, no staff).
int staff_PayBonus(GebaeudeInst* building, int32_t bonus, const uint16_t* slotted, int n);
// Whether page one has the master's slot (not in categories 5 and 9).
bool staff_HasMasterSlot(const GebaeudeInst* building);
// The master the slot shows: the person who runs the building while he lives and is
// not the current player; null for an empty slot.
const Spieler* staff_SlotMaster(const GebaeudeInst* building);
// Where a cart of the building is: the building its transport takes it to
// (travelling true), else the building it stands in (the road building of
// prototype 68 as the town hall); null when neither is known.
GebaeudeInst* staff_CartPlace(const ObjektInst* cart, bool* travelling);
// Where the fourth page's cart list begins: below that page's slots (slots 8 .. 11
// stand in two rows of half the page's height), held on the page for rows rows of
// the given height under a heading of 24.
int32_t staff_CartListTop(int capacity, int32_t halfHeight, int32_t rowHeight, int rows);
// Whether the book shows the work time (not in categories 4, 16 and 19).
bool staff_HasWorkTime(const GebaeudeInst* building);
// Sends the wage level (50..150 per cent) and the work time (0..4) of the building
// as one command, each clamped to its range; the send slot, -1 none.
int staff_SendWageAndTime(GebaeudeInst* building, int32_t wageLevel, int32_t workTime);
