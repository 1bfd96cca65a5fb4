// Command 91 on several machines: each machine's absent local player closes its own
// turn's dialogs, and the absence counts stay alike everywhere.
#include <gtest/gtest.h>

#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_hooks.h"
#include "world/cm_person.h"
#include "world/cm_record.h"
#include "world/gm_spieler.h"

namespace {

std::vector<int32_t> s_players;
int s_unwinds = 0;

cm_Command absence(int32_t person, int32_t rounds)
{
    cm_Command r = cmt_Record(CM_ADD_ABWESENHEIT);
    cm_SetI32(&r, 16, person);
    cm_SetI32(&r, 20, rounds);
    cm_SetI32(&r, 24, 0);
    return r;
}

// Machine k plays players[k]; its turn always runs, and closing it is counted locally.
void startMachine(int k)
{
    static int32_t local;
    local = s_players[size_t(k)];
    cm_Hook.localPlayerId = [] { return local; };
    cm_Hook.returnToTownView = [] { ++s_unwinds; };
}

}  // namespace

TEST(AbsenceLockstep, EveryMachineCountsTheSameAbsence)
{
    LksGameOptions o;
    o.machines = 3;
    o.setup = [] {
        s_players = lks_TownSetup();
        return s_players;
    };
    o.script = [](int k, const std::vector<int32_t>& players) {
        std::vector<cm_Command> s = lks_MixedScript(k, players, 40);
        for (int i = 0; i < 12; ++i)
            s.insert(s.begin() + 3 * i, absence(players[size_t(i + k) % 3], (i % 4) - 1));
        s.push_back(absence(players[size_t(k)], 300));
        s.push_back(lks_SetTime(9, 1, k));
        return s;
    };
    o.hooks.start = startMachine;
    o.clockEvery = 9;
    LksGameResult r = lks_PlayGame(o);
    EXPECT_TRUE(lks_EndedEqual(r));
}
