/*
 * Holds the hover flag, zero at start; both frame calls return at once.
 */
#include "events/he_frame.h"

int32_t he_BarHover = 0;

void he_BarUpdate() {}
void he_RunListed() {}
