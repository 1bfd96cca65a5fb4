// Builders of the goods and market-row commands.
#pragma once
#include <cstdint>

struct MarktZeile;

enum { CM_SELL_OBJEKT = 17, CM_SET_MARKTRAUM = 63, CM_ADD_MARKTRAUM = 64 };

// Moves or sells an amount of goods from the source to the target (identifiers, -1
// none); a price of 0 moves without payment. The slot, or -1.
int cm_RequestSellObjekt(int32_t target, int32_t source, int prot, int32_t amount, int city, int32_t price);
// Replaces the city's row of the row's goods with the row.
int cm_RequestSetMarktRaum(const MarktZeile* row, int city);
// Adds the differences between the wanted row and the city's current row of its goods;
// -1 when the city has no row of those goods.
int cm_RequestAddMarktRaum(int city, const MarktZeile* wanted);
