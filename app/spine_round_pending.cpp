// Until the day end and the round end are built.
#include "app/spine_round.h"

void main_DayEnd() {}
void main_RoundEnd() {}
