// A network game of three machines through the real libserver.so, saved mid-day by every
// machine as the client saves it, and resumed on a new server set up from the host's
// .SRV, each machine loading its own .SAV: the header records the three players, the
// bound cutscenes are none after the load, each machine's model after the load is the
// one it saved, and the resumed game makes the same time steps as the game played on.
// The .SAV of every machine equals machine 0's in every section, apart from the values
// each machine holds for itself (lks_SaveLocalValues, each with its reason).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/vfs.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "world/cm_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/save/ls_file.h"

namespace {


std::string g_saveFolder;
std::vector<int32_t> g_savePlayers;

std::vector<int32_t> savedTownAndFolder()
{
    g_savePlayers = lks_TownServerSetup(g_saveFolder);
    lks_InstallDrawingDueSteps();
    return g_savePlayers;
}

std::string loadedAsSaved(int)
{
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && gm_GetI32(&s, SP_CUTSCENE) != -1)
            return "person " + std::to_string(s.id) + " is bound to cutscene " +
                   std::to_string(gm_GetI32(&s, SP_CUTSCENE)) + " after the load";
    if (cm_PlayerCount != 3)
        return "the session counts " + std::to_string(cm_PlayerCount) + " players after the load";
    return "";
}

bool saveHeader(int k, const char* ext, SaveHeaderInfo* h)
{
    const std::string path = lks_MachineFolder("", k) + "gamedata/network/RESUME." + ext;
    VfsFile* f = vfs_Tfopen(path.c_str(), "rb");
    const bool ok = f && ls_LoadHeader(f, h);
    if (f)
        vfs_fclose(f);
    return ok;
}

// Shared values the savegame does not hold: a load starts them afresh, alike on every
// machine and on the server.
struct Afresh {
    const char* table;
    const char* field;
    const char* why;
};
const Afresh kAfresh[] = {
    {"zufall", "zeitschritt",
     "the generator's state after the last time step witnesses that step's draws; no step reads it, and the next "
     "time step sets it again"},
    {"gebaeude", "transport", "a building's transport value is not in the file: every load starts it at 5000"},
    {"sitzung", "tempo", "the speed is the session's, not the file's: the host's first command after the load sets it"},
};

std::vector<LksValue> withoutAfresh(std::vector<LksValue> v)
{
    std::erase_if(v, [](const LksValue& x) {
        for (const Afresh& a : kAfresh)
            if (x.table == a.table && x.field == a.field)
                return true;
        return false;
    });
    return v;
}

// "" when the two snapshots agree in every value the file carries.
std::string carried(const std::string& before, const std::string& after)
{
    const std::vector<LksValue> a = lks_ReadSnapshot(before), b = lks_ReadSnapshot(after);
    if (a.empty() || b.empty())
        return "no snapshot in " + before + " or " + after;
    return lks_FindDivergence(withoutAfresh(a), withoutAfresh(b), "played on", "resumed");
}

bool machineLocal(const std::string& section)
{
    for (const LksLocalValue& v : lks_SaveLocalValues())
        if (section == v.section)
            return true;
    return false;
}

class NetSaveResume : public ::testing::Test {
protected:
    void TearDown() override { lks_EndServerFolder(g_saveFolder, HasFailure()); }
};

TEST_F(NetSaveResume, ThreeMachinesSaveMidDayAndResumeOnANewServer)
{
    enum { kMachines = 3, kAfter = 8 };
    g_saveFolder = pw_TempFolder("net_save");
    LksGameOptions o;
    o.machines = kMachines;
    o.setup = savedTownAndFolder;
    o.script = [](int k, const std::vector<int32_t>& players) { return lks_ServerScript(k, players, 60); };
    o.serverHost = SRV_HOST;
    o.serverLibrary = SRV_LIB;
    o.serverFolder = g_saveFolder;
    o.timeoutSeconds = 90;
    o.saveName = "RESUME";
    o.afterSave = kAfter;
    const LksGameResult played = lks_PlayGame(o);
    ASSERT_TRUE(lks_EndedEqual(played)) << lks_ServerLog(o);
    ASSERT_GE(played.savedStep, 0);
    ASSERT_EQ(played.server.size(), size_t(played.savedStep + 1 + kAfter));

    // The headers record the lobby's count of players (the tree read again, with the
    // machines' files).
    vfs_exit(0);
    ASSERT_EQ(vfs_init(g_saveFolder.c_str(), VFS_MODE_KEEPCASE), 1);
    for (int k = 0; k < kMachines; ++k)
        for (const char* ext : {"SAV", "SRV"}) {
            SaveHeaderInfo h{};
            ASSERT_TRUE(saveHeader(k, ext, &h)) << "machine " << k << " " << ext;
            EXPECT_EQ(h.menschen, kMachines) << "machine " << k << " " << ext;
            EXPECT_TRUE(h.flags & LS_FLAG_NET) << "machine " << k << " " << ext;
        }

    // Every section of every machine's .SAV, with the machine's own values set alike,
    // is machine 0's; a section that differs as it stands is in the list.
    std::vector<std::vector<LksSection>> saves(kMachines);
    for (int k = 0; k < kMachines; ++k) {
        std::string why;
        const std::string map = lks_MachineFolder(g_saveFolder, k) + "gamedata/network/RESUME.map";
        ASSERT_TRUE(lks_ReadSectionMap(map, &saves[size_t(k)], &why)) << why;
    }
    for (int k = 1; k < kMachines; ++k) {
        const std::string who = "machine " + std::to_string(k);
        EXPECT_EQ(lks_CompareSections(saves[0], saves[size_t(k)], "machine 0", who.c_str()), "");
        for (size_t i = 0; i < saves[0].size() && i < saves[size_t(k)].size(); ++i)
            if (saves[0][i].bytes != saves[size_t(k)][i].bytes) {
                EXPECT_TRUE(machineLocal(saves[0][i].name)) << "the " << saves[0][i].name << " section of " << who
                                                      << " differs and is not in the list of machine-local values";
            }
    }

    // Every entry of the list is a difference the machines really make.
    for (const LksLocalValue& v : lks_SaveLocalValues()) {
        bool differs = false;
        for (int k = 1; k < kMachines; ++k)
            for (size_t i = 0; i < saves[0].size() && i < saves[size_t(k)].size(); ++i)
                differs = differs || (saves[0][i].name == v.section && saves[0][i].bytes != saves[size_t(k)][i].bytes);
        EXPECT_TRUE(differs) << "the " << v.section << " section is alike on every machine: " << v.what;
    }

    // The resumed game: a new server, set up from the host's .SRV.
    LksGameOptions r = o;
    r.setup = [] { return g_savePlayers; };
    r.script = nullptr;
    r.saveName.clear();
    r.resumeName = "RESUME";
    r.gameMinutes = kAfter;
    r.hooks.loaded = loadedAsSaved;
    const LksGameResult resumed = lks_PlayGame(r);
    ASSERT_TRUE(lks_EndedEqual(resumed)) << lks_ServerLog(r);
    // Each machine's model as loaded is the one it saved, and every later time step is
    // the step of the game played on, apart from the values a load starts afresh.
    for (int k = 0; k < kMachines; ++k) {
        EXPECT_EQ(resumed.loadDigest[size_t(k)], resumed.loadDigest[0]) << "machine " << k << " loaded another model";
        const std::string files = lks_MachineFolder(g_saveFolder, k) + "gamedata/network/RESUME.";
        EXPECT_EQ(carried(files + "saved", files + "loaded"), "") << "machine " << k << "'s model after the load";
        for (int n = 1; n <= kAfter; ++n) {
            const std::string step = "." + std::to_string(n);
            EXPECT_EQ(carried(files + "played" + step, files + "resumed" + step), "")
                << "machine " << k << ", time step " << n << " after the save";
        }
    }
    ASSERT_EQ(resumed.server.size(), size_t(kAfter));
    for (size_t i = 0; i < size_t(kAfter); ++i) {
        const LksStep& a = played.server[size_t(played.savedStep) + 1 + i];
        const LksStep& b = resumed.server[i];
        EXPECT_TRUE(a.tag == b.tag && a.stunde == b.stunde && a.minute == b.minute)
            << "time step " << i + 1 << " after the save: played on day " << a.tag << " " << a.stunde << ":"
            << a.minute << ", resumed day " << b.tag << " " << b.stunde << ":" << b.minute;
    }

    // Resumed once more, every machine answers a save request for its own person: the
    // server passes each answer, the host's too (his person came from the file he sent),
    // and refuses machine 1's answer for the host's person (the host plays it).
    LksGameOptions a = r;
    a.script = [](int k, const std::vector<int32_t>& players) {
        std::vector<cm_Command> s{lks_SysMessage(16, players[size_t(k)], 1000 + k)};
        if (k == 1)
            s.push_back(lks_SysMessage(16, players[0], 999));
        return s;
    };
    a.gameMinutes = 2;
    const LksGameResult answered = lks_PlayGame(a);
    ASSERT_TRUE(lks_EndedEqual(answered)) << lks_ServerLog(a);
    for (int k = 0; k < kMachines; ++k)
        EXPECT_EQ(answered.ownFailed[size_t(k)], k == 1 ? 1 : 0)
            << "machine " << k << "'s refused save answers\n" << lks_ServerLog(a);
}

}  // namespace
