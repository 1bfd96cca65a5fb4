/*
 * Plays one two-machine game twice, with and without an acting hook, and compares how the runs
 * end. The setup builds the town and aif_IdleScript supplies harmless commands for each player.
 * The first run must finish with both machines equal, and the second is the control.
 */
#include "tests/ai/ai_acts_lockstep.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "ai/ai_install.h"
#include "politics/core/pol_core_install.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_hooks.h"
#include "world/cm_session.h"
#include "world/gm_records.h"

std::vector<int32_t> aif_LockstepTown()
{
    std::vector<int32_t> players = lks_TownSetup();
    pol_InstallCore();
    ai_Install();
    // Set after ai_Install, so these empty steps stand whatever it put there.
    cm_Hook.aiSchedule = [] {};
    cm_Hook.aiEvaluateMaster = [](int) {};
    cm_PlayerCount = 2;
    return players;
}

std::vector<cm_Command> aif_IdleScript(int k, const std::vector<int32_t>& players)
{
    std::vector<cm_Command> s;
    for (int i = 0; i < 120; ++i)
        s.push_back(cmt_Delta(players[size_t(k)], offsetof(Spieler, wert492), i));
    return s;
}

void aif_ExpectActsAgree(std::vector<int32_t> (*setup)(), void (*act)(int))
{
    LksGameOptions o;
    o.machines = 2;
    o.setup = setup;
    o.script = aif_IdleScript;
    o.hooks.local = act;
    o.clockEvery = 5;
    o.timeoutSeconds = 60;
    LksGameResult r = lks_PlayGame(o);
    ASSERT_TRUE(r.finished) << r.error << " | " << cmt_TakeLog();
    EXPECT_TRUE(lks_EndedEqual(r));
    EXPECT_EQ(r.divergence, "");
    // The other options stay as they were, so a different final digest is put down to the acts.
    o.hooks.local = nullptr;
    LksGameResult quiet = lks_PlayGame(o);
    ASSERT_TRUE(quiet.finished) << quiet.error;
    // back() needs a non-empty list, so both are asserted before the digests are read.
    ASSERT_FALSE(r.server.empty());
    ASSERT_FALSE(quiet.server.empty());
    EXPECT_NE(r.server.back().digest, quiet.server.back().digest);
}
