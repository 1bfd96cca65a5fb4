// Crimes with witnesses, evidence, limitation, a trial's tie and release, a punishment and a cannon
// shot played by every machine through the real libserver.so: the crime and evidence
// stores and the persons end alike on every machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "world/cm_building.h"
#include "world/cm_law.h"
#include "world/cm_person.h"
#include "world/cm_record.h"
#include "world/hooks/he_command_hooks.h"

namespace crime_lockstep {

std::string g_folder;
std::vector<int32_t> g_players;

// The spies on an offender (the event pool's walk on the client): every other player,
// then the first of them again, a pair that cannot be stored and ends the walk.
int witnesses(int32_t offender, int32_t* out, int max)
{
    int n = 0;
    for (int32_t p : g_players)
        if (p != offender && n < max)
            out[n++] = p;
    if (n > 0 && n < max)
        out[n++] = out[0];
    return n;
}

std::vector<int32_t> town()
{
    std::vector<int32_t> players = lks_TownServerSetup(g_folder);
    lks_InstallDrawingDueSteps();
    g_players = players;
    he_CommandHooks.witnesses = witnesses;
    return players;
}

cm_Command crime(int32_t perpetrator, int32_t victim, int law, int days, int32_t seed)
{
    cm_Command r = cmt_Record(CM_ADD_STRAFTAT);
    cm_SetI32(&r, 16, 0);
    cm_SetI32(&r, 20, 1);
    cm_SetI32(&r, 34, victim);
    cm_SetI32(&r, 38, perpetrator);
    cm_SetU16(&r, 42, uint16_t(days));
    cm_SetU8(&r, 44, uint8_t(law));
    cm_SetI32(&r, 45, 1);
    cm_SetI32(&r, 49, -1);
    cm_SetI32(&r, 53, 1);
    cm_SetI32(&r, 57, seed);
    return r;
}

cm_Command i32s(int type, std::initializer_list<int32_t> v)
{
    cm_Command r = cmt_Record(type);
    int at = 16;
    for (int32_t x : v) {
        cm_SetI32(&r, at, x);
        at += 4;
    }
    return r;
}

std::vector<cm_Command> script(int k, const std::vector<int32_t>& players)
{
    const int m = int(players.size());
    const int32_t me = players[size_t(k)], other = players[size_t((k + 1) % m)];
    std::vector<cm_Command> s = lks_ServerScript(k, players, 30);
    std::vector<cm_Command> c;
    for (int i = 0; i < 5; ++i)
        c.push_back(crime(other, me, i % 2 ? 21 : 8, i % 2 ? 12 : 0, 1000 * k + i));
    // Crime identifiers come from the server in its order: every machine names the
    // same ones.
    for (int32_t id = 1; id <= 6; ++id)
        c.push_back(i32s(CM_ADD_BEWEIS, {id + k, me}));
    c.push_back(i32s(CM_SET_PROZESS, {me, other, 7000 + k, 1}));
    for (int32_t id = 1; id <= 8; ++id)
        c.push_back(i32s(CM_VERJAEHRUNG, {id, 0}));
    c.push_back(i32s(CM_DEL_BEWEIS, {2 + k, me, 0}));
    c.push_back(i32s(CM_SET_PROZESS, {me, other, 7000 + k, 0}));
    c.push_back(i32s(CM_VERJAEHRUNG, {3 + k, 1}));
    c.push_back(i32s(CM_ADD_ABWESENHEIT, {other, 1, 0}));
    cm_Command add = cmt_Record(CM_KANONE);
    cm_SetI32(&add, 16, int32_t(CM_CODE_ATCN));
    cm_SetI32(&add, 20, 1);
    c.push_back(add);
    cm_Command shot = cmt_Record(CM_KANONE_SCHUSS);
    cm_SetI32(&shot, 16, 1);
    cm_SetI32(&shot, 28 + 92, 1);
    c.push_back(shot);
    // Interleave with the mixed stream outside its groups.
    std::vector<cm_Command> out;
    size_t j = 0;
    bool open = false;
    for (const cm_Command& r : s) {
        out.push_back(r);
        open = r.type == CM_GROUP_BEGIN || (open && r.type != CM_GROUP_END);
        if (!open && j < c.size())
            out.push_back(c[j++]);
    }
    while (j < c.size())
        out.push_back(c[j++]);
    return out;
}

class CrimeLockstep : public ::testing::Test {
protected:
    void TearDown() override
    {
        he_CommandHooks.witnesses = nullptr;
        lks_EndServerFolder(g_folder, HasFailure());
    }
};

TEST_F(CrimeLockstep, CrimesTrialsAndAShotEndAlikeThroughTheServer)
{
    LksGameOptions o;
    o.machines = 2;
    o.setup = town;
    o.script = script;
    o.serverHost = SRV_HOST;
    o.serverLibrary = SRV_LIB;
    o.gameMinutes = 30;
    o.timeoutSeconds = 90;
    g_folder = pw_TempFolder("lks_crimes");
    o.serverFolder = g_folder;
    const LksGameResult r = lks_PlayGame(o);
    EXPECT_TRUE(lks_EndedEqual(r)) << lks_ServerLog(o);
}

}  // namespace crime_lockstep
