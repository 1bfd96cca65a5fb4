// Executors of the action-event, cutscene, combat, law, office, graveyard, alchemy,
// town and route commands and of the lobby, and their checks.
#pragma once
#include "world/cm_exec.h"

// The number behind a declaration is the command type it serves. The signature is the one the
// executors in ex_figure.cpp and ex_goods.cpp use: fields are read from the record by byte offset,
// the result goes into the status, and a return of 1 refuses the command.
int cm_ExCreateHE(cm_Command* record, cm_CmdStatus* status);              // 28
int cm_ExSetHE(cm_Command* record, cm_CmdStatus* status);                 // 29
int cm_ExSendCutInfo(cm_Command* record, cm_CmdStatus* status);           // 38
int cm_ExCreateCutscene(cm_Command* record, cm_CmdStatus* status);        // 39
int cm_ExAllocCutscene(cm_Command* record, cm_CmdStatus* status);         // 40
int cm_ExCutAddParticipant(cm_Command* record, cm_CmdStatus* status);     // 41
int cm_ExCutRemoveParticipant(cm_Command* record, cm_CmdStatus* status);  // 42
int cm_ExChangePlayerHe(cm_Command* record, cm_CmdStatus* status);        // 71
// The types jump from 71 to 80 and from 82 to 85, so find an executor by its number and not by
// counting lines.
int cm_ExCmbState(cm_Command* record, cm_CmdStatus* status);              // 80
int cm_ExCmbSyncState(cm_Command* record, cm_CmdStatus* status);          // 81
int cm_ExCmbDamage(cm_Command* record, cm_CmdStatus* status);             // 82
int cm_ExCmbAction(cm_Command* record, cm_CmdStatus* status);             // 85
int cm_ExFreeCutscene(cm_Command* record, cm_CmdStatus* status);          // 88
int cm_ExCutBindParticipants(cm_Command* record, cm_CmdStatus* status);   // 89
// A check gets no status, so its return value is its whole answer. This one pairs with type 89.
int cm_CheckCutBindParticipants(cm_Command* record);
int cm_ExCutSetMaster(cm_Command* record, cm_CmdStatus* status);          // 101

// Types 34 to 37 fall between 29 and 38 of the group above: the groups follow the subject, not the
// numeric order.
int cm_ExAddStraftat(cm_Command* record, cm_CmdStatus* status);           // 34
int cm_ExVerjaehrung(cm_Command* record, cm_CmdStatus* status);           // 35
int cm_ExAddBeweis(cm_Command* record, cm_CmdStatus* status);             // 36
int cm_ExDelBeweis(cm_Command* record, cm_CmdStatus* status);             // 37
int cm_ExSetProzess(cm_Command* record, cm_CmdStatus* status);            // 60
int cm_ExCityStats(cm_Command* record, cm_CmdStatus* status);             // 65
int cm_ExAmtBewerbung(cm_Command* record, cm_CmdStatus* status);          // 68
// Pairs with type 68 and carries no type number, since it is not an executor.
int cm_CheckAmtBewerbung(cm_Command* record);
int cm_ExSetAmt(cm_Command* record, cm_CmdStatus* status);                // 69
// Pairs with type 69 in the same way.
int cm_CheckSetAmt(cm_Command* record);
int cm_ExSetGesetz(cm_Command* record, cm_CmdStatus* status);             // 70
int cm_ExCityEvent(cm_Command* record, cm_CmdStatus* status);             // 86
int cm_ExSesselTausch(cm_Command* record, cm_CmdStatus* status);          // 92
int cm_ExGvAction(cm_Command* record, cm_CmdStatus* status);              // 96
int cm_ExUmbettung(cm_Command* record, cm_CmdStatus* status);             // 97
int cm_ExErwecken(cm_Command* record, cm_CmdStatus* status);              // 98
int cm_ExNeuerAlchemist(cm_Command* record, cm_CmdStatus* status);        // 99
int cm_ExAhmAction(cm_Command* record, cm_CmdStatus* status);             // 100
int cm_ExSetRoute(cm_Command* record, cm_CmdStatus* status);              // 104
int cm_ExClearRoute(cm_Command* record, cm_CmdStatus* status);            // 105

// Type 95 lies inside the range of the group above but is declared apart from it.
int cm_ExLobby(cm_Command* record, cm_CmdStatus* status);                 // 95
