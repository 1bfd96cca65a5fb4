// No tutorial chapters exist yet: the choice answers "cancelled".
#include "screens/ft_tutorial_menus.h"

int FTChooseTutorial()
{
    return 0;
}

void FTSetupTutorialPlayer() {}
