// The wind: the strength scale, a day's planning by season, the advance with the
// game time, and the block of the savegame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "base/memory.h"
#include "base/random.h"
#include "base/vfs.h"
#include "cutscenes/phy_wind.h"
#include "cutscenes/phy_wind_state.h"
#include "tools/writers/proto_writer.h"
#include "world/gm_time.h"

namespace {

// gtest runs SetUp once before the program's first test and TearDown once after its last, so the
// file system is shared by the tests and none of them opens it again. A failed ASSERT here keeps
// the tests from running.
struct Vfs : ::testing::Environment {
    std::string dir;
    void SetUp() override
    {
        m_Init(48000);
        dir = pw_TempFolder("phywind");
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    }
    void TearDown() override
    {
        // The file system closes before the folder it was opened on is deleted.
        vfs_exit(0);
        std::filesystem::remove_all(dir);
    }
};
::testing::Environment* const g_vfs = ::testing::AddGlobalTestEnvironment(new Vfs);

// Unit vectors turning by 0.1 radian an hour from 0.3 to 2.6. All x are positive and z falls from
// hour to hour, so a flipped sign or a wrong hour's index shows up in the comparisons.
void directions(float* x, float* z)
{
    for (int h = 0; h < 24; ++h) {
        x[h] = std::sin(0.3f + 0.1f * float(h));
        z[h] = std::cos(0.3f + 0.1f * float(h));
    }
}

void setNow(int day, int hour, int minute, int second = 0)
{
    Jetzt = GameTime{day, uint16_t(hour), minute, second};
}

std::vector<uint8_t> save()
{
    std::vector<uint8_t> bytes(4096);
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BWN");
    EXPECT_EQ(phy_SaveWind(f), 1);
    // The buffer is larger than the block; the write position tells how much was filled and has to
    // be read before the file is closed.
    bytes.resize(size_t(vfs_ftell(f)));
    vfs_fclose(f);
    return bytes;
}

// Takes the bytes by value, so the memory file works on a copy and the caller's block can be
// compared or reused afterwards.
int load(std::vector<uint8_t> bytes)
{
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BRN");
    const int ok = phy_LoadWind(f);
    vfs_fclose(f);
    return ok;
}

}  // namespace

TEST(PhyWind, StrengthIsTheSpeedOnAScaleOfSixty)
{
    const struct {
        // Speeds are divided by 60 and cut to 0..1: 30 gives 0.5, 75 gives 1, -3 gives 0. A NaN
        // counts as no wind.
        float speed, fraction;
    } cases[] = {{75.0f, 1.0f}, {-3.0f, 0.0f}, {30.0f, 0.5f}, {0.0f, 0.0f}, {60.0f, 1.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(phy_SpeedFraction(c.speed), c.fraction) << c.speed;
    phy_ResetWind();
    const PhyWindVector w = *phy_GetWindVector();
    EXPECT_EQ(w.z, 1.0f);
    EXPECT_EQ(w.speed, 25.0f);
    EXPECT_FLOAT_EQ(phy_GetWindStrength(), 25.0f / 60.0f);
}

TEST(PhyWind, PlanningDrawsEachSeasonsRowAndNegatesTheCallersArrays)
{
    // a, s, s0, q0, q per season; 7 takes the last row.
    const struct {
        int season;
        // The factors of the formulas below. With all draws at 0.5, season 0 gives a base of 1 +
        // 60 x 0.25 x 0.5 = 8.5 and a swing of 0.2 + 60 x 0.3 x 0.5 = 9.2. Season -1 shares the
        // last row with 7.
        float a, s, s0, q0, q;
    } rows[] = {{0, 0.25f, 0.3f, 0.2f, 5, 6.2831853f}, {1, 0.05f, 0.4f, 0.1f, 3, 3.1415927f},
                {2, 0.5f, 0.2f, 0.3f, 5, 6.2831853f},  {3, 0.25f, 0.5f, 0.0f, 3, 3.1415927f},
                {7, 0.5f, 0.5f, 0.0f, 2, 6.2831853f},  {-1, 0.5f, 0.5f, 0.0f, 2, 6.2831853f}};
    for (const auto& r : rows) {
        float x[24], z[24], x0[24], z0[24];
        directions(x, z);
        std::memcpy(x0, x, sizeof x);
        std::memcpy(z0, z, sizeof z);
        rnd_Seed(99);
        phy_InitWind(r.season, 12, x, z);
        const WindState w = phy_Wind;
        EXPECT_EQ(w.day, 12);
        EXPECT_EQ(w.hour, 6);
        EXPECT_EQ(w.minute, 0);
        // The same seed replays the planning's draws: three an hour in the order base, swing,
        // rate, then one for the phase. One draw more, or another order, would shift all that
        // follow.
        rnd_Seed(99);
        for (int h = 0; h < 24; ++h) {
            const float r1 = rnd_Float(), r2 = rnd_Float(), r3 = rnd_Float();
            EXPECT_EQ(w.base[h], 1.0f + 60.0f * r.a * r1) << r.season << " hour " << h;
            EXPECT_EQ(w.swing[h], r.s0 + 60.0f * r.s * r2) << r.season << " hour " << h;
            EXPECT_EQ(w.rate[h], (r.q0 + r3) * r.q) << r.season << " hour " << h;
            EXPECT_EQ(w.dirX[h], x0[h]);
            EXPECT_EQ(x[h], -x0[h]);
            EXPECT_EQ(z[h], -z0[h]);
        }
        EXPECT_EQ(w.phase, 6.2831853f * rnd_Float());
        const PhyWindVector c = *phy_GetWindVector();
        EXPECT_EQ(c.x, x0[6]);
        EXPECT_EQ(c.y, 0.0f);
        // Right after planning the swing enters as an absolute value; after an update it enters as
        // 0.5 x (1 + sin), as the next test expects.
        EXPECT_EQ(c.speed, w.base[6] + std::fabs(w.swing[6] * std::sin(w.phase))) << r.season;
        // The negated arrays plan the opposite wind.
        phy_InitWind(r.season, 12, x, z);
        EXPECT_EQ(phy_Wind.dirX[3], -x0[3]);
        EXPECT_EQ(phy_Wind.dirZ[20], -z0[20]);
        EXPECT_EQ(x[3], x0[3]);
    }
}

TEST(PhyWind, UpdatesFollowTheGameTimeForwardOnly)
{
    float x[24], z[24];
    directions(x, z);
    rnd_Seed(7);
    phy_InitWind(2, 3, x, z);
    const WindState planned = phy_Wind;

    // Ninety minutes later, at 7:30: the rate of hour 7 serves the whole interval.
    setNow(3, 7, 30, 40);
    phy_UpdateWind();
    // Planning starts the clock at 6:00, so 7:30 is 90 minutes on, or 1.5 hours times the rate.
    // The comparison is exact, hence the same float constant and order of operations.
    const float phase = planned.phase + float(90) * 0.016666668f * planned.rate[7];
    EXPECT_EQ(phy_Wind.phase, phase);
    EXPECT_EQ(phy_Wind.hour, 7);
    EXPECT_EQ(phy_Wind.minute, 30);
    const PhyWindVector a = *phy_GetWindVector();
    EXPECT_EQ(a.x, planned.dirX[7]);
    EXPECT_EQ(a.z, planned.dirZ[7]);
    EXPECT_EQ(a.speed, planned.base[7] + planned.swing[7] * 0.5f * (1.0f + std::sin(phase)));

    // The same minute again (seconds do not count): the phase stays.
    setNow(3, 7, 30, 59);
    phy_UpdateWind();
    EXPECT_EQ(phy_Wind.phase, phase);
    EXPECT_EQ(phy_GetWindVector()->speed, a.speed);

    // An earlier time changes nothing, not even the stored time.
    setNow(2, 23, 0);
    phy_UpdateWind();
    EXPECT_EQ(phy_Wind.day, 3);
    EXPECT_EQ(phy_Wind.phase, phase);
    EXPECT_EQ(phy_GetWindVector()->speed, a.speed);
}

TEST(PhyWind, TheSavedBlockComesBackBitForBitAndRefusesNonNumbers)
{
    float x[24], z[24];
    directions(x, z);
    rnd_Seed(31);
    phy_InitWind(1, 40, x, z);
    // The update crosses midnight, so the saved block holds a moved clock and phase, not the
    // values planning leaves.
    setNow(41, 2, 17);
    phy_UpdateWind();
    const WindState before = phy_Wind;
    const std::vector<uint8_t> bytes = save();
    ASSERT_EQ(bytes.size(), size_t(PHY_WIND_BYTES));
    phy_ResetWind();
    ASSERT_EQ(load(bytes), 1);
    EXPECT_EQ(std::memcmp(&phy_Wind, &before, sizeof before), 0);
    EXPECT_EQ(save(), bytes);

    // A NaN in a table or an infinite phase: the block fails and the wind stays.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    // Twelve bytes precede five tables of 24 floats: 32 is the sixth float of the first table, 396
    // = 12 + 4 x 96 starts the fifth, and 492 = 12 + 480 is the phase behind them.
    for (size_t at : {size_t(12 + 4 * 5), size_t(396), size_t(492)})
        for (float v : bad) {
            std::vector<uint8_t> b = bytes;
            std::memcpy(&b[at], &v, 4);
            EXPECT_EQ(load(b), 0) << at;
            EXPECT_EQ(std::memcmp(&phy_Wind, &before, sizeof before), 0) << at;
        }
}
