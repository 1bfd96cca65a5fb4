// Free play as the only mission and the history-text mode byte.
#include "politics/mis_history_menus.h"

uint8_t mis_CategoryByte = MIS_CATEGORY_FREE;
uint8_t hst_ModeByte = 0;

int mis_ChooseHistoryMenu()
{
    mis_CategoryByte = MIS_CATEGORY_FREE;
    return 0;
}

void hst_SetMode(int mode)
{
    if (mode >= 0 && mode <= 2)
        hst_ModeByte = uint8_t(mode);
}
