#include "cutscenes/cut_services.h"

#include "cutscenes/cut_frame.h"
#include "cutscenes/cut_queue.h"
#include "hud/hud_box.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d3_tools/d3t_weather.h"

void cut_StartRain(int density)
{
    if (cut_Silent)
        return;
    cut_StopRain();
    cut_RainEffect = d3t_CreateRain(density);
}

void cut_StopRain()
{
    if (cut_Silent || !cut_RainEffect)
        return;
    d3t_DeleteRain(cut_RainEffect);
    cut_RainEffect = nullptr;
}

void cut_ShowForm(int32_t form, int show)
{
    d2_ShowForm(form, cut_Silent ? 0 : show);
}

int cut_MessageBox(IoTextRef text, uint32_t flags)
{
    return hud_MessageBox(text, flags);
}
