// The GUI pieces the offices' person chooser and office lists draw with: graphic
// buttons that carry a person, centred name lines, highlights, hiding a form while a
// callback runs, and the mouse state a chooser reads.
#pragma once
#include <cstdint>

// A button of the graphic with an optional label (null none); -1 when the window is full.
int32_t scr_GraphicButton(int32_t window, int32_t x, int32_t y, int32_t graphic, const char* label);
// A text line centred in the width w from x; -1 none.
int32_t scr_Line(int32_t window, int32_t x, int32_t y, int32_t w, const char* text);
// A shape centred on the object (a portrait on its frame); -1 none.
int32_t scr_ShapeOn(int32_t window, int32_t object, int32_t graphic);
// The object's position and size in its window's coordinates; false without it.
bool scr_ObjectBox(int32_t object, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
// The button carries the person (index) and shows the pointing cursor.
void scr_CarryPerson(int32_t object, int person);
void scr_Highlight(int32_t object, bool on);
void scr_ShowForm(int32_t form, bool show);
void scr_Delete(int32_t object);
// Replaces the window's text with the string.
void scr_WindowString(int32_t window, const char* text);
// The object clicked in this frame, -1 none.
int32_t scr_ClickedObject();
// Whether the right button is held, and the object under the mouse (also a disabled
// one), -1 none.
bool scr_RightHeld();
int32_t scr_ObjectUnderMouse();
bool scr_Enabled(int32_t object);
// Scroll arrows at the window's right edge.
void scr_ScrollArrows(int32_t window);
// A shape in a corner of the object (0 top left, 1 bottom left, 2 top right, 3 bottom
// right); -1 none.
int32_t scr_ShapeCorner(int32_t window, int32_t object, int32_t graphic, int corner);
// A shape whose right edge (left = false: left edge) sits gap units beside the object,
// vertically centred on it; -1 none.
int32_t scr_ShapeBeside(int32_t window, int32_t object, int32_t graphic, int32_t gap, bool left);
void scr_MoveBy(int32_t object, int32_t dx, int32_t dy);
