// The room panel: a building's room tree drawn in a form, each room an icon framed by
// its state, with lines to the rooms it needs. Client presentation over the model's
// room tree (world/gm_roomtree.h).
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

// Loads and shows the form, titles window 1, lays the tree out in window 3 and draws
// it: the form number, or -1 when the room has no tree (the form closed again).
int32_t gm_OpenRoomPanel(const char* formName, GebaeudeInst* building, ObjektInst* room);
// Refreshes the states, icons and progress bars (on opening and in later frames).
void gm_FillRoomPanel(GebaeudeInst* building, ObjektInst* room);
// Closes the panel's form with its room icons.
void gm_CloseRoomPanel();
