// The town's animals: dogs and cats at house doors, cows, sheep, pigs and horses
// at their meadows, each an ordinary character of kind 2 stepped one record a
// frame. Local presentation: they draw from rnd_ between commands.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

struct ChCharacter;

enum : int { ANM_MAX = 32, ANM_SPAWN_TICKS = 350, ANM_OLD_TICKS = 2100 };

enum : uint32_t {
    ANM_DOG = 0, ANM_CAT = 1, ANM_BIRD = 2, ANM_COW = 3, ANM_SHEEP = 4, ANM_CHICK = 5, ANM_PIG = 6, ANM_HORSE = 7,
};

struct AnmAnimal {
    ChCharacter* character;     // none: a free record
    uint32_t type;
    uint8_t remove;
    D3Vector home;
    uint32_t created;
};

// The graphics "details" option (0 none, 1 up to 16, 2 up to 32 animals).
extern int32_t anm_Details;

int anm_Open();
void anm_Close();
// One step of the animals (the town's scene view calls it once a frame).
void anm_CreateAnimals();
// n random walkable points near the point on the current universe's walk grid; n.
int anm_RandomPointsNear(const D3Vector* point, int n, D3Vector* out);

// The table and the live count (tests and the picture read them).
const AnmAnimal* anm_Record(int index);
int anm_Count();
const char* anm_TypeName(uint32_t type);
