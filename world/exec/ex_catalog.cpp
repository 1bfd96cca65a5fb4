// Registration of the money, goods, production and market-row executors.
#include "world/exec/ex_catalog.h"

#include "world/cm_goods.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"

void cm_OpenGoodsCommands()
{
    cm_SetExecutor(CM_PAY_CHECKED, cm_ExPayChecked);
    cm_SetCheck(CM_PAY_CHECKED, cm_CheckPayChecked);
    cm_SetExecutor(CM_PAY, cm_ExPay);
    cm_SetExecutor(CM_SELL_OBJEKT, cm_ExSellObjekt);
    cm_SetCheck(CM_SELL_OBJEKT, cm_CheckSellObjekt);
    cm_SetExecutor(CM_PRODUKTION, cm_ExProduktion);
    cm_SetExecutor(CM_MOVE_OBJEKT, cm_ExMoveObjekt);
    cm_SetExecutor(CM_REMOVE_WARE, cm_ExRemoveWare);
    cm_SetExecutor(CM_NEW_OBJEKT, cm_ExNewObjekt);
    cm_SetExecutor(CM_REMOVE_OBJEKT, cm_ExRemoveObjekt);
    cm_SetExecutor(CM_NEW_INFO_OBJEKT, cm_ExNewInfoObjekt);
    cm_SetExecutor(CM_SET_MARKTRAUM, cm_ExSetMarktRaum);
    cm_SetExecutor(CM_ADD_MARKTRAUM, cm_ExAddMarktRaum);
    cm_SetExecutor(CM_DEL_OBJEKT, cm_ExDelObjekt);
}
