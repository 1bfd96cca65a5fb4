// What the pointer rests on in the 3D view, rebuilt each frame by the cursor text:
// the building, object, person and room gate behind the hovered scene object
// (sv_HoveredObject), and the cursor symbol it chose (11: the enter cursor).
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

struct SvHoverState {
    GebaeudeInst* building;     // none
    ObjektInst* object;         // none
    int32_t person;             // person table index, -1 none
    ObjektInst* gateRoom;       // the room behind a hovered gate, none
    int32_t cursorSymbol;       // 0 plain, 1-8 scrolling, 11 enter
};
extern SvHoverState sv_Hover;
enum { SV_CURSOR_ENTER = 11 };
