// Profession lines and estate classes.
#include "world/gm_beruf.h"

int gm_GetBeruf(int code)
{
    struct Run {
        int first, last, line;
    };
    static const Run kRuns[] = {
        {1, 6, 11},   {7, 12, 9},   {13, 18, 7},  {19, 24, 6},  {25, 30, 8},  {31, 33, 16},
        {34, 39, 5},  {40, 45, 12}, {46, 51, 1},  {52, 57, 10}, {58, 63, 2},  {64, 69, 3},
        {70, 75, 4},  {76, 81, 13}, {83, 88, 14}, {89, 94, 15},
    };
    for (const Run& r : kRuns)
        if (code >= r.first && code <= r.last)
            return r.line;
    return 0;
}

int gm_GetBerufsStand(int code)
{
    int line = gm_GetBeruf(code);
    return (line >= 10 && line <= 14) ? 0 : 2;
}

int gm_StandOfBerufCode(int k)
{
    if ((k >= 1 && k <= 4) || (k >= 7 && k <= 12) || (k >= 15 && k <= 24))
        return 0;
    return 2;
}
