/*
 * Gives the frame step idle cutscene state; cut_Update reports that none ran.
 */
#include "cutscenes/cut_frame.h"

uint32_t cut_TimerStart = 0;
D3RainInfo* cut_RainEffect = nullptr;
uint32_t cut_WaitFlags = CUT_FLAGS_OUTSIDE;

int cut_Update()
{
    return 0;
}

void cut_DrawTimer() {}
void kampf_DrawViewArrows() {}
