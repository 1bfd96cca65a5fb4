// The wording of a trial's charges and of the punishments.
#pragma once
#include <cstddef>

struct Spieler;
struct Straftat;

// The charge for one crime record; count is the number of crimes of its law in the
// trial. Writes nothing for a law above 28.
void gs_FormatAnklage(char* out, size_t capacity, const Straftat* crime, int count);
// The wording text of a faith crime (law 2): by its act value and whether its day
// came before the wording changed.
int gs_GlaubensWortlaut(const Straftat* crime);
// Text 5429 + 3n; the fine for 1, 4 and the fine for 3.
void gs_FormatStrafe(const Spieler* person, int n, char* out, size_t capacity);
