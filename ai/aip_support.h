// Small lookups the private actions share.
#pragma once
#include <cstdint>

struct Spieler;

// A used person of the identifier, or null (also for -1).
Spieler* aip_Person(int32_t id);
int aip_ActionPoints(const Spieler* person);
// The perpetrators the person holds evidence on (at most 32) and their crime counts.
int aip_Perpetrators(const Spieler* person, int32_t ids[32], int32_t counts[32]);
