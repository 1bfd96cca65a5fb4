// The z-order list of objects, the frame redraw that walks it, hints and
// the backdrop picture.
#pragma once
#include <cstdint>

struct D2Object;
struct ShpClip;

extern int32_t* d2_ZOrder;          // 512 slots, "d2:zorder"; -1 empty
extern int32_t d2_ZCount;           // slots in use, from 0 upward
extern int32_t d2_Backdrop;         // graphic, -1 none
extern int32_t d2_PendingHint;      // object, -1 none

// Z-order list: append on top, take out, slot of an object (-1 none).
void d2_ZPush(int32_t object);
void d2_ZRemove(int32_t object);
int32_t d2_ZSlot(int32_t object);

// The clip an object is drawn with: its own clip within the clips of every
// window object above it.
ShpClip d2_ObjectClip(const D2Object* o);

void d2_InsertZOrder(int32_t object, int32_t window);
void d2_RaiseObject(int32_t object);
void d2_BringWindowToFront(int32_t window);
void d2_SetBackdropShape(int32_t graphic);
void d2_ClearBackdropShape();
void d2_DrawHint(D2Object* o);
void d2_RedrawAll(int clearAll);
void d2_Redraw();
void d2_ClearScreen();
