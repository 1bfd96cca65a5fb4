// The production screen of a workshop: its products with their ingredients, the
// running productions, the start of one by chosen workers, and the storage below.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

// Outcomes of a click on a product.
enum : int {
    TRADE_CLICK_SELECTED = 0,   // nobody was selected: the producers were selected
    TRADE_CLICK_STARTED = 1,    // the selected went to work (an event requested when none ran)
    TRADE_TEXT_NO_ROOM_GOODS = 190, TRADE_TEXT_NO_ROOM = 191, TRADE_TEXT_NO_INPUTS = 192,
};
// How many steps a screen waits for one command before it gives up.
extern int trade_WaitSteps;
// Steps the command layer until the command of the slot ended (its state), the
// connection was lost or the steps ran out (both failure).
int trade_WaitCommand(int slot);

int trade_ProductionScreen(GebaeudeInst* building);
void trade_DrawProductionRows(int32_t form, int32_t window, int rowCount, ObjektInst* storage, int variant);
void trade_DrawAbbauRows(int32_t form, int32_t window, int rowCount);

// The catalogue's offered products appended to the rows (up to 16); the row count.
int trade_FillProductionRows(ObjektInst* catalogue);
// A click on the product of a row with the persons selected in the bar.
int trade_ProductionClick(GebaeudeInst* building, int row, ObjektInst* storage);
// The production request of a building for a product (command 28); the send slot.
int trade_RequestProduction(GebaeudeInst* building, int product, ObjektInst* storage);
// The running production of a building for a product, null none.
struct HeEvent* trade_FindProduction(const GebaeudeInst* building, int product);
