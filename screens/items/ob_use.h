// Item use: the common steps of every use (the tutorial's event, the effect bit, the
// item's activation or consumption, its crime and the result text) and the table of
// the 38 use handlers with their target pickers.
#pragma once
#include <cstdint>

struct ObjektInst;
struct Spieler;

// The record a use is handed: the object, the targets a computer user names (-1 asks
// the local human), the outcome ob_UseItem sets and the handler's mark that it told
// the user his result itself.
struct ObItemUse {
    ObjektInst* object = nullptr;
    int32_t target = -1;
    int32_t target2 = -1;
    int32_t outcome = 0;
    int32_t told = 0;
};

enum : int {
    OB_USE_NO_PERSON = -1,
    OB_USE_NO_RECORD = -2,
    OB_USE_NO_OBJECT = -3,
    OB_USE_NO_ITEM = -4,
    OB_USE_EFFECT_HELD = -5,
};

// The target a handler asks of a human user.
enum ObPicker : uint8_t {
    OB_PICK_NONE,
    OB_PICK_P0, OB_PICK_P1, OB_PICK_POPP, OB_PICK_PSAME, OB_PICK_CHILD,
    OB_PICK_MRES, OB_PICK_MFOREIGN, OB_PICK_MOWN, OB_PICK_MOWN2, OB_PICK_MOWN3,
};

typedef int (*ObUseHandler)(Spieler* user, ObItemUse* use);

// One handler row: the item's kind, its first picker and prompt (0 none; -1 the
// picker's standard prompt), a second person picked after the first (P1x) and the
// handler.
struct ObUseRow {
    uint16_t kind;
    ObPicker picker;
    int16_t prompt;
    int16_t secondPrompt;   // 0 none
    const char* name;
    ObUseHandler handler;
};
enum : int { OB_USE_HANDLERS = 38 };
extern const ObUseRow ob_UseRows[OB_USE_HANDLERS];
const ObUseRow* ob_FindUseRow(int kind);

// -1 no person, -2 no record, -3 no object, -4 no item, -5 the effect bit is held,
// 0 the handler cancelled, else the handler's result (1 without a handler).
int ob_UseItem(Spieler* person, ObItemUse* use);
// Raises an attribute (0..4) by a drawn step through command 93: 0 for a bad
// attribute or one at 252, else 1.
int ch_RaiseTalent(const Spieler* person, int attribute);
// The result panel "panel\useobj" with the text until the player closes it.
void ob_ShowUseResult(const char* text);
// The last text the result panel showed on this machine (empty none) and how many
// panels it showed since the last clear.
const char* ob_LastUseResult();
int ob_UseResultCount();
void ob_ClearLastUseResult();
