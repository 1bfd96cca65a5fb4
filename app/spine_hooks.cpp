// The spine's entries of the command layer's hook table.
#include "app/spine.h"
#include "world/main_savestate.h"
#include "app/spine_pending.h"
#include "app/spine_session.h"
#include "town/lc_townview.h"
#include "world/cm_hooks.h"
#include "world/gm_hooks.h"
#include "world/gm_time.h"

namespace {

int endFlag()
{
    return main_Spine.sessionStop;
}

void setEndFlag()
{
    main_Spine.sessionStop = 1;
}

// Differs from returnToSession only by the stop flag, which is raised first so that it already
// stands when main_FindLoop is called.
void endSession()
{
    main_Spine.sessionStop = 1;
    main_FindLoop(main_Session);
}

void returnToSession()
{
    main_FindLoop(main_Session);
}

void returnToTownView()
{
    // Outside an active turn the call does nothing; the town view's loop is looked for only while
    // a turn runs.
    if (main_Spine.turnActive)
        main_FindLoop(lc_RunTownView);
}

void roundEnd()
{
    main_Spine.roundEndRequested = 1;
}

// The clock is set before its inputs are published, so the publishing step runs with the new time
// in place.
void setLocalClock(const GameTime* time)
{
    main_SetLocalClock(time);
    main_PublishClockInputs();
}

void waitStep()
{
    main_PumpMessages();
}

}  // namespace

void main_InstallCommandHooks()
{
    cm_Hook.endFlag = endFlag;
    cm_Hook.setEndFlag = setEndFlag;
    cm_Hook.endSession = endSession;
    cm_Hook.returnToSession = returnToSession;
    cm_Hook.returnToTownView = returnToTownView;
    cm_Hook.roundEnd = roundEnd;
    cm_Hook.setLocalClock = setLocalClock;
    cm_Hook.waitStep = waitStep;
    cm_Hook.localPlayerId = main_LocalPlayerId;
    cm_Hook.boundCutscene = main_BoundCutscene;
    // The difficulty is read at each call, so a change after the install is seen.
    gm_Hooks.schwierigkeit = [] { return int(main_Spine.difficulty); };
    main_InstallSetupHooks();
    main_InstallSaveStateHooks();
}
