// The marriage rules of the courting privilege: whether two persons may marry and how
// many visits a courtship needs.
#pragma once
#include <cstdint>

// -1024 a person missing, -1025/-1026 a or b without life, -1027 b has another partner,
// -1028 a has another partner; else 1 when their council levels differ by less than
// 6, 0 otherwise.
int priv_CheckMarriage(int32_t a, int32_t b);
// The visits a needs to win b (2..15): fewer for a richer, better liked suitor of
// about b's age with high talents.
int priv_CourtingChance(int32_t a, int32_t b);
