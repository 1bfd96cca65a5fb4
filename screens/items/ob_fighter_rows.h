// The fighter rows of the thieves' training and equipment screens: one row a fighter
// present at the location, with his portrait, health, two combat values and the
// weapons he carries as input icons.
#pragma once
#include <cstdint>

enum : int { OB_FIGHTER_ROWS = 32, OB_WEAPON_SLOTS = 6, OB_FIGHTER_ROW_H = 120 };

struct ObFighterRow {
    uint16_t person = 0xFFFF;   // person index, 0xFFFF a free row
    int32_t portrait = -1, background = -1, window = -1;
    int32_t icon[OB_WEAPON_SLOTS] = {-1, -1, -1, -1, -1, -1};
    int32_t prot[OB_WEAPON_SLOTS] = {0, 0, 0, 0, 0, 0};
    int32_t shownKey = -1;      // health and values last written
};
extern ObFighterRow ob_FighterRows[OB_FIGHTER_ROWS];

// Empties every row (the screen's start).
void ob_ResetEquipSlots();
// One frame of the rows in the window: the persons present at the location (their
// indices, count of them) keep or get their rows, the others lose theirs. Whether
// some weapon icon has a chosen amount; each adds its cursor symbol.
bool ob_DrawFighterRows(int32_t form, int32_t window, const uint16_t* present, int count);
