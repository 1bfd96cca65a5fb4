// The five values of the historical offices' succession, in their savegame order
// (-1 = none). Set at engine start, replaced by a savegame load.
#pragma once
#include <cstdint>

struct HmtState {
    int32_t current39;      // list identifier of the historical holder of office 39
    int32_t next39;         // the next person of the office-39 list
    int32_t current38;
    int32_t next38;
    int32_t sonderIndex;    // this year's special office: 0..2 for 35..37
};
static_assert(sizeof(HmtState) == 20, "the five values are saved as five i32");

extern HmtState hmt_State;
