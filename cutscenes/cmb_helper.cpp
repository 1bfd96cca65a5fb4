// cmb_Helper over the weapon table.
#include "cutscenes/cmb_helper.h"

#include "cutscenes/kampf_records.h"

int cmb_Helper(int goods)
{
    return goods > 0 && kampf_FindWaffe(uint32_t(goods)) ? 1 : 0;
}
