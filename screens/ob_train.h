// Whether a fighter may take a weapon or item at the building he serves: 370 and 372
// only at a category-4 building, 344 and 352 at category 19, 366 and 374 at category
// 16, every other item anywhere; none without a person or a building.
#pragma once

struct Spieler;

int ob_CanTrainHere(const Spieler* person, int item);
