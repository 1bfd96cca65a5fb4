// The lockstep suite's mixed stream through the real libserver.so (loaded by its hosting
// program as the client loads it) with 2, 3 and 8 machines: the server's clock moves
// the game, the due steps draw and change shared fields, and every machine's digest
// equals machine 0's after every time step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/vfs.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "world/cm_record.h"
#include "world/save/ls_file.h"

namespace {


std::string g_folder;

// The town, and the server's folder: its game data and the start file of the town.
std::vector<int32_t> drawingTownAndFolder()
{
    std::vector<int32_t> players = lks_TownServerSetup(g_folder);
    lks_InstallDrawingDueSteps();
    return players;
}


class LockstepServer : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { lks_EndServerFolder(g_folder, HasFailure()); }
};

TEST_P(LockstepServer, MixedStreamAgreesAfterEveryTimeStep)
{
    LksGameOptions o;
    o.machines = GetParam();
    o.setup = drawingTownAndFolder;
    o.script = [](int k, const std::vector<int32_t>& players) { return lks_ServerScript(k, players, 100); };
    o.serverHost = SRV_HOST;
    o.serverLibrary = SRV_LIB;
    o.gameMinutes = 30;
    o.timeoutSeconds = 90;
    g_folder = pw_TempFolder("lks_server");
    o.serverFolder = g_folder;
    const LksGameResult r = lks_PlayGame(o);
    EXPECT_TRUE(lks_EndedEqual(r)) << lks_ServerLog(o);
    ASSERT_EQ(r.server.size(), size_t(o.gameMinutes));
    EXPECT_NE(r.server.front().digest, r.server.back().digest);
    for (int k = 0; k < o.machines; ++k)
        EXPECT_GT(r.ownFailed[size_t(k)], 0) << "machine " << k << ": its failing groups";
}

INSTANTIATE_TEST_SUITE_P(Lockstep, LockstepServer, ::testing::Values(2, 3, 8),
                         [](const auto& info) { return std::to_string(info.param) + "Machines"; });

}  // namespace
