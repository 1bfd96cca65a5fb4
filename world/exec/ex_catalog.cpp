// Registration of the catalogue's executors and checks: money, goods, production and
// market rows; buildings, persons and figures.
#include "world/exec/ex_catalog.h"

#include "world/cm_goods.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/cm_law.h"
#include "world/exec/ex_events.h"
#include "world/cm_queue.h"
#include "world/gm_route.h"
#include "world/lobby.h"

namespace {

} // namespace

// Fills the command layer's tables in three groups: events, goods, and units with figures. Each
// group pairs a command type with the executor that carries it out, and for a few types also with
// a check that judges the record beforehand. Nothing is executed here; the functions only hand
// over function pointers, so a type left out gets no executor from this code. The three groups
// name different types and do not read one another's entries. The event group also opens the route
// and lobby modules once its own rows are in.
void cm_OpenEventCommands()
{
    static const struct {
        int type;
        // All executors share one signature, so the compiler cannot notice a row that pairs a type
        // with the wrong function. Compare both names when adding or moving a row.
        cm_Executor ex;
    } kTable[] = {
        {CM_CREATE_HE, cm_ExCreateHE}, {CM_SET_HE, cm_ExSetHE},
        {CM_ADD_STRAFTAT, cm_ExAddStraftat}, {CM_VERJAEHRUNG, cm_ExVerjaehrung},
        {CM_ADD_BEWEIS, cm_ExAddBeweis}, {CM_DEL_BEWEIS, cm_ExDelBeweis},
        {CM_SEND_CUT_INFO, cm_ExSendCutInfo}, {CM_CREATE_CUTSCENE, cm_ExCreateCutscene},
        {CM_ALLOC_CUTSCENE, cm_ExAllocCutscene}, {CM_CUT_ADD_PARTICIPANT, cm_ExCutAddParticipant},
        {CM_CUT_REMOVE_PARTICIPANT, cm_ExCutRemoveParticipant}, {CM_SET_PROZESS, cm_ExSetProzess},
        {CM_CITY_STATS, cm_ExCityStats}, {CM_AMT_BEWERBUNG, cm_ExAmtBewerbung},
        {CM_SET_AMT, cm_ExSetAmt}, {CM_SET_GESETZ, cm_ExSetGesetz},
        {CM_CHANGE_PLAYER_HE, cm_ExChangePlayerHe}, {CM_CMB_STATE, cm_ExCmbState},
        {CM_CMB_SYNC_STATE, cm_ExCmbSyncState}, {CM_CMB_DAMAGE, cm_ExCmbDamage},
        {CM_CMB_ACTION, cm_ExCmbAction}, {CM_CITY_EVENT, cm_ExCityEvent},
        {CM_FREE_CUTSCENE, cm_ExFreeCutscene}, {CM_CUT_BIND_PARTICIPANTS, cm_ExCutBindParticipants},
        {CM_SESSEL_TAUSCH, cm_ExSesselTausch}, {CM_LOBBY, cm_ExLobby},
        {CM_GV_ACTION, cm_ExGvAction}, {CM_UMBETTUNG, cm_ExUmbettung},
        {CM_ERWECKEN, cm_ExErwecken}, {CM_NEUER_ALCHEMIST, cm_ExNeuerAlchemist},
        {CM_AHM_ACTION, cm_ExAhmAction}, {CM_CUT_SET_MASTER, cm_ExCutSetMaster},
        {CM_SET_ROUTE, cm_ExSetRoute}, {CM_CLEAR_ROUTE, cm_ExClearRoute},
    };
    // Rows are handed over one by one, and as no type occurs twice in the table their order does
    // not matter.
    for (const auto& row : kTable)
        cm_SetExecutor(row.type, row.ex);
    // Only these three types of the table get a check here. The others must refuse bad records
    // inside the executor, as cm_ExCmbDamage does with a negative damage or a state above 255.
    cm_SetCheck(CM_AMT_BEWERBUNG, cm_CheckAmtBewerbung);
    cm_SetCheck(CM_SET_AMT, cm_CheckSetAmt);
    // The executor calls this same check again before it binds anyone. It returns 1 for id -1 or
    // when a human participant is bound elsewhere: with a person bound to 7, a command for 9 is
    // refused, while one for 7 passes.
    cm_SetCheck(CM_CUT_BIND_PARTICIPANTS, cm_CheckCutBindParticipants);
    rt_Open();
    lobby_Register();
}

void cm_OpenGoodsCommands()
{
    // Executor and check are set by separate calls under the same type; a changed type constant
    // has to be changed in both.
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

void cm_OpenUnitCommands()
{
    static const struct {
        int type;
        cm_Executor ex;
    } kUnits[] = {
        {CM_ALLOC_GEB, cm_ExAllocGeb}, {CM_KILL_OBJEKT, cm_ExKillObjekt}, {CM_SET_PFLANZE, cm_ExSetPflanze},
        {CM_SET_BESITZER, cm_ExSetBesitzer}, {CM_SET_WOHNUNG, cm_ExSetWohnung},
        {CM_SET_GEB_UPGRADE, cm_ExSetGebUpgrade}, {CM_REMOVE_GEB, cm_ExRemoveGeb},
        {CM_START_SMOKE, cm_ExStartSmoke}, {CM_REFRESH_WOHNSITZ, cm_ExRefreshWohnsitz},
        {CM_CREATE_GEB, cm_ExCreateGeb}, {CM_DUNKLE_ECKE, cm_ExDunkleEcke}, {CM_STAMMTISCH, cm_ExStammtisch},
        {CM_SET_SPIONAGE, cm_ExSetSpionage}, {CM_KANONE, cm_ExKanone}, {CM_KANONE_SCHUSS, cm_ExKanoneSchuss},
        {CM_CREATE_CHR, cm_ExCreateChr}, {CM_CREATE_CHR_NAMED, cm_ExCreateChrNamed},
        {CM_INHERIT_SPIELER, cm_ExInheritSpieler}, {CM_CHANGE_RELATION, cm_ExChangeRelation},
        {CM_KILL_SPIELER, cm_ExKillSpieler}, {CM_CREATE_NPC, cm_ExCreateNpc}, {CM_SET_BERUF, cm_ExSetBeruf},
        {CM_CREATE_CHR_TIMED, cm_ExCreateChrTimed}, {CM_ADD_AP, cm_ExAddAP},
        {CM_ADD_ABWESENHEIT, cm_ExAddAbwesenheit}, {CM_ADD_TALENT, cm_ExAddTalent},
        {CM_CHR_WALK, cm_ExChrWalk}, {CM_CHR_WALK_TO_DUMMY, cm_ExChrWalkToDummy},
        {CM_CHR_MOVE_TO_UNIVERSE, cm_ExChrMoveToUniverse}, {CM_CHR_STOP, cm_ExChrStop},
        {CM_CHR_SET_POS, cm_ExChrSetPos}, {CM_CHR_FADE, cm_ExChrFade}, {CM_CHR_CREATE, cm_ExChrCreate},
        {CM_CHR_GOTO_BUILDING, cm_ExChrGotoBuilding}, {CM_CHR_GOTO_ROOM, cm_ExChrGotoRoom},
        {CM_CHR_PLAY_ANIM, cm_ExChrPlayAnim}, {CM_CHR_SET_MODEL, cm_ExChrSetModel},
        {CM_STOP_CHR_SCRIPT, cm_ExStopChrScript}, {CM_CHR_WALK_NAMED, cm_ExChrWalkNamed},
        {CM_CHR_PATH_DATA, cm_ExChrPathData}, {CM_CHR_DELETE, cm_ExChrDelete},
    };
    for (const auto& u : kUnits)
        cm_SetExecutor(u.type, u.ex);
    // These checks belong to types already listed in the table above; a check does not replace its
    // executor's row.
    cm_SetCheck(CM_SET_BESITZER, cm_CheckSetBesitzer);
    cm_SetCheck(CM_DUNKLE_ECKE, cm_CheckDunkleEcke);
    cm_SetCheck(CM_STAMMTISCH, cm_CheckStammtisch);
}
