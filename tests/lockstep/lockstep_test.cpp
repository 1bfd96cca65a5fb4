// Games of 2 to 8 machines, each its own process and TCP connection, against the
// stand-in that executes first: equal digests after every time command, and the
// sender, kind, random-draw and mission cases that used to split the machines.
#include <gtest/gtest.h>

#include "base/random.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_hooks.h"
#include "world/cm_record.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

std::vector<int32_t> drawingTown()
{
    std::vector<int32_t> players = lks_TownSetup();
    lks_InstallDrawingDueSteps();
    return players;
}

// What only one machine shows draws from the general generator between commands.
void presentationDraws(int machine)
{
    static uint32_t local = 1;
    local = local * 69069u + uint32_t(machine) + 1;
    for (uint32_t n = (local >> 16) % 4; n > 0; --n)
        rnd_Draw();
}

std::string describe(const LksGameResult& r)
{
    std::string log = cmt_TakeLog();
    if (log.size() > 2000)
        log = log.substr(log.size() - 2000);
    return r.error + " | " + r.divergence + " | log: " + log;
}

struct GameCase {
    int machines;
    int perMachine;
};

class LockstepGame : public ::testing::TestWithParam<GameCase> {};

TEST_P(LockstepGame, EveryMachineAgreesAfterEveryTimeCommand)
{
    static int perMachine;
    perMachine = GetParam().perMachine;
    LksGameOptions o;
    o.machines = GetParam().machines;
    o.setup = drawingTown;
    o.script = [](int k, const std::vector<int32_t>& players) { return lks_MixedScript(k, players, perMachine); };
    o.hooks.local = presentationDraws;
    o.clockEvery = 25;
    LksGameResult r = lks_PlayGame(o);
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.divergence, "");
    EXPECT_GE(r.executed, o.machines * perMachine * 9 / 10);
    EXPECT_GT(r.server.size(), size_t(10));
    for (int k = 0; k < o.machines; ++k) {
        ASSERT_EQ(r.machines[size_t(k)].size(), r.server.size()) << "machine " << k;
        EXPECT_EQ(r.machines[size_t(k)].back().digest, r.server.back().digest) << "machine " << k;
        EXPECT_GT(r.ownFailed[size_t(k)], 0) << "machine " << k << ": its failing groups";
    }
}

INSTANTIATE_TEST_SUITE_P(Lockstep, LockstepGame, ::testing::Values(GameCase{2, 300}, GameCase{8, 200}),
                         [](const auto& info) { return std::to_string(info.param.machines) + "Machines"; });

// One game of three machines per case: a short script per machine, then the
// digests after every time command must agree.
struct Scripted {
    const char* name;
    std::vector<cm_Command> (*script)(int k, const std::vector<int32_t>& players);
    void (*setup)();
    int guestFailed;        // own records of machine 1 that fail
};

void noSetup() {}

std::vector<cm_Command> withTimes(std::vector<cm_Command> s, int k)
{
    for (int i = 0; i < 3; ++i)
        s.push_back(lks_SetTime(5 + i, 1, k));
    return s;
}

class LockstepCases : public ::testing::TestWithParam<Scripted> {};

TEST_P(LockstepCases, MachinesAgree)
{
    static const Scripted* c;
    c = &GetParam();
    LksGameOptions o;
    o.machines = 3;
    o.setup = [] {
        std::vector<int32_t> p = lks_TownSetup();
        c->setup();
        return p;
    };
    o.script = [](int k, const std::vector<int32_t>& players) { return c->script(k, players); };
    o.hooks.local = presentationDraws;
    LksGameResult r = lks_PlayGame(o);
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.divergence, "") << c->name;
    EXPECT_EQ(r.ownFailed[1], c->guestFailed) << c->name;
}

const Scripted kCases[] = {
    // A guest's system message 3 is refused by the server and on the guest too.
    {"GuestSetsTheClock",
     [](int k, const std::vector<int32_t>&) {
         std::vector<cm_Command> s;
         if (k == 1) {
             cm_Command m = lks_SysMessage(3, 9);
             s.push_back(m);
         }
         return withTimes(s, k);
     },
     noSetup, 1},
    // Machine 1 speaks for machine 2's player: kind 7 on machine 1, 6 on machine 2.
    {"SpeakingForAnotherHuman",
     [](int k, const std::vector<int32_t>& players) {
         std::vector<cm_Command> s;
         if (k == 1)
             s.push_back(lks_SysMessage(19, players[2]));
         return withTimes(s, k);
     },
     noSetup, 0},
    // The host's mission dialog: the mission goes to the command's player, not to
    // whoever plays on each machine.
    {"MissionOfTheCommandsPlayer",
     [](int k, const std::vector<int32_t>& players) {
         std::vector<cm_Command> s;
         if (k == 0) {
             s.push_back(lks_SysMessage(9, 5 /* mission kind */, 1));
             s.push_back(lks_SysMessage(8, players[0]));
             cm_Command release = lks_SysMessage(10, players[0]);
             cm_SetI32(&release, 49, 7);
             s.push_back(release);
         }
         return withTimes(s, k);
     },
     [] {
         cm_Hook.execSetMission = [](int32_t player, int32_t type) {
             if (Spieler* sp = gm_GetSpieler(player))
                 sp->wert400 = type;
         };
     },
     0},
    // Creating on two machines: identifiers from the server, placeholders per sender.
    {"CreatingAlike",
     [](int k, const std::vector<int32_t>& players) {
         std::vector<cm_Command> s;
         s.push_back(lks_CreateChr(AI_NPC, -1, -1, 20, -1, 4, 2));
         s.push_back(lks_NewObjekt(-2, 2, uint8_t(k)));
         s.push_back(lks_NewObjekt(players[size_t(k)], 2, 1));
         s.push_back(lks_CreateChr(USED_PLAYER, -1, -2, 0, -1, 0, 2));
         return withTimes(s, k);
     },
     noSetup, 0},
};

INSTANTIATE_TEST_SUITE_P(Lockstep, LockstepCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A field patched on one machine only is found at the next time command and named.
TEST(Lockstep, OneMachinePatchedIsNamed)
{
    LksGameOptions o;
    o.machines = 2;
    o.setup = lks_TownSetup;
    o.script = [](int k, const std::vector<int32_t>&) { return withTimes({}, k); };
    o.hooks.start = [](int k) {
        if (k == 1)
            SpielerTab[3].attribut[2] ^= 1;
    };
    LksGameResult r = lks_PlayGame(o);
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_NE(r.divergence.find("machine 1"), std::string::npos) << r.divergence;
    EXPECT_NE(r.divergence.find("table spieler record 3 field attribut"), std::string::npos) << r.divergence;
}

// The attached data of one machine's command is lost on the way: every machine holds
// its later records back alike, and drops the command at the server's next time
// command, so the game goes on and ends alike.
TEST(Lockstep, CommandWhoseDataNeverComesIsDroppedAlike)
{
    LksGameOptions o;
    o.machines = 3;
    o.setup = lks_TownSetup;
    o.script = [](int k, const std::vector<int32_t>& players) {
        std::vector<cm_Command> s;
        if (k == 1) {
            cm_Command attached = cmt_Delta(players[1], offsetof(Spieler, wirtschaft), 100);
            attached.previous = 300;
            s.push_back(attached);
        }
        for (int i = 0; i < 10; ++i)
            s.push_back(cmt_Delta(players[size_t(k)], offsetof(Spieler, statistik), 1));
        return withTimes(s, k);
    };
    o.clockEvery = 7;
    o.dropAttachedOf = 1;
    o.timeoutSeconds = 20;
    LksGameResult r = lks_PlayGame(o);
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.divergence, "");
    EXPECT_EQ(r.ownFailed[1], 1);
}

} // namespace
