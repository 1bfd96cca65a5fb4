// The catalogue's money, goods, production and market-row executors and their checks,
// and their registration in the command layer's tables.
#pragma once
#include "world/cm_exec.h"

// Registers every executor and check below (gm_Init calls it).
void cm_OpenGoodsCommands();
// Registers the event, cutscene, combat, law, office, graveyard, alchemy, town, route
// and lobby executors and checks (gm_Init calls it).
void cm_OpenEventCommands();

int cm_ExPayChecked(cm_Command* record, cm_CmdStatus* status);     // 15
int cm_CheckPayChecked(cm_Command* record);
int cm_ExPay(cm_Command* record, cm_CmdStatus* status);            // 16
int cm_ExSellObjekt(cm_Command* record, cm_CmdStatus* status);     // 17
int cm_CheckSellObjekt(cm_Command* record);
int cm_ExProduktion(cm_Command* record, cm_CmdStatus* status);     // 18
int cm_ExMoveObjekt(cm_Command* record, cm_CmdStatus* status);     // 19
int cm_ExRemoveWare(cm_Command* record, cm_CmdStatus* status);     // 20
int cm_ExNewObjekt(cm_Command* record, cm_CmdStatus* status);      // 21
int cm_ExRemoveObjekt(cm_Command* record, cm_CmdStatus* status);   // 43
int cm_ExNewInfoObjekt(cm_Command* record, cm_CmdStatus* status);  // 45
int cm_ExSetMarktRaum(cm_Command* record, cm_CmdStatus* status);   // 63
int cm_ExAddMarktRaum(cm_Command* record, cm_CmdStatus* status);   // 64
int cm_ExDelObjekt(cm_Command* record, cm_CmdStatus* status);      // 74
