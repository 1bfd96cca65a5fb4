// The item table: the carried objects whose prototype is listed here wear off, commit
// crimes and set effect bits. Look-ups, random picks and the expiry step that runs
// inside the time command on every machine.
#pragma once
#include <cstdint>

#include "world/gm_time.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : int { OB_ITEM_ROWS = 65, OB_EXPIRY_SLOTS = 32, OB_ITEM_KIND = 25 };

struct ObItemDef {
    uint32_t kind;          // object prototype; 0 ends the table
    int32_t duration;       // minutes active after a use; 0 used up at once
    int32_t crime;          // law index a use commits, -1 none
    float aiFactor;         // weight of a use for the computer characters
    uint32_t effectBit;     // bit set in the user's effect mask, 0 none
    uint16_t textId;        // description; textId + 1 the default result text
    uint16_t level;         // 1..6
};

extern const ObItemDef ob_ItemTable[OB_ITEM_ROWS + 1];

const ObItemDef* ob_FindItemDef(int kind);
const ObItemDef* ob_FindItemDefIndex(int kind, int* index);
// The row of a prototype that is a carried item (kind 25): the item test of objects,
// which leaves a good that the prototype files give a row's number alone.
const ObItemDef* ob_FindCarriedItemDef(int kind);
// The person's first carried object of the prototype is an item and active.
bool ob_HasItem(const Spieler* person, int kind);
// The first object of the prototype in the whole table is an active item aimed at the
// building.
bool ob_IsActiveItemOf(const GebaeudeInst* building, int kind);
// A random item kind not in the exclusion list of n kinds; 0 when all are excluded.
uint16_t ob_RandomItemKind(int n, const uint16_t* excluded);
// A random item kind of a level in low..high; 0 when none.
uint16_t ob_RandomItemOfLevel(int low, int high);

// The item state in an object's value area.
int32_t ob_ItemRest(const ObjektInst* o);
bool ob_ItemActive(const ObjektInst* o);
int32_t ob_ItemTarget(const ObjektInst* o);
GameTime ob_ItemTime(const ObjektInst* o);
void ob_SetItemState(ObjektInst* o, bool active, int32_t rest, int32_t target, const GameTime& since);

// The expiry step: 32 person slots a call from a rotating start.
void ob_CheckItemExpiry();
int ob_ExpiryStart();
// A new game starts the walk at slot 0.
void ob_ResetExpiry();
// Whether this machine computes the person's character (the computer characters' own
// test; null: never).
extern bool (*ob_RunsLocally)(const Spieler* person);

// Fills the hooks the model, the events and the computer characters read.
void ob_InstallItems();
