// A shot on two machines: launched and scattered on one, its 104 bytes taken by
// another whose time base stands elsewhere and whose frames come at another pace;
// both land it on the same cell with the same bits. The same seed plans the same
// wind on both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "base/random.h"
#include "cutscenes/phy_ballistics.h"
#include "cutscenes/phy_wind.h"
#include "cutscenes/phy_wind_state.h"
#include "tests/physics/phy_fixture.h"
#include "world/gm_time.h"

namespace {

struct Landing {
    BallisticShot shot;
    int cellX, cellZ;
    uint32_t calls;
};

// One machine: takes the shot from the command, then calls the step every `pace`
// ticks from its own local tick until the shot ends.
Landing fly(const uint8_t* wire, uint32_t localTick, uint32_t pace)
{
    PhyGround g(64);
    Landing l{};
    std::memcpy(&l.shot, wire, sizeof l.shot);
    phy_SetTick(localTick);
    EXPECT_EQ(phy_ReceiveShot(&l.shot), 1);
    uint32_t t = localTick;
    while (phy_StepProjectileA(&l.shot) == 1 && l.calls < 100000) {
        t += pace;
        phy_SetTick(t);
        ++l.calls;
    }
    d3sm_3D2SuperMap(&g.map, &l.shot.position, &l.cellX, &l.cellZ, nullptr);
    return l;
}

void plan(uint32_t seed)
{
    float x[24], z[24];
    rnd_Seed(seed);
    const float a = rnd_Float() * 6.2831853f;
    for (int h = 0; h < 24; ++h) {
        x[h] = std::sin(a + 0.1f * float(h));
        z[h] = std::cos(a + 0.1f * float(h));
    }
    phy_InitWind(1, 9, x, z);
    Jetzt = GameTime{9, 8, 20, 0};
    phy_UpdateWind();
}

// The other machine is a process of its own: what it ends with comes back by pipe.
template <class T>
T inChild(T (*run)(const uint8_t*), const uint8_t* in)
{
    int fd[2];
    EXPECT_EQ(pipe(fd), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const T out = run(in);
        const ssize_t n = write(fd[1], &out, sizeof out);
        _exit(n == ssize_t(sizeof out) ? 0 : 1);
    }
    close(fd[1]);
    T out{};
    size_t got = 0;
    while (got < sizeof out) {
        const ssize_t n = read(fd[0], reinterpret_cast<uint8_t*>(&out) + got, sizeof out - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(got, sizeof out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

}  // namespace

TEST(PhyLockstep, AReceivedShotLandsAlikeWhateverTheTickAndPace)
{
    uint8_t wire[sizeof(BallisticShot)];
    {
        PhyGround g(64);
        plan(4242);
        phy_SetTick(1000);
        BallisticShot s;
        std::memset(&s, 0, sizeof s);
        const D3Vector at = {5000.0f, 700.0f, 5000.0f}, dir = {0.6f, 0.6f, 0.52915026f};
        phy_LaunchProjectile(&s, &at, &dir, 2600.0f, 0.065f, 7874.0f);
        const D3Vector u = {0.66f, 0.0f, -0.75f}, w = {-0.4f, 0.8f, -0.4f};
        rnd_Seed(77);
        ASSERT_EQ(phy_ScatterProjectile(&s, 0.01f, &u, 0.005f, &w, 0.05f), 1);
        EXPECT_GT(s.windSpeed, 0.0f);
        std::memcpy(wire, &s, sizeof wire);
    }
    const Landing here = fly(wire, 1000, 1);
    const Landing there = inChild<Landing>([](const uint8_t* in) { return fly(in, 0x7FFFFFF0u, 7); }, wire);
    ASSERT_EQ(here.shot.state, PHY_SHOT_LANDED);
    EXPECT_GT(here.shot.steps, 50u);
    EXPECT_GT(here.calls, there.calls);
    EXPECT_EQ(there.shot.state, PHY_SHOT_LANDED);
    EXPECT_EQ(there.shot.steps, here.shot.steps);
    EXPECT_EQ(there.cellX, here.cellX);
    EXPECT_EQ(there.cellZ, here.cellZ);
    EXPECT_EQ(std::memcmp(&there.shot.position, &here.shot.position, sizeof(D3Vector)), 0);
    EXPECT_EQ(std::memcmp(&there.shot.velocity, &here.shot.velocity, sizeof(D3Vector)), 0);
    uint32_t a, b;
    std::memcpy(&a, &here.shot.energy, 4);
    std::memcpy(&b, &there.shot.energy, 4);
    EXPECT_EQ(a, b);
    EXPECT_GT(here.shot.energy, 0.0f);
}

TEST(PhyLockstep, TheSameSeedPlansTheSameWind)
{
    struct Wind {
        WindState state;
        PhyWindVector now;
    };
    auto run = [](const uint8_t*) {
        plan(90210);
        return Wind{phy_Wind, *phy_GetWindVector()};
    };
    const Wind here = run(nullptr);
    const Wind there = inChild<Wind>(run, nullptr);
    EXPECT_EQ(std::memcmp(&here.state, &there.state, sizeof here.state), 0);
    EXPECT_EQ(std::memcmp(&here.now, &there.now, sizeof here.now), 0);
    plan(90211);
    EXPECT_NE(std::memcmp(&phy_Wind, &here.state, sizeof phy_Wind), 0);
}
