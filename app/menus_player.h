// The player data form, the character question, the profession list and the
// family, talent and model choice of a new game.
#pragma once
#include <cstdint>

// 1 when all five steps were done, 0 when left.
int menu_ChoosePlayer(uint32_t flagWord, int backFromFirstStep);
// 1 full character creation, 0 profession only, -1 cancelled.
int menu_ChooseCharacterIntro(int unused);
// 1 when a profession was chosen.
int menu_FillProfessionList(uint32_t flagWord);
// The 3D family choice (parents, figure, talents, model); 1 when done.
int menu_ChooseParents(int unused);
