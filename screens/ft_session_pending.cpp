// Least form of the tutorial's start, stop and step until the tutorial is built.
#include "screens/ft_session.h"

int FTStart()
{
    return 0;
}

void FTStop() {}

void FTTick() {}
