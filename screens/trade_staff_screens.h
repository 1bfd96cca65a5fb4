// The transport screen of a building and the two staff books, as the location
// handlers open them.
#pragma once

struct GebaeudeInst;

void trade_OpenTransportScreen(GebaeudeInst* building);
// The books open at the scene dummy they were clicked on.
void staff_PersonalBook(GebaeudeInst* building, const char* dummy);
void staff_SoeldnerBook(GebaeudeInst* building, const char* dummy);
