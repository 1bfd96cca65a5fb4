#include "cutscenes/cut_frame.h"

#include "cutscenes/phy_wind_state.h"

uint32_t cut_TimerStart = 0;
D3RainInfo* cut_RainEffect = nullptr;
uint32_t cut_WaitFlags = CUT_FLAGS_OUTSIDE;

int cut_Update()
{
    return 0;
}

void cut_DrawTimer() {}
void kampf_DrawViewArrows() {}
void kan_Update() {}
void phy_UpdateWind() {}

void phy_InitWind(int, int day, const float* sine, const float* cosine)
{
    phy_Wind.day = day;
    phy_Wind.hour = phy_Wind.minute = 0;
    for (int h = 0; h < PHY_WIND_HOURS; ++h) {
        phy_Wind.dirX[h] = sine[h];
        phy_Wind.dirZ[h] = cosine[h];
    }
}
