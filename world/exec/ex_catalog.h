// The catalogue's money, goods, production and market-row executors and their checks,
// and their registration in the command layer's tables.
#pragma once
#include "world/cm_exec.h"

// Registers every executor and check below (gm_Init calls it).
void cm_OpenGoodsCommands();
// Registers the event, cutscene, combat, law, office, graveyard, alchemy, town, route
// and lobby executors and checks (gm_Init calls it).
void cm_OpenEventCommands();
// Registers the building, person and figure executors and checks (gm_Init calls it).
void cm_OpenUnitCommands();

// The number behind a declaration is its command type. Registration uses the CM_ constants, so the
// number is only a reading aid that no code compares; keep it in step by hand.
int cm_ExPayChecked(cm_Command* record, cm_CmdStatus* status);     // 15
// A check gets the record but no status, so its return value is its whole answer:
// cm_ExCutBindParticipants, for one, treats anything but 0 as a refusal. It carries no number
// because it shares the type of the executor above it.
int cm_CheckPayChecked(cm_Command* record);
// Unlike type 15, this type is registered without a check.
int cm_ExPay(cm_Command* record, cm_CmdStatus* status);            // 16
int cm_ExSellObjekt(cm_Command* record, cm_CmdStatus* status);     // 17
int cm_CheckSellObjekt(cm_Command* record);
int cm_ExProduktion(cm_Command* record, cm_CmdStatus* status);     // 18
int cm_ExMoveObjekt(cm_Command* record, cm_CmdStatus* status);     // 19
int cm_ExRemoveWare(cm_Command* record, cm_CmdStatus* status);     // 20
int cm_ExNewObjekt(cm_Command* record, cm_CmdStatus* status);      // 21
// Types of one family are not consecutive: the goods run from 15 to 21 and go on at 43, so a
// neighbouring number says nothing about the group.
int cm_ExRemoveObjekt(cm_Command* record, cm_CmdStatus* status);   // 43
int cm_ExNewInfoObjekt(cm_Command* record, cm_CmdStatus* status);  // 45
int cm_ExSetMarktRaum(cm_Command* record, cm_CmdStatus* status);   // 63
int cm_ExAddMarktRaum(cm_Command* record, cm_CmdStatus* status);   // 64
// Types 43, 74 and 14 are three separate commands with their own executors. The first two are
// registered with the goods, type 14 with the buildings.
int cm_ExDelObjekt(cm_Command* record, cm_CmdStatus* status);      // 74

// Buildings.
int cm_ExAllocGeb(cm_Command* record, cm_CmdStatus* status);        // 10
int cm_ExKillObjekt(cm_Command* record, cm_CmdStatus* status);      // 14
int cm_ExSetPflanze(cm_Command* record, cm_CmdStatus* status);      // 44
int cm_ExSetBesitzer(cm_Command* record, cm_CmdStatus* status);     // 56
// Registered for type 56 by cm_OpenUnitCommands, after the executors' table.
int cm_CheckSetBesitzer(cm_Command* record);
int cm_ExSetWohnung(cm_Command* record, cm_CmdStatus* status);      // 57
int cm_ExSetGebUpgrade(cm_Command* record, cm_CmdStatus* status);   // 58
int cm_ExRemoveGeb(cm_Command* record, cm_CmdStatus* status);       // 59
int cm_ExStartSmoke(cm_Command* record, cm_CmdStatus* status);      // 66
int cm_ExRefreshWohnsitz(cm_Command* record, cm_CmdStatus* status); // 67
int cm_ExCreateGeb(cm_Command* record, cm_CmdStatus* status);       // 76
int cm_ExDunkleEcke(cm_Command* record, cm_CmdStatus* status);      // 83
int cm_CheckDunkleEcke(cm_Command* record);
int cm_ExStammtisch(cm_Command* record, cm_CmdStatus* status);      // 84
int cm_CheckStammtisch(cm_Command* record);
int cm_ExSetSpionage(cm_Command* record, cm_CmdStatus* status);     // 94
int cm_ExKanone(cm_Command* record, cm_CmdStatus* status);          // 102
int cm_ExKanoneSchuss(cm_Command* record, cm_CmdStatus* status);    // 103

// Persons.
int cm_ExCreateChr(cm_Command* record, cm_CmdStatus* status);       // 11
int cm_ExCreateChrNamed(cm_Command* record, cm_CmdStatus* status);  // 12
int cm_ExInheritSpieler(cm_Command* record, cm_CmdStatus* status);  // 13
// The record selects a mode; mode 4 is the drift over all pairs that cm_DriftRelations offers as a
// plain function, without a record or status.
int cm_ExChangeRelation(cm_Command* record, cm_CmdStatus* status);  // 27
// Mode 4 of type 27: every relation between two persons in use drifts by the level.
void cm_DriftRelations(int level);
int cm_ExKillSpieler(cm_Command* record, cm_CmdStatus* status);     // 33
int cm_ExCreateNpc(cm_Command* record, cm_CmdStatus* status);       // 61
int cm_ExSetBeruf(cm_Command* record, cm_CmdStatus* status);        // 72
// Creating persons is spread over types 11, 12, 61 and 73, each with its own executor.
int cm_ExCreateChrTimed(cm_Command* record, cm_CmdStatus* status);  // 73
int cm_ExAddAP(cm_Command* record, cm_CmdStatus* status);           // 90
int cm_ExAddAbwesenheit(cm_Command* record, cm_CmdStatus* status);  // 91
int cm_ExAddTalent(cm_Command* record, cm_CmdStatus* status);       // 93

// Figures.
int cm_ExChrWalk(cm_Command* record, cm_CmdStatus* status);             // 46
int cm_ExChrWalkToDummy(cm_Command* record, cm_CmdStatus* status);      // 47
int cm_ExChrMoveToUniverse(cm_Command* record, cm_CmdStatus* status);   // 48
int cm_ExChrStop(cm_Command* record, cm_CmdStatus* status);             // 49
int cm_ExChrSetPos(cm_Command* record, cm_CmdStatus* status);           // 50
int cm_ExChrFade(cm_Command* record, cm_CmdStatus* status);             // 51
// Not to be confused with cm_ExCreateChr, type 11: the names differ only in word order and the
// signatures are equal, so a mix-up in the table would compile.
int cm_ExChrCreate(cm_Command* record, cm_CmdStatus* status);           // 52
int cm_ExChrGotoBuilding(cm_Command* record, cm_CmdStatus* status);     // 53
int cm_ExChrGotoRoom(cm_Command* record, cm_CmdStatus* status);         // 54
int cm_ExChrPlayAnim(cm_Command* record, cm_CmdStatus* status);         // 55
int cm_ExChrSetModel(cm_Command* record, cm_CmdStatus* status);         // 62
// The word order differs from its neighbours here as well; the constant is CM_STOP_CHR_SCRIPT, not
// one beginning with CM_CHR.
int cm_ExStopChrScript(cm_Command* record, cm_CmdStatus* status);       // 77
int cm_ExChrWalkNamed(cm_Command* record, cm_CmdStatus* status);        // 78
int cm_ExChrPathData(cm_Command* record, cm_CmdStatus* status);         // 79
// A new figure executor needs its declaration here and a row in cm_OpenUnitCommands; the
// declaration alone does not connect it to a type.
int cm_ExChrDelete(cm_Command* record, cm_CmdStatus* status);           // 87
