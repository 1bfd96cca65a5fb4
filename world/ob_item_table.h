// The item table: the carried objects whose prototype is listed here wear off, commit
// crimes and set effect bits. The rows, their look-ups, the item state of an object and
// the expiry step of the time command, which every machine and the server run alike.
#pragma once
#include <cstdint>

#include "world/gm_time.h"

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

// The item state in an object's value area.
int32_t ob_ItemRest(const ObjektInst* o);
bool ob_ItemActive(const ObjektInst* o);
int32_t ob_ItemTarget(const ObjektInst* o);
GameTime ob_ItemTime(const ObjektInst* o);
void ob_SetItemState(ObjektInst* o, bool active, int32_t rest, int32_t target, const GameTime& since);

// The expiry step: 32 person slots a call from a rotating start. What a worn-off item
// asks of its machine (the owner's note, the building's flag, the unit's removal) goes
// to scr_PersonsHooks.itemWornOff.
void ob_CheckItemExpiry();
int ob_ExpiryStart();
// A game that starts or is loaded walks from slot 0 on every machine.
void ob_ResetExpiry();

// Fills the time command's expiry step and the item test of the person model.
void ob_OpenItems();
